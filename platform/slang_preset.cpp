// Slang preset reader: one file into (key, value) lines, a "#reference"
// family into one ordered entry list, and the entry list into a SlangPreset.
#include "platform/slang_preset.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/file_read.h"

namespace {

constexpr std::string_view kLineBlanks = " \t\r\n";
constexpr std::string_view kValueBlanks = " \t;";
constexpr std::string_view kReference = "#reference";

struct KeyAlias {
  const char* key;
  const char* canonical;
};

// The one list of per-pass keys, in table order, followed by the aliases.
constexpr KeyAlias kPassKeys[] = {
    {"filter_linear", "filter_linear"},
    {"wrap_mode", "wrap_mode"},
    {"frame_count_mod", "frame_count_mod"},
    {"srgb_framebuffer", "srgb_framebuffer"},
    {"float_framebuffer", "float_framebuffer"},
    {"mipmap_input", "mipmap_input"},
    {"alias", "alias"},
    {"scale_type", "scale_type"},
    {"scale_type_x", "scale_type_x"},
    {"scale_type_y", "scale_type_y"},
    {"scale", "scale"},
    {"scale_x", "scale_x"},
    {"scale_y", "scale_y"},
    {"repeat_mode", "wrap_mode"},
    {"texture_wrap_mode", "wrap_mode"},
    {"mipmap", "mipmap_input"},
};

// Texture option suffixes in the order the options are taken.
struct TextureSuffix {
  const char* option;
  const char* suffix;
};
constexpr TextureSuffix kTextureSuffixes[] = {
    {"mipmap", "_mipmap"},
    {"linear", "_linear"},
    {"wrap_mode", "_wrap_mode"},
    {"wrap_mode", "_repeat_mode"},
};

bool is_scale_key(std::string_view prefix) {
  return prefix == "scale" || prefix == "scale_x" || prefix == "scale_y";
}

bool has_texture_suffix(std::string_view key) {
  for (const TextureSuffix& s : kTextureSuffixes) {
    if (slang_ends_with(key, s.suffix)) return true;
  }
  return false;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Conversion to double in the C locale whatever the process locale is, so a
// preset reads the same everywhere. Sets *consumed to whether the whole text
// was taken.
double to_double(std::string_view text, bool* consumed) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string copy(text);  // NUL-terminated; an embedded NUL stops short of the end
  char* end = nullptr;
  double value = c_locale ? strtod_l(copy.c_str(), &end, c_locale) : std::strtod(copy.c_str(), &end);
  *consumed = !copy.empty() && end == copy.c_str() + copy.size();
  return value;
}

// A path read as a file name has an extension when its last component is
// neither "." nor ".." and holds a "." after its first character.
bool value_has_extension(std::string_view value) {
  size_t cut = value.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? value : value.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return false;
  return last.find('.', 1) != std::string_view::npos;
}

std::string joined_path_text(const std::filesystem::path& folder, std::string_view value) {
  return slang_path_text(folder / slang_path_from_text(value));
}

// Reads a whole regular file of at most kSlangMaxFileBytes through the one
// reader of our files: a FIFO, device or folder named by a preset is refused
// at once with a line naming it, and cannot hang the reader.
enum class ReadResult { ok, unreadable, too_large };
ReadResult read_whole_file(const std::filesystem::path& path, std::string& out, std::string& reason) {
  const std::string& native = path.native();
  if (native.empty() || native.find('\0') != std::string::npos) {
    reason = "not a file name";
    return ReadResult::unreadable;
  }
  FILE* fp = file_open_read(native.c_str(), kSlangMaxFileBytes, "preset file", kFileReadQuietMissing);
  if (!fp) {
    const int err = errno;
    // A missing file needs no reason beyond "could not read".
    reason = err == ENOENT ? "" : file_read_failure(err);
    return err == EFBIG ? ReadResult::too_large : ReadResult::unreadable;
  }
  out.clear();
  char buffer[16384];
  ReadResult result = ReadResult::ok;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, fp);
    if (got == 0) {
      if (std::ferror(fp)) {
        reason = "a read failed";
        result = ReadResult::unreadable;
      }
      break;
    }
    // The file may have grown since it was opened.
    if (out.size() + got > kSlangMaxFileBytes) {
      result = ReadResult::too_large;
      break;
    }
    out.append(buffer, got);
  }
  std::fclose(fp);
  return result;
}

