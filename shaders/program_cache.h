// GL program cache: compiled GL programs kept on disk between runs.
//
// The EGL driver's blob-cache extension (EGL_ANDROID_blob_cache) hands us
// opaque (key, value) pairs through a "set" callback and asks for them again
// through a "get" callback. We keep one file per key in the state folder's
// "shader_cache": the name is the 64-bit FNV-1a hash of the key (state basis)
// as 16 lower-case hex digits plus ".blob"; the content is the key length
// (8 bytes, little-endian), the key, then the value. Keys and values are
// outside input: keys only ever become a hash, never a path, and both are
// bounded in size before anything is written or read.
//
// The driver may call the callbacks on threads of its own. A set writes its
// temporary file ("<blob>.tmp<pid>-<n>") without a lock, then holds one mutex
// while it renames the file into place, updates the byte count and trims the
// folder (oldest last-write time first) once it is above 256 MiB, down to
// 192 MiB. A get takes no lock: the rename makes a replace atomic for it, and
// a successful read refreshes the file's time so trimming drops the least
// recently used programs. The game process and the probe child share the
// folder; the process id in temporary names keeps their writers apart.
//
// Where the driver takes no such callbacks (a GLX context has no EGL display)
// the same set and get fill the same files from program_cache_binary.cpp:
// the key names a program by its content, the value is the GL program-binary
// format (4 bytes, little-endian) followed by the binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Size bounds for what the driver hands us. Real keys are short digests and
// real program binaries a few hundred KiB; anything past these is dropped on
// set and treated as a miss on get.
constexpr int64_t kProgramCacheMaxKey = 64 * 1024;
constexpr int64_t kProgramCacheMaxValue = 64 * 1024 * 1024;
// Trim above this many bytes of ".blob" files, down to the low mark.
constexpr uint64_t kProgramCacheTrimHigh = 268435456ull;  // 256 MiB
constexpr uint64_t kProgramCacheTrimLow = 201326592ull;   // 192 MiB
// Leftover temporary files older than this (a writer that crashed) are
// removed when the cache is opened.
constexpr int64_t kProgramCacheStaleTempSeconds = 3600;

// Installs the cache on a folder (UTF-8) for the current GL context, one of
// two ways, and logs which:
// - the driver's blob cache: with a current EGL display that lists
//   EGL_ANDROID_blob_cache (libEGL found at run time, no link dependency),
//   the callbacks go to eglSetBlobCacheFuncsANDROID;
// - GL program binaries: otherwise (a GLX context, or EGL without the
//   extension), when the context offers at least one program binary format,
//   the preset runtime's programs go through program_cache_gl_proc.
// True when installed, also on later calls; false when neither way works or
// the folder is unusable (nothing is created then). Call right after making
// the GL context current; main thread only.
bool program_cache_init(const char* folder);

// The program-binary way (program_cache_binary.cpp). Init opens the folder
// and arms the wrappers; false without a current context, without a binary
// format or without a usable folder.
bool program_cache_binary_init(const char* folder);
bool program_cache_binary_active();
// The wrapper our GL loader hands out in place of a GL function: the shader
// and program calls a link goes through (source, compile, status and log,
// attach, detach, delete, link). Null for any other name, or when the
// program-binary way is not active.
const void* program_cache_gl_proc(const char* name);
// Programs linked through the wrappers since start: served from a kept
// binary, or compiled (and kept).
struct ProgramCacheBinaryCounts {
  uint32_t loaded = 0;
  uint32_t compiled = 0;
};
ProgramCacheBinaryCounts program_cache_binary_counts();
void program_cache_binary_reset_for_tests();

// Opens the folder without touching EGL: creates it and its parents when
// missing, removes stale temporary files and counts the ".blob" bytes. The
// callbacks work once this succeeded. Used by program_cache_init and by
// tests. 1 on success, 0 when the folder is unusable.
int program_cache_open(const char* folder);

// The driver's callbacks (signatures of EGLSetBlobFuncANDROID and
// EGLGetBlobFuncANDROID; sizes are signed pointer-sized integers).
void program_cache_set(const void* key, long key_size, const void* value, long value_size);
// Answers the value's length (0 on a miss); copies it only when the buffer is
// present and large enough.
long program_cache_get(const void* key, long key_size, void* value, long value_size);

// The blob file's name for a key ("%016llx.blob") and its full path in the
// cache folder (empty before the folder is opened).
std::string program_cache_blob_name(const void* key, long key_size);
std::string program_cache_file_name(const void* key, long key_size);

// Observers and test hooks.
bool program_cache_installed();
uint64_t program_cache_total_bytes();
const std::string& program_cache_dir();
// Trim marks (high, low); tests inject small ones. Zero restores the defaults.
void program_cache_set_trim_limits(uint64_t high, uint64_t low);
// Forgets the folder and the count (not the driver install); tests only.
void program_cache_reset_for_tests();
