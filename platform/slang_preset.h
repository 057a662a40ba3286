// Slang shader preset documents (".slangp"): the in-memory document the preset
// builder edits, the reader that builds it from a preset file and its
// "#reference" family, and the writer and editing operations that turn it
// back into a self-contained file.
//
// The reader is lenient: lines it cannot use are dropped silently. It fails,
// with an error text, only when a file of the family cannot be read, when the
// "#reference" nesting goes more than 16 files deep, when the family is beyond the
// size bounds below, or when the pass count is not a count. A failed parse
// leaves the document untouched.
//
// Paths inside presets are UTF-8 text; "/" and the backslash both separate
// components (presets are shared with systems that write backslashes). Paths
// handed out are lexically normalised and use "/" only.
//
// Rendering does not use this reader: the shader runtime reads preset files by
// itself. Everything here runs on the main thread and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct SlangKeyValue {
  std::string key;
  std::string value;
  bool operator==(const SlangKeyValue&) const = default;
};

struct SlangPass {
  std::string shader;                  // path of the ".slang" file, normalised, "/" separators
  std::vector<SlangKeyValue> options;  // canonical per-pass keys without the pass number
  bool operator==(const SlangPass&) const = default;
};

struct SlangTexture {
  std::string name;                    // the preset key whose value is the image path
  std::string path;                    // same form as SlangPass::shader
  std::vector<SlangKeyValue> options;  // "mipmap", "linear", "wrap_mode", each at most once
  bool operator==(const SlangTexture&) const = default;
};

struct SlangPreset {
  std::vector<SlangPass> passes;          // position = pass number
  std::vector<SlangTexture> textures;     // unique names, order of first appearance
  std::vector<SlangKeyValue> parameters;  // unique names
  bool operator==(const SlangPreset&) const = default;
};

// One file as read: its folder and its (key, value) lines in file order,
// "#reference" lines under the key "#reference".
struct SlangFileLines {
  std::filesystem::path folder;
  std::vector<SlangKeyValue> lines;
};

// One line of a whole reference family with the folder of the file holding it
// (relative paths in the value resolve against it).
struct SlangEntry {
  std::string key;
  std::string value;
  std::filesystem::path folder;
};

// Bounds on what a preset family may make the reader hold. Real presets are a
// few kilobytes; these only stop a hostile or broken family from exhausting
// memory.
constexpr size_t kSlangMaxFileBytes = 4u << 20;     // one file
constexpr size_t kSlangMaxFamilyBytes = 32u << 20;  // all files of one family together
constexpr size_t kSlangMaxFamilyFiles = 1024;       // files read for one family (repeats count)
constexpr size_t kSlangMaxLines = 65536;            // settings of one file, and of one family
constexpr int kSlangMaxReferenceLevels = 16;

// ---- Reading ---------------------------------------------------------------

// Empties passes, textures and parameters.
void slang_preset_clear(SlangPreset* doc);

// Reads the preset at `path` and its "#reference" family. On success replaces
// the document's three lists and returns true (error untouched). On failure
// returns false, keeps the document, and stores the error text in *error when
// error is not null.
bool slang_preset_parse(const std::string& path, SlangPreset& doc, std::string* error);

// Appends every non-"#reference" line of the preset's family to `entries`:
// referenced files first (in reverse order of reading), the preset's own
// lines last. False with `error` set when a file cannot be read, the nesting
// is too deep, or the family exceeds its bounds.
bool slang_resolve_references(const std::filesystem::path& preset_path, std::vector<SlangEntry>& entries,
                              std::string& error);

// Reads one file into `result` (replacing it). False with "could not read ..."
// in `error` when the file is not a readable regular file of at most
// kSlangMaxFileBytes.
bool slang_read_file(std::string& error, const std::filesystem::path& file_path, SlangFileLines& result);

// The preset files named by the file's "#reference" lines (non-empty values),
// each joined to the file's folder; duplicates stay.
std::vector<std::filesystem::path> slang_reference_list(const SlangFileLines& file);

// Adds the texture's "mipmap", "linear" and "wrap_mode" options from the
// first unused candidate entry of each, marking those entries used.
void slang_texture_options(const std::vector<SlangEntry>& entries, SlangTexture& texture, std::vector<char>& used,
                           const std::vector<size_t>& candidates);

// Replaces the value of the first pair with `key`, or appends the pair.
void slang_set_value(std::vector<SlangKeyValue>& list, const std::string& key, const std::string& value);

// Canonical per-pass key for a key prefix (aliases mapped), or nullptr.
const char* slang_key_alias(std::string_view prefix);

// Splits "filter_linear12" into ("filter_linear", 12). Needs at least one
// character before one or more trailing decimal digits; leading zeros are
// fine. An index above INT32_MAX does not split.
bool slang_split_index(std::string_view key, std::string& prefix, int32_t& index);

// True when the text, trimmed of blanks, tabs and ";", is non-empty and is
// consumed entirely by the conversion to a double (C locale).
bool slang_is_number(std::string_view text);

// Removes every character of `set` from both ends.
std::string slang_trim(std::string_view text, std::string_view set);

// Trims blanks, tabs, CR and LF; then drops a leading double quote and, when
// the text is at least two characters long, a trailing one.
std::string slang_trim_value(std::string_view text);

// Lexically normalised path in generic form ("/" separators), UTF-8.
std::string slang_path_text(const std::filesystem::path& path);

// A path from preset or caller text: backslashes become "/".
std::filesystem::path slang_path_from_text(std::string_view text);

bool slang_ends_with(std::string_view text, std::string_view suffix);

// ---- Writing and editing ---------------------------------------------------

// Writes the document as a self-contained preset at `path` (made absolute;
// missing folders are created). The file is replaced atomically: a failure
// leaves the previous file as it was. True on success (error untouched); on
// failure "could not write <absolute path>" goes into *error when not null.
bool slang_preset_write(const std::string& path, const SlangPreset& doc, std::string* error);

// How a shader or texture path is written into a file in `folder`: relative
// when reachable without climbing to the root, else the full path.
std::string slang_relative_path(const std::string& path, const std::filesystem::path& folder);

// Value of the first option with exactly `key`; empty when there is none.
std::string slang_lookup(const SlangPass& pass, const std::string& key);

// Non-empty value: set (in place, or appended). Empty value: remove every
// option with that key.
void slang_pass_set(SlangPass& pass, const std::string& key, const std::string& value);

// slang_set_value on the document's parameters; null document: no effect.
void slang_preset_set_param(SlangPreset* doc, const std::string& name, const std::string& value);

// Inserts copies of `other`'s passes before the first pass (front) or after
// the last; appends `other`'s textures and parameters whose names the
// document lacks. Null document: no effect.
void slang_preset_insert_passes(SlangPreset* doc, const SlangPreset& other, bool front);