// One raw line of a file: appends its (key, value) pair when it gives one;
// `skip` and `in_comment` carry across lines.
void process_line(std::string_view line, bool& in_comment, bool& skip, std::vector<SlangKeyValue>& lines) {
  if (in_comment) {
    size_t close = line.find("*/");
    if (close == std::string_view::npos) return;
    line = line.substr(close + 2);
  }
  std::string text = slang_trim(line, kLineBlanks);
  in_comment = false;
  // A block comment is recognised only at the start of a line.
  while (starts_with(text, "/*")) {
    size_t close = text.find("*/", 2);
    if (close == std::string::npos) {
      text.clear();
      in_comment = true;
      break;
    }
    text = slang_trim(std::string_view(text).substr(close + 2), kLineBlanks);
  }
  if (text.empty()) return;

  size_t eq = text.find('=');
  bool has_eq = eq != std::string::npos;
  if (skip) {
    // After a line without "=", everything up to and including the next line
    // that holds one is dropped.
    skip = !has_eq;
    return;
  }
  if (starts_with(text, kReference)) {
    lines.push_back({std::string(kReference), slang_trim_value(std::string_view(text).substr(kReference.size()))});
    return;
  }
  if (starts_with(text, "#") || starts_with(text, "//")) return;
  if (!has_eq) {
    skip = true;
    return;
  }
  std::string key = slang_trim(std::string_view(text).substr(0, eq), kLineBlanks);
  if (key.empty()) return;
  std::string raw = slang_trim(std::string_view(text).substr(eq + 1), kLineBlanks);
  std::string value;
  size_t second_quote = raw.empty() || raw[0] != '"' ? std::string::npos : raw.find('"', 1);
  if (second_quote != std::string::npos) {
    value = raw.substr(1, second_quote - 1);
  } else {
    std::string_view rest = raw;
    size_t cut = rest.find("//");
    if (cut != std::string_view::npos) rest = rest.substr(0, cut);
    cut = rest.find('#');
    if (cut != std::string_view::npos) rest = rest.substr(0, cut);
    value = slang_trim_value(rest);
  }
  lines.push_back({std::move(key), std::move(value)});
}

}  // namespace

// ---- Small text helpers ----------------------------------------------------

bool slang_ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string slang_trim(std::string_view text, std::string_view set) {
  size_t begin = text.find_first_not_of(set);
  if (begin == std::string_view::npos) return std::string();
  size_t end = text.find_last_not_of(set);
  return std::string(text.substr(begin, end - begin + 1));
}

std::string slang_trim_value(std::string_view text) {
  std::string value = slang_trim(text, kLineBlanks);
  if (!value.empty() && value.front() == '"') {
    bool closing = value.size() >= 2 && value.back() == '"';
    value.erase(0, 1);
    if (closing) value.pop_back();
  }
  return value;
}

bool slang_is_number(std::string_view text) {
  std::string trimmed = slang_trim(text, kValueBlanks);
  if (trimmed.empty()) return false;
  bool consumed = false;
  to_double(trimmed, &consumed);
  return consumed;
}

std::filesystem::path slang_path_from_text(std::string_view text) {
  std::string generic(text);
  std::replace(generic.begin(), generic.end(), '\\', '/');
  return std::filesystem::path(generic);
}

std::string slang_path_text(const std::filesystem::path& path) {
  return path.lexically_normal().generic_string();
}

const char* slang_key_alias(std::string_view prefix) {
  for (const KeyAlias& a : kPassKeys) {
    if (prefix == a.key) return a.canonical;
  }
  return nullptr;
}

bool slang_split_index(std::string_view key, std::string& prefix, int32_t& index) {
  size_t digits_at = key.size();
  while (digits_at > 0 && key[digits_at - 1] >= '0' && key[digits_at - 1] <= '9') --digits_at;
  if (digits_at == key.size() || digits_at == 0) return false;
  int64_t value = 0;
  for (size_t i = digits_at; i < key.size(); ++i) {
    value = value * 10 + (key[i] - '0');
    if (value > INT32_MAX) return false;  // no such pass; leave the key unsplit
  }
  prefix.assign(key.substr(0, digits_at));
  index = static_cast<int32_t>(value);
  return true;
}

void slang_set_value(std::vector<SlangKeyValue>& list, const std::string& key, const std::string& value) {
  for (SlangKeyValue& kv : list) {
    if (kv.key == key) {
      kv.value = value;
      return;
    }
  }
  list.push_back({key, value});
}

void slang_preset_clear(SlangPreset* doc) {
  if (!doc) return;
  doc->passes.clear();
  doc->textures.clear();
  doc->parameters.clear();
}

// ---- Files and families ----------------------------------------------------

