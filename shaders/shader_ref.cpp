// Preset references: paths, keys and display texts.
#include "shaders/shader_ref.h"

#include <chrono>
#include <filesystem>
#include <system_error>

std::string path_to_generic_utf8(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

int64_t file_mtime(const std::string& path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(std::filesystem::path(path), ec);
  if (ec) return 0;
  return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

bool shader_ref_is_saved(const std::string& ref) { return ref.rfind(kSavedPrefix, 0) == 0; }

bool shader_saved_name_valid(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

bool shader_ref_refused(const std::string& ref) {
  return shader_ref_is_saved(ref) && !shader_saved_name_valid(ref.substr(6));
}

std::string shader_ref_path(const std::string& ref, const std::string& shader_folder,
                            const std::string& user_dir) {
  if (shader_ref_is_saved(ref)) {
    if (shader_ref_refused(ref)) return "";
    return path_to_generic_utf8((std::filesystem::path(user_dir) / ref.substr(6)).string());
  }
  if (ref.empty()) return "";
  const std::string generic = path_to_generic_utf8(ref);
  if (generic[0] == '/') return generic;
  if (shader_folder.empty()) return generic;
  return path_to_generic_utf8((std::filesystem::path(shader_folder) / generic).string());
}

std::string shader_ref_from_path_in(const std::string& path, const std::string& shader_folder) {
  const std::string prefix = path_to_generic_utf8(shader_folder) + "/";
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

std::string shader_ref_display_name(const std::string& ref, const std::string& built_origin) {
  if (ref.empty()) return "Off";
  if (ref == kBuiltPresetRef) {
    if (!built_origin.empty() && built_origin != kBuiltPresetRef)
      return shader_ref_display_name(built_origin, "") + ", edited (not saved)";
    return "Built in the menu (not saved)";
  }
  if (!shader_ref_is_saved(ref)) return ref;
  std::string name = ref.substr(6);
  if (name.size() > 7 && name.compare(name.size() - 7, 7, ".slangp") == 0) name.resize(name.size() - 7);
  return "Saved: " + name;
}
