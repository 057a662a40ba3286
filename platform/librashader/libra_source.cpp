// Slang source preparation: #include expansion and the runtime's pragmas.
#include "platform/librashader/libra_source.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/librashader_abi.h"

namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return s.substr(a, b - a);
}

bool starts_with_word(std::string_view s, std::string_view word) {
  return s.substr(0, word.size()) == word && (s.size() == word.size() || s[word.size()] == ' ' ||
                                                s[word.size()] == '\t' || s[word.size()] == '"');
}

// Next blank-separated token; quoted tokens lose their quotes.
bool next_token(std::string_view& rest, std::string& token) {
  rest = trim(rest);
  if (rest.empty()) return false;
  if (rest[0] == '"') {
    const size_t end = rest.find('"', 1);
    if (end == std::string_view::npos) return false;
    // For "Mask size" in quotes the closing quote is at 10, so 9 characters are taken. Empty
    // quotes give an empty token and still succeed.
    token.assign(rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
    return true;
  }
  size_t end = 0;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
  token.assign(rest.substr(0, end));
  rest.remove_prefix(end);
  return true;
}

bool parse_float(const std::string& text, float& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The whole file; false with why not.
bool read_text(const fs::path& path, std::string& text, std::string& reason) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    // A plainly missing file gets an empty reason, and the messages built from it then leave out
    // the trailing part.
    reason = ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "";
    return false;
  }
  if (fs::is_directory(st)) {
    reason = "a directory, not a file";
    return false;
  }
  // Tested before the open, because opening a FIFO could wait for a writer.
  if (!fs::is_regular_file(st)) {
    reason = "not a regular file";
    return false;
  }
  const auto size = fs::file_size(path, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  if (size > kLibraMaxSourceBytes) {
    reason = "larger than " + std::to_string(kLibraMaxSourceBytes >> 20) + " MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    reason = "a read failed";
    return false;
  }
  return true;
}

// State for one call of libra_source_prepare, with its results written straight to the caller's
// objects.
struct Preparer {
  LibraSource& out;
  int32_t& number;
  std::string& error;
  std::vector<std::string> open;  // include chain, for cycles
  size_t expanded_bytes = 0;
  std::string read_reason;  // why the last file could not be read
  uint8_t stages = kLibraStageVertex | kLibraStageFragment;
  bool have_version = false;

  // Returns false so that callers can record the error and leave in one statement.
  bool fail(int32_t n, std::string message) {
    number = n;
    error = std::move(message);
    return false;
  }

  std::string where(uint32_t file, uint32_t line) const {
    return out.files[file] + ":" + std::to_string(line);
  }

  // Keeps lines and origin the same length, which the lookups by line number rely on. The 1 stands
  // for the newline.
  void emit(std::string text, uint32_t file, uint32_t line, uint8_t line_stages) {
    expanded_bytes += text.size() + 1;
    out.lines.push_back(std::move(text));
    out.origin.push_back({file, line, line_stages});
  }

  bool pragma(std::string_view body, uint32_t file, uint32_t line) {
    std::string word;
    std::string_view rest = body;
    next_token(rest, word);
    if (word == "stage") {
      std::string stage;
      next_token(rest, stage);
      if (stage == "vertex") {
        stages = kLibraStageVertex;
      } else if (stage == "fragment") {
        stages = kLibraStageFragment;
      } else {
        return fail(LIBRA_ERRNO_PREPROCESS, where(file, line) + ": unknown #pragma stage \"" + stage + "\"");
      }
    } else if (word == "name") {
      std::string name;
      if (next_token(rest, name)) out.name = name;
    } else if (word == "format") {
      std::string format;
      if (next_token(rest, format)) out.format = format;
    } else if (word == "parameter") {
      LibraParamDecl p;
      std::string v[4];
      int count = 0;
      if (!next_token(rest, p.name) || !next_token(rest, p.description))
        return fail(LIBRA_ERRNO_PREPROCESS, where(file, line) + ": #pragma parameter needs a name and a description");
      while (count < 4 && next_token(rest, v[count])) ++count;
      // Three or four numbers and nothing after them. "2.2 1.0 3.0" gives count 3 and step stays
      // 0; a fifth number is left in rest and is refused.
      if (count < 3 || !trim(rest).empty() || !parse_float(v[0], p.initial) || !parse_float(v[1], p.minimum) ||
          !parse_float(v[2], p.maximum) || (count == 4 && !parse_float(v[3], p.step)))
        return fail(LIBRA_ERRNO_PREPROCESS, where(file, line) + ": #pragma parameter " + p.name +
                                                ": expected initial, minimum, maximum and an optional step");
      // The duplicate was parsed first, so a malformed one is still an error, and true blanks its
      // line like any other.
      for (const LibraParamDecl& q : out.params)
        if (q.name == p.name) return true;  // the first declaration holds
      out.params.push_back(std::move(p));
    } else {
      return false;  // not ours: the line goes to the compiler
    }
    return true;
  }

  bool file(const fs::path& path, int depth) {
    // Normalizing makes different spellings compare equal, so "a/../b.inc" becomes "b.inc". It
    // works on the text alone and does not resolve links.
    const std::string key = path.lexically_normal().generic_string();
    // files gains an entry for every inclusion, so a file included twice counts twice.
    if (out.files.size() >= 1024) return fail(LIBRA_ERRNO_PREPROCESS, key + ": too many #include files");
    std::string text;
    if (!read_text(path, text, read_reason)) return false;  // the caller words the message
    const uint32_t id = static_cast<uint32_t>(out.files.size());
    out.files.push_back(key);
    open.push_back(key);
    uint32_t line_no = 0;
    size_t at = 0;
    // Uses <= so an empty file still yields one blank line. For "a\n" the first round sets at to
    // 2, the size, and the break below stops a second, empty line.
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (end == text.size() && at == end && at != 0) break;  // a final newline ends the file
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      at = end + 1;
      ++line_no;
      const std::string_view t = trim(line);
      if (starts_with_word(t, "#include")) {
        std::string_view rest = t.substr(8);
        std::string name;
        rest = trim(rest);
        if (rest.size() < 2 || rest[0] != '"' || !next_token(rest, name) || name.empty())
          return fail(LIBRA_ERRNO_PREPROCESS, where(id, line_no) + ": #include needs a quoted file name");
        // The top file has depth 0, so an #include at depth 15 is allowed and one at depth 16 is
        // refused.
        if (depth + 1 > kLibraMaxIncludeDepth)
          return fail(LIBRA_ERRNO_PREPROCESS,
                      where(id, line_no) + ": #include nested deeper than " + std::to_string(kLibraMaxIncludeDepth));
        fs::path target = fs::path(name);
        if (target.is_relative()) target = path.parent_path() / target;
        const std::string target_key = target.lexically_normal().generic_string();
        // Looks at the open chain alone, so including a file again after it was closed is allowed
        // and expands it again.
        for (const std::string& o : open)
          if (o == target_key)
            return fail(LIBRA_ERRNO_PREPROCESS, where(id, line_no) + ": #include cycle through " + target_key);
        // The directive keeps a blank line of its own ahead of the included text.
        emit({}, id, line_no, stages);
        if (!file(target, depth + 1)) {
          // A message already set comes from deeper in the tree and names the closer line, so it
          // is kept.
          if (!error.empty()) return false;
          return fail(LIBRA_ERRNO_PREPROCESS,
                      where(id, line_no) + ": could not read #include \"" + name + "\" (" + target_key +
                          ")" + (read_reason.empty() ? "" : ": " + read_reason));
        }
        continue;
      }
      if (starts_with_word(t, "#pragma")) {
        if (pragma(t.substr(7), id, line_no)) {
          emit({}, id, line_no, stages);
          continue;
        }
        if (!error.empty()) return false;
      }
      if (starts_with_word(t, "#version")) {
        // One #version stays, the first in the top file; others are blanked but keep their place.
        if (have_version || depth > 0) {
          emit({}, id, line_no, stages);
          continue;
        }
        have_version = true;
        emit(line, id, line_no, kLibraStageVertex | kLibraStageFragment);
        continue;
      }
      emit(std::move(line), id, line_no, stages);
      if (expanded_bytes > kLibraMaxExpandedBytes)
        return fail(LIBRA_ERRNO_PREPROCESS, key + ": the shader with its includes is too large");
    }
    // Closes this file so that a sibling may include it again.
    open.pop_back();
    return true;
  }
};

}  // namespace