namespace {

bool read_file_lines(std::string& error, const std::filesystem::path& file_path, SlangFileLines& result,
                     size_t* bytes_read) {
  std::string content;
  std::string reason;
  ReadResult read = read_whole_file(file_path, content, reason);
  if (read != ReadResult::ok) {
    error = "could not read " + slang_path_text(file_path);
    if (read == ReadResult::too_large) error += " (larger than 4 MiB)";
    else if (!reason.empty()) error += ": " + reason;
    return false;
  }
  std::vector<SlangKeyValue> lines;
  bool in_comment = false;
  bool skip = false;
  std::string_view rest = content;
  for (;;) {
    size_t lf = rest.find('\n');
    process_line(rest.substr(0, lf), in_comment, skip, lines);
    if (lines.size() > kSlangMaxLines) {
      error = "could not read " + slang_path_text(file_path) + " (more than " + std::to_string(kSlangMaxLines) +
              " settings)";
      return false;
    }
    if (lf == std::string_view::npos) break;
    rest = rest.substr(lf + 1);
  }
  result.folder = file_path.parent_path();
  result.lines = std::move(lines);
  if (bytes_read) *bytes_read = content.size();
  return true;
}

}  // namespace

bool slang_read_file(std::string& error, const std::filesystem::path& file_path, SlangFileLines& result) {
  return read_file_lines(error, file_path, result, nullptr);
}

std::vector<std::filesystem::path> slang_reference_list(const SlangFileLines& file) {
  std::vector<std::filesystem::path> list;
  for (const SlangKeyValue& line : file.lines) {
    if (line.key == kReference && !line.value.empty()) list.push_back(file.folder / slang_path_from_text(line.value));
  }
  return list;
}

bool slang_resolve_references(const std::filesystem::path& preset_path, std::vector<SlangEntry>& entries,
                              std::string& error) {
  SlangFileLines own;
  size_t family_bytes = 0;
  if (!read_file_lines(error, preset_path, own, &family_bytes)) return false;

  auto family_too_large = [&]() {
    error = "#reference family of " + slang_path_text(preset_path) + " is too large";
    return false;
  };
  size_t family_files = 1;
  size_t family_lines = own.lines.size();

  // The last list pushed is expanded first, and every file read goes to the
  // front: the entries come out in reverse order of reading, preset last.
  // Each pending list carries its nesting depth (the preset's own list is 1),
  // so wide but shallow families are fine; a cycle runs into the depth limit.
  struct Pending {
    std::vector<std::filesystem::path> list;
    int depth;
  };
  std::vector<Pending> pending;
  pending.push_back({slang_reference_list(own), 1});
  std::vector<SlangFileLines> read_files;  // in reverse order of reading
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    for (const std::filesystem::path& path : next.list) {
      SlangFileLines file;
      size_t bytes = 0;
      if (!read_file_lines(error, path, file, &bytes)) return false;
      family_bytes += bytes;
      family_lines += file.lines.size();
      if (++family_files > kSlangMaxFamilyFiles || family_bytes > kSlangMaxFamilyBytes ||
          family_lines > kSlangMaxLines) {
        return family_too_large();
      }
      std::vector<std::filesystem::path> refs = slang_reference_list(file);
      read_files.push_back(std::move(file));
      if (refs.empty()) continue;
      if (next.depth >= kSlangMaxReferenceLevels) {
        error = "more than 16 levels of #reference in " + slang_path_text(preset_path);
        return false;
      }
      pending.push_back({std::move(refs), next.depth + 1});
    }
  }

  for (auto it = read_files.rbegin(); it != read_files.rend(); ++it) {
    for (const SlangKeyValue& line : it->lines) {
      if (line.key != kReference) entries.push_back({line.key, line.value, it->folder});
    }
  }
  for (const SlangKeyValue& line : own.lines) {
    if (line.key != kReference) entries.push_back({line.key, line.value, own.folder});
  }
  return true;
}

void slang_texture_options(const std::vector<SlangEntry>& entries, SlangTexture& texture, std::vector<char>& used,
                           const std::vector<size_t>& candidates) {
  static const char* const kOptions[] = {"mipmap", "linear", "wrap_mode"};
  for (const char* option : kOptions) {
    for (size_t pos : candidates) {
      if (pos >= entries.size() || pos >= used.size() || used[pos]) continue;
      const std::string& key = entries[pos].key;
      bool matches = false;
      for (const TextureSuffix& s : kTextureSuffixes) {
        if (std::string_view(s.option) != option) continue;
        std::string_view suffix = s.suffix;
        if (key.size() == texture.name.size() + suffix.size() && starts_with(key, texture.name) &&
            slang_ends_with(key, suffix)) {
          matches = true;
        }
      }
      if (!matches) continue;
      texture.options.push_back({option, slang_trim(entries[pos].value, kValueBlanks)});
      used[pos] = 1;
      break;
    }
  }
}

