// The loaded chain's runtime parameters: the list, its declaration order
// (found by walking the preset and its shaders), setting values and the
// record of values the user changed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shaders/shader_chain_internal.h"
#include "shaders/shader_runtime.h"

namespace {

// The list belongs to the loaded chain and is replaced whole. A load builds its own list with
// shader_params_from_preset, completes it with shader_params_read_back once the chain exists, and
// only shader_params_install moves it here, so a load that fails before that leaves the current
// parameters untouched. The setters below change entries in place and never add, remove or reorder
// them, so an index holds until the next install or clear.
std::vector<ShaderParam> g_params;

// Counts every step of the walk alike: a preset reference, a pass's shader and an include each add
// one. The starting preset is depth 0, so files at depths 0 to 16 are read and one at 17 is not.
constexpr int32_t kMaxWalkDepth = 16;

// Ends the life of an error record the runtime returned. Null is accepted, so the result of a call
// can be passed straight in.
void release(libra_error_t e) {
  const LibrashaderApi& api = librashader_api();
  if (e && api.error_free) api.error_free(&e);
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Lexical only: no file-system access.
std::string normalized(const std::string& path) {
  // Two spellings of one path must give one key in the scanned set: a/b/../c.slang and a/c.slang
  // both become a/c.slang. Links are not resolved, so a file reached through a link counts as
  // another file.
  return std::filesystem::path(path).lexically_normal().generic_string();
}

std::string resolve_against(const std::string& file, const std::string& relative) {
  const std::filesystem::path rel(relative);
  // An absolute path is kept as written; a relative one starts at the folder of the file that
  // names it, not at the working directory. With file p/x.slangp, s/a.slang becomes p/s/a.slang.
  if (rel.is_absolute()) return relative;
  return (std::filesystem::path(file).parent_path() / rel).generic_string();
}

// False when the walk must not read this file (too deep or already read).
bool enter(const std::string& path, std::set<std::string>* scanned, int32_t depth) {
  // The depth is tested before the path is recorded, so a file refused for depth can still be read
  // later when a shorter route reaches it.
  if (depth > kMaxWalkDepth) return false;
  // insert reports false for a path already in the set. That ends circular references and
  // includes, and a file shared by several passes is read once.
  return scanned->insert(normalized(path)).second;
}

bool unsigned_less(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  // memcmp compares bytes as unsigned values, so the order depends neither on the locale nor on
  // whether char is signed: Zoom comes before alpha, and bytes above 0x7F come after ASCII.
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

// Must run after the entries have reached their final place. A short std::string keeps its
// characters inside itself, so sorting or growing the list would leave earlier pointers aimed at
// the wrong entry or at freed memory.
void point_views(std::vector<ShaderParam>* list) {
  for (ShaderParam& p : *list) {
    p.view.name_text = p.name.c_str();
    p.view.description_text = p.description.c_str();
  }
}

}  // namespace

std::string text_trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Text of blanks only has no first character to keep; returning here also keeps npos out of the
  // length calculation below.
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string text_unquote(const std::string& text) {
  const std::string t = text_trim(text);
  // In quotes, everything up to the closing quote is kept, including # and ; characters, and what
  // follows it is dropped. Without a closing quote the rest of the text is taken.
  if (t.size() > 1 && t[0] == '"') {
    const size_t close = t.find('"', 1);
    return close == std::string::npos ? t.substr(1) : t.substr(1, close - 1);
  }
  // Outside quotes a # or ; starts a trailing comment: a.slang # note gives a.slang.
  const size_t cut = t.find_first_of("#;");
  if (cut != std::string::npos) return text_trim(t.substr(0, cut));
  return t;
}

void shader_scan_preset_params(const std::string& path, std::vector<std::string>* names,
                               std::set<std::string>* listed, std::set<std::string>* scanned, int32_t depth) {
  if (!enter(path, scanned, depth)) return;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return;
  std::vector<std::pair<long, std::string>> passes;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string line = text_trim(raw);
    if (starts_with(line, "#reference")) {
      const std::string ref = text_unquote(line.substr(10));
      // References are walked as they are met, while this preset's own passes wait until the whole
      // file has been read. That is what puts referenced presets first, even when the #reference
      // line stands below the shader lines.
      if (!ref.empty()) shader_scan_preset_params(resolve_against(path, ref), names, listed, scanned, depth + 1);
      continue;
    }
    // A digit must follow the word directly, so a line such as shaders = 3 is not taken for a
    // pass.
    if (!starts_with(line, "shader") || line.size() <= 6 || line[6] < '0' || line[6] > '9') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    size_t end = 6;
    long number = 0;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
      // The guard stops the number growing after nine digits: the largest value it lets through is
      // 99999999, which becomes at most 999999999 and fits a 32-bit long. Further digits are
      // skipped but still consumed.
      if (number < 100000000) number = number * 10 + (line[end] - '0');
      ++end;
    }
    // Only blanks may stand between the number and the equals sign. shader0 = a.slang is a pass; a
    // key that continues after the digits, such as shader0_x, is not.
    if (end > eq || !text_trim(line.substr(end, eq - end)).empty()) continue;
    passes.emplace_back(number, text_unquote(line.substr(eq + 1)));
  }
  // Passes run by number, not by their place in the file, and the numeric compare puts shader2
  // before shader10. Equal numbers keep their file order.
  std::stable_sort(passes.begin(), passes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [number, shader] : passes)
    if (!shader.empty()) shader_scan_slang_params(resolve_against(path, shader), names, listed, scanned, depth + 1);
}

