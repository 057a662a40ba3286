// Slang preset writer and the editing operations of the preset builder.
//
// A written file is self-contained: no "#reference" lines, every pass,
// texture and parameter written out, every value quoted, lines ended by a
// single line feed. The file is replaced atomically so that a failed write
// never leaves a user's saved preset shortened.
#include <string_view>
#include <system_error>

#include "platform/file_atomic.h"
#include "platform/slang_preset.h"

namespace {

void append_setting(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.append(" = \"");
  out.append(value);  // verbatim: the format has no escape for a double quote
  out.append("\"\n");
}

// A line feed inside a key or value would split its line and could smuggle
// lines (a "#reference", another pass) into the written file.
bool holds_line_feed(const SlangPreset& doc) {
  auto bad = [](const std::string& text) { return text.find('\n') != std::string::npos; };
  auto bad_list = [&](const std::vector<SlangKeyValue>& list) {
    for (const SlangKeyValue& kv : list) {
      if (bad(kv.key) || bad(kv.value)) return true;
    }
    return false;
  };
  for (const SlangPass& pass : doc.passes) {
    if (bad(pass.shader) || bad_list(pass.options)) return true;
  }
  for (const SlangTexture& t : doc.textures) {
    if (bad(t.name) || bad(t.path) || bad_list(t.options)) return true;
  }
  return bad_list(doc.parameters);
}

std::string preset_text(const SlangPreset& doc, const std::filesystem::path& folder) {
  std::string out;
  append_setting(out, "shaders", std::to_string(doc.passes.size()));
  for (size_t i = 0; i < doc.passes.size(); ++i) {
    const SlangPass& pass = doc.passes[i];
    std::string number = std::to_string(i);
    out.push_back('\n');
    append_setting(out, "shader" + number, slang_relative_path(pass.shader, folder));
    for (const SlangKeyValue& kv : pass.options) append_setting(out, kv.key + number, kv.value);
  }
  if (!doc.textures.empty()) {
    out.push_back('\n');
    std::string names;
    for (size_t i = 0; i < doc.textures.size(); ++i) {
      if (i) names.push_back(';');
      names += doc.textures[i].name;
    }
    append_setting(out, "textures", names);
    for (const SlangTexture& t : doc.textures) {
      append_setting(out, t.name, slang_relative_path(t.path, folder));
      for (const SlangKeyValue& kv : t.options) append_setting(out, t.name + "_" + kv.key, kv.value);
    }
  }
  if (!doc.parameters.empty()) {
    out.push_back('\n');
    std::string names;
    for (size_t i = 0; i < doc.parameters.size(); ++i) {
      if (i) names.push_back(';');
      names += doc.parameters[i].key;
    }
    append_setting(out, "parameters", names);
    for (const SlangKeyValue& kv : doc.parameters) append_setting(out, kv.key, kv.value);
  }
  return out;
}

// The folder without a trailing separator, so its components count right.
std::filesystem::path plain_folder(const std::filesystem::path& folder) {
  std::filesystem::path f = folder.lexically_normal();
  if (!f.has_filename() && f.has_relative_path()) f = f.parent_path();
  return f;
}

}  // namespace

std::string slang_relative_path(const std::string& path, const std::filesystem::path& folder) {
  std::filesystem::path p = slang_path_from_text(path).lexically_normal();
  std::filesystem::path f = plain_folder(folder);
  std::filesystem::path r = p.lexically_relative(f);
  size_t climbs = 0;
  for (const std::filesystem::path& part : r) {
    if (part != "..") break;
    ++climbs;
  }
  size_t depth = 0;
  for (const std::filesystem::path& part : f.relative_path()) {
    if (!part.empty()) ++depth;
  }
  // Relative only while the target is reachable without climbing to the
  // root: a preset moved together with its shaders keeps working.
  if (!r.empty() && climbs < depth) return slang_path_text(r);
  return slang_path_text(p);
}

bool slang_preset_write(const std::string& path, const SlangPreset& doc, std::string* error) {
  std::filesystem::path target = slang_path_from_text(path);
  {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(target, ec);
    if (!ec && !absolute.empty()) target = absolute;
  }
  auto fail = [&](const char* why) {
    if (error) {
      *error = "could not write " + slang_path_text(target);
      if (why) *error += why;
    }
    return false;
  };
  if (holds_line_feed(doc)) return fail(" (a name or value holds a line break)");

  std::filesystem::path folder = target.parent_path();
  {
    std::error_code ec;  // a failure here shows when the file is opened
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }
  std::string text = preset_text(doc, folder);
  const std::string& native = target.native();
  if (native.empty() || native.find('\0') != std::string::npos) return fail(nullptr);
  if (!file_write_atomic(native.c_str(), text.data(), text.size())) return fail(nullptr);
  return true;
}

std::string slang_lookup(const SlangPass& pass, const std::string& key) {
  for (const SlangKeyValue& kv : pass.options) {
    if (kv.key == key) return kv.value;
  }
  return std::string();
}

void slang_pass_set(SlangPass& pass, const std::string& key, const std::string& value) {
  if (!value.empty()) {
    slang_set_value(pass.options, key, value);
    return;
  }
  std::vector<SlangKeyValue> kept;
  kept.reserve(pass.options.size());
  for (SlangKeyValue& kv : pass.options) {
    if (kv.key != key) kept.push_back(std::move(kv));
  }
  pass.options = std::move(kept);
}

void slang_preset_set_param(SlangPreset* doc, const std::string& name, const std::string& value) {
  if (doc) slang_set_value(doc->parameters, name, value);
}

void slang_preset_insert_passes(SlangPreset* doc, const SlangPreset& other, bool front) {
  if (!doc) return;
  // Copy first: `other` may be the document itself.
  SlangPreset copy = other;
  doc->passes.insert(front ? doc->passes.begin() : doc->passes.end(), copy.passes.begin(), copy.passes.end());
  for (SlangTexture& t : copy.textures) {
    bool present = false;
    for (const SlangTexture& mine : doc->textures) {
      if (mine.name == t.name) {
        present = true;
        break;
      }
    }
    if (!present) doc->textures.push_back(std::move(t));
  }
  for (SlangKeyValue& kv : copy.parameters) {
    bool present = false;
    for (const SlangKeyValue& mine : doc->parameters) {
      if (mine.key == kv.key) {
        present = true;
        break;
      }
    }
    if (!present) doc->parameters.push_back(std::move(kv));
  }
}