bool libra_source_prepare(const std::string& path, LibraSource& out, int32_t& number, std::string& error) {
  out = LibraSource{};
  // Clearing is required: leftover text would be taken for an error already worded.
  error.clear();
  // Filled by position, so the order of the first six fields matters; stages and have_version keep
  // their defaults.
  Preparer p{out, number, error, {}, 0, {}};
  const fs::path top = fs::path(path);
  if (!p.file(top, 0)) {
    // An empty error means the top file itself could not be read, which is reported as a preset
    // error and not a preprocessing one.
    if (error.empty()) {
      number = LIBRA_ERRNO_PRESET;
      error = "could not read shader " + top.lexically_normal().generic_string() +
              (p.read_reason.empty() ? "" : ": " + p.read_reason);
    }
    return false;
  }
  if (!p.have_version) {
    number = LIBRA_ERRNO_PREPROCESS;
    error = out.files[0] + ": no #version line";
    return false;
  }
  return true;
}

std::string libra_source_stage_text(const LibraSource& source, uint8_t stage) {
  std::string text;
  size_t total = 0;
  for (const std::string& l : source.lines) total += l.size() + 1;
  text.reserve(total);
  for (size_t i = 0; i < source.lines.size(); ++i) {
    if (source.origin[i].stages & stage) text += source.lines[i];
    text += '\n';
  }
  return text;
}

std::string libra_source_where(const LibraSource& source, int line) {
  // The test comes before the subtraction below, so 0 or a negative line cannot become a huge
  // index.
  if (line < 1 || static_cast<size_t>(line) > source.origin.size())
    return source.files.empty() ? std::string("?") : source.files[0];
  const LibraSource::Origin& o = source.origin[static_cast<size_t>(line) - 1];
  return source.files[o.file] + ":" + std::to_string(o.line);
}