// ---- The document ----------------------------------------------------------

namespace {

// The texture-option lookups of a parse, indexed by key so that a family with
// many textures stays linear: for each key, the candidate positions holding
// it, in candidate order. Gives the same answers as slang_texture_options.
class TextureOptionIndex {
 public:
  TextureOptionIndex(const std::vector<SlangEntry>& entries, const std::vector<size_t>& candidates)
      : entries_(entries) {
    for (size_t pos : candidates) {
      if (has_texture_suffix(entries[pos].key)) positions_[entries[pos].key].push_back(pos);
    }
  }

  // With marks that start clear for each texture: each option simply takes
  // the first candidate of its suffixes (an entry can match one option only).
  void apply_fresh(SlangTexture& texture) const {
    static const char* const kOptions[] = {"mipmap", "linear", "wrap_mode"};
    for (const char* option : kOptions) {
      size_t best = SIZE_MAX;
      for (const TextureSuffix& s : kTextureSuffixes) {
        if (std::string_view(s.option) != option) continue;
        auto it = positions_.find(texture.name + s.suffix);
        if (it != positions_.end()) best = std::min(best, it->second.front());
      }
      if (best != SIZE_MAX) texture.options.push_back({option, slang_trim(entries_[best].value, kValueBlanks)});
    }
  }

  void apply(SlangTexture& texture, std::vector<char>& used) {
    static const char* const kOptions[] = {"mipmap", "linear", "wrap_mode"};
    for (const char* option : kOptions) {
      // The first unused candidate among the option's suffixes.
      std::vector<size_t>* best_list = nullptr;
      size_t best_at = 0;
      for (const TextureSuffix& s : kTextureSuffixes) {
        if (std::string_view(s.option) != option) continue;
        auto it = positions_.find(texture.name + s.suffix);
        if (it == positions_.end()) continue;
        std::vector<size_t>& list = it->second;
        size_t& next = next_[&list];
        while (next < list.size() && used[list[next]]) ++next;  // used marks never clear
        if (next < list.size() && (!best_list || list[next] < (*best_list)[best_at])) {
          best_list = &list;
          best_at = next;
        }
      }
      if (!best_list) continue;
      size_t pos = (*best_list)[best_at];
      texture.options.push_back({option, slang_trim(entries_[pos].value, kValueBlanks)});
      used[pos] = 1;
    }
  }

 private:
  const std::vector<SlangEntry>& entries_;
  std::unordered_map<std::string, std::vector<size_t>> positions_;
  std::unordered_map<const std::vector<size_t>*, size_t> next_;
};

// Parameters keep the first position of a name and the last value.
struct ParameterList {
  std::vector<SlangKeyValue> list;
  std::unordered_map<std::string, size_t> where;
  void set(const std::string& key, std::string value) {
    auto [it, fresh] = where.emplace(key, list.size());
    if (fresh) {
      list.push_back({key, std::move(value)});
    } else {
      list[it->second].value = std::move(value);
    }
  }
};

}  // namespace