void shader_scan_slang_params(const std::string& path, std::vector<std::string>* names,
                              std::set<std::string>* listed, std::set<std::string>* scanned, int32_t depth) {
  if (!enter(path, scanned, depth)) return;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string line = text_trim(raw);
    if (starts_with(line, "#include")) {
      const std::string inc = text_unquote(line.substr(8));
      // The include is walked on the spot, so its parameters land between those declared above and
      // below the include line, as they would in the joined source.
      if (!inc.empty()) shader_scan_slang_params(resolve_against(path, inc), names, listed, scanned, depth + 1);
      continue;
    }
    if (!starts_with(line, "#pragma parameter")) continue;
    std::string name = text_trim(line.substr(17));
    const size_t cut = name.find_first_of(" \t");
    if (cut != std::string::npos) name.resize(cut);
    // The first declaration fixes a name's place; a repeat in a later pass or include adds
    // nothing.
    if (!name.empty() && listed->insert(name).second) names->push_back(name);
  }
}

std::vector<ShaderParam> shader_params_from_preset(libra_shader_preset_t* preset) {
  std::vector<ShaderParam> list;
  const LibrashaderApi& api = librashader_api();
  if (!api.preset_get_runtime_params) return list;
  libra_preset_param_list_t records{};
  if (libra_error_t e = api.preset_get_runtime_params(preset, &records)) {
    release(e);
    return list;
  }
  // The records belong to the runtime until they are freed below, so names and descriptions are
  // copied into strings here. A null array yields an empty list whatever length says.
  for (uint64_t i = 0; records.parameters && i < records.length; ++i) {
    const libra_preset_param_t& r = records.parameters[i];
    ShaderParam p;
    p.name = r.name ? r.name : "";
    p.description = r.description ? r.description : p.name;
    p.view.minimum = r.minimum;
    p.view.maximum = r.maximum;
    p.view.step = r.step;
    p.view.initial = r.initial;
    p.view.value = r.initial;
    list.push_back(std::move(p));
  }
  if (api.preset_free_runtime_params) release(api.preset_free_runtime_params(records));
  return list;
}

