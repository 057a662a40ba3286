// Preset references: the short texts that name a preset everywhere (the
// preferences, the lists, the scripts). Three forms, told apart in order:
//   ""                 shaders off;
//   "saved:<name>"     the file <name> in the user preset folder;
//   anything else      a path: absolute when it starts with "/", else
//                      relative to the shader folder.
// Paths built here are UTF-8 in generic form, "/" the only separator.
//
// These are the pure parts; which folders apply is the frontend's
// (frontend/frontend_shaders.h).
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kSavedPrefix = "saved:";
// The builder's working file in the user preset folder.
constexpr const char* kBuiltPresetRef = "saved:.builder.slangp";

// Every "\" becomes "/".
std::string path_to_generic_utf8(const std::string& path);
// Last write time in nanoseconds of the standard library's file clock; 0
// when it cannot be read (a missing file included).
int64_t file_mtime(const std::string& path);

bool shader_ref_is_saved(const std::string& ref);
// The one check of a user preset name: a plain file name, never empty, no
// "/" or "\", not "." or "..". A "saved:" reference whose rest fails it
// names nothing: it is never loaded, written or deleted.
bool shader_saved_name_valid(const std::string& name);
// A "saved:" reference with a name that fails the check.
bool shader_ref_refused(const std::string& ref);

// The file of a reference, given the shader folder and the user preset
// folder; "" for the empty reference and for a refused one.
std::string shader_ref_path(const std::string& ref, const std::string& shader_folder,
                            const std::string& user_dir);
// Back from a path: relative to the shader folder when inside it, else the
// path itself.
std::string shader_ref_from_path_in(const std::string& path, const std::string& shader_folder);
// The text shown for a reference; built_origin is the preset the builder's
// working file came from.
std::string shader_ref_display_name(const std::string& ref, const std::string& built_origin);