bool slang_preset_parse(const std::string& path, SlangPreset& doc, std::string* error) {
  std::filesystem::path preset = slang_path_from_text(path);
  {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(preset, ec);
    if (!ec && !absolute.empty()) preset = absolute;
  }
  std::vector<SlangEntry> entries;
  std::string failure;
  if (!slang_resolve_references(preset, entries, failure)) {
    if (error) *error = failure;
    return false;
  }
  std::vector<char> used(entries.size(), 0);

  // Declarations from every file add up.
  std::unordered_set<std::string> declared_textures;
  std::unordered_set<std::string> declared_parameters;
  for (size_t i = 0; i < entries.size(); ++i) {
    const SlangEntry& e = entries[i];
    bool textures = e.key == "textures";
    if (!textures && e.key != "parameters") continue;
    used[i] = 1;
    std::unordered_set<std::string>& set = textures ? declared_textures : declared_parameters;
    std::string_view rest = e.value;
    for (;;) {
      size_t semi = rest.find(';');
      std::string piece = slang_trim(rest.substr(0, semi), kLineBlanks);
      if (!piece.empty()) set.insert(std::move(piece));
      if (semi == std::string_view::npos) break;
      rest = rest.substr(semi + 1);
    }
  }

  // Shader paths: the first line per pass number wins.
  std::map<int32_t, std::string> shaders;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (used[i]) continue;
    std::string prefix;
    int32_t index = 0;
    if (!slang_split_index(entries[i].key, prefix, index) || prefix != "shader") continue;
    used[i] = 1;
    if (!shaders.count(index)) shaders.emplace(index, joined_path_text(entries[i].folder, entries[i].value));
  }

  std::vector<SlangTexture> texture_records;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (used[i] || !declared_textures.count(entries[i].key)) continue;
    used[i] = 1;
    texture_records.push_back({entries[i].key, joined_path_text(entries[i].folder, entries[i].value), {}});
  }
  {
    std::vector<size_t> all_positions(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) all_positions[i] = i;
    TextureOptionIndex index(entries, all_positions);
    for (SlangTexture& t : texture_records) index.apply(t, used);
  }

  // Main sweep: parameters, the count and per-pass options; the rest waits.
  ParameterList parameters;
  std::vector<std::string> counts;
  std::map<int32_t, std::vector<SlangKeyValue>> pass_options;
  std::vector<size_t> deferred;
  auto add_option = [&](int32_t index, const std::string& key, std::string value) {
    std::vector<SlangKeyValue>& options = pass_options[index];
    for (const SlangKeyValue& kv : options) {
      if (kv.key == key) return;  // first occurrence wins
    }
    options.push_back({key, std::move(value)});
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    if (used[i]) continue;
    const SlangEntry& e = entries[i];
    if (declared_parameters.count(e.key)) {
      parameters.set(e.key, slang_is_number(e.value) ? slang_trim(e.value, kValueBlanks) : "0");
      continue;
    }
    if (e.key == "shaders") {
      counts.push_back(e.value);
      continue;
    }
    if (e.key == "feedback_pass") continue;
    std::string prefix;
    int32_t index = 0;
    if (slang_split_index(e.key, prefix, index) && !is_scale_key(prefix)) {
      if (const char* canonical = slang_key_alias(prefix)) {
        add_option(index, canonical, slang_trim(e.value, kValueBlanks));
        continue;
      }
    }
    deferred.push_back(i);
  }

  // Deferred sweep: scale options come after a pass's other options; then
  // undeclared parameters and textures.
  std::vector<SlangTexture> undeclared_textures;
  for (size_t pos : deferred) {
    const SlangEntry& e = entries[pos];
    std::string prefix;
    int32_t index = 0;
    if (slang_split_index(e.key, prefix, index) && is_scale_key(prefix)) {
      add_option(index, prefix, slang_trim(e.value, kValueBlanks));
    } else if (slang_is_number(e.value)) {
      parameters.set(e.key, slang_trim(e.value, kValueBlanks));
    } else if (value_has_extension(e.value) && !has_texture_suffix(e.key)) {
      undeclared_textures.push_back({e.key, joined_path_text(e.folder, e.value), {}});
    }
  }
  {
    // Each undeclared texture looks at the deferred entries with fresh marks.
    TextureOptionIndex index(entries, deferred);
    for (SlangTexture& t : undeclared_textures) index.apply_fresh(t);
  }
  for (SlangTexture& t : undeclared_textures) texture_records.push_back(std::move(t));

  // A later record of a name replaces the earlier one in its position.
  std::vector<SlangTexture> textures;
  std::unordered_map<std::string, size_t> texture_at;
  for (SlangTexture& record : texture_records) {
    auto [it, fresh] = texture_at.emplace(record.name, textures.size());
    if (fresh) {
      textures.push_back(std::move(record));
    } else {
      textures[it->second] = std::move(record);
    }
  }

  std::vector<SlangPass> passes;
  if (!counts.empty()) {
    std::string trimmed = slang_trim(counts.front(), kValueBlanks);
    bool consumed = false;
    double count = trimmed.empty() ? 0.0 : to_double(trimmed, &consumed);
    if (!consumed || !(count >= 0.0)) {  // also refuses NaN
      if (error) *error = slang_path_text(preset) + ": shaders = \"" + counts.front() + "\" is not a count";
      return false;
    }
    count = std::floor(count);  // the whole part: 2.7 counts 2
    // Passes come only from shader lines, so a huge count costs nothing: walk
    // the pass numbers that have a shader, in order, below the count.
    for (auto& [index, shader] : shaders) {
      if (static_cast<double>(index) >= count) break;
      SlangPass pass;
      pass.shader = std::move(shader);
      auto options = pass_options.find(index);
      if (options != pass_options.end()) pass.options = std::move(options->second);
      passes.push_back(std::move(pass));
    }
  }

  doc.passes = std::move(passes);
  doc.textures = std::move(textures);
  doc.parameters = std::move(parameters.list);
  return true;
}