void shader_params_read_back(std::vector<ShaderParam>* list, libra_gl_filter_chain_t* chain,
                             const std::string& path) {
  const LibrashaderApi& api = librashader_api();
  for (ShaderParam& p : *list) {
    // Without this entry no value can be read back, so the entries keep the preset's initial
    // values; the sorting below still takes place.
    if (!api.gl_filter_chain_get_param) break;
    float value = 0.0f;
    if (libra_error_t e = api.gl_filter_chain_get_param(chain, p.name.c_str(), &value)) {
      release(e);
      // A parameter the chain cannot report stays in the list with the value taken from the
      // preset.
      continue;
    }
    // A value the preset sets outside the declared range is clamped as a
    // slider would clamp it: shaders are written for their range, and a
    // stray value can blank the picture.
    const float lo = p.view.minimum, hi = p.view.maximum;
    // A range with maximum not above minimum counts as no range and is left alone. The negated
    // test also catches NaN, which fails both comparisons and then becomes lo. For 0..1, a value
    // of 1.5 becomes 1 and -2 becomes 0.
    if (hi > lo && !(value >= lo && value <= hi)) {
      const float clamped = value > hi ? hi : lo;
      bool set = true;
      if (api.gl_filter_chain_set_param) {
        if (libra_error_t e = api.gl_filter_chain_set_param(chain, p.name.c_str(), clamped)) {
          release(e);
          set = false;
        }
      }
      // When the runtime refuses the clamped value, the value read stays on record, so the list
      // keeps agreeing with the chain.
      if (set) {
        std::fprintf(stderr, "[SHADER] %s: parameter %s = %g is outside %g..%g; using %g\n", path.c_str(),
                     p.name.c_str(), double(value), double(lo), double(hi), double(clamped));
        value = clamped;
      }
    }
    p.view.initial = value;
    p.view.value = value;
  }
  std::vector<std::string> names;
  std::set<std::string> listed, scanned;
  shader_scan_preset_params(path, &names, &listed, &scanned, 0);
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < names.size(); ++i) position.emplace(names[i], i);
  // Names the walk found come first, in walk order; the others follow in byte order. The walk can
  // miss names, for instance when a file cannot be opened, and those parameters must still be
  // listed. Equal names compare as equal, which keeps the ordering valid for the sort.
  std::stable_sort(list->begin(), list->end(), [&](const ShaderParam& a, const ShaderParam& b) {
    const auto pa = position.find(a.name), pb = position.find(b.name);
    const bool fa = pa != position.end(), fb = pb != position.end();
    if (fa && fb && pa->second != pb->second) return pa->second < pb->second;
    if (fa != fb) return fa;
    return unsigned_less(a.name, b.name);
  });
}

void shader_params_install(std::vector<ShaderParam>&& list) {
  g_params = std::move(list);
  // The views can be pointed only now: the list was sorted after it was built, and from here on
  // its entries no longer move.
  point_views(&g_params);
}

void shader_params_clear() { g_params.clear(); }

int32_t shader_param_count() { return int32_t(g_params.size()); }

const ShaderParamView* shader_param_at(int32_t index) {
  if (index < 0 || size_t(index) >= g_params.size()) return nullptr;
  return &g_params[size_t(index)].view;
}

int32_t shader_param_find(const char* name) {
  if (!name) return -1;
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < g_params.size(); ++i)
    if (g_params[i].name.size() == n && std::memcmp(g_params[i].name.data(), name, n) == 0) return int32_t(i);
  return -1;
}

bool shader_param_set(int32_t index, float value) {
  libra_gl_filter_chain_t* chain = shader_chain_handle_for_params();
  if (!chain || index < 0 || size_t(index) >= g_params.size()) return false;
  ShaderParam& p = g_params[size_t(index)];
  // The clamped value is what the runtime receives and what is recorded: 1.5 in a range of 0..1 is
  // stored as 1. The step is not applied, so values between steps pass.
  if (p.view.maximum > p.view.minimum) value = std::clamp(value, p.view.minimum, p.view.maximum);
  const LibrashaderApi& api = librashader_api();
  if (api.gl_filter_chain_set_param) {
    if (libra_error_t e = api.gl_filter_chain_set_param(chain, p.name.c_str(), value)) {
      release(e);
      return false;
    }
  }
  // Reached only when the runtime did not refuse, so the recorded value does not run ahead of the
  // chain.
  p.view.value = value;
  return true;
}

void shader_param_set_saved(int32_t index, float value, std::map<std::string, float>* overrides) {
  if (!shader_param_at(index) || !shader_param_set(index, value) || !overrides) return;
  const ShaderParam& p = g_params[size_t(index)];
  // The comparison uses the value after clamping. With a range of 0..1 and an initial of 1,
  // setting 1.5 stores 1, equals the initial and removes the entry, so overrides holds only real
  // departures from the preset.
  if (p.view.value == p.view.initial)
    overrides->erase(p.name);
  else
    (*overrides)[p.name] = p.view.value;
}
