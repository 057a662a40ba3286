#include "shaders/program_cache.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <type_traits>
#include <vector>

#include "common/hash.h"
#include "platform/file_atomic.h"

namespace fs = std::filesystem;

// Our callbacks must be exactly what the driver calls.
static_assert(std::is_same_v<EGLsizeiANDROID, long>, "blob cache sizes are pointer-sized signed integers");
static_assert(std::is_same_v<decltype(&program_cache_set), EGLSetBlobFuncANDROID>);
static_assert(std::is_same_v<decltype(&program_cache_get), EGLGetBlobFuncANDROID>);

namespace {

struct ProgramCache {
  std::string cache_dir;  // with a trailing '/'; empty until opened
  uint64_t total_bytes = 0;
  bool installed = false;
  std::atomic<uint32_t> temp_counter{0};
  std::mutex cache_mutex;
  uint64_t trim_high = kProgramCacheTrimHigh;
  uint64_t trim_low = kProgramCacheTrimLow;
};

ProgramCache g_cache;

constexpr size_t kHeaderBytes = 8;

void put_le64(uint8_t out[8], uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint64_t get_le64(const uint8_t in[8]) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

bool sizes_acceptable(long key_size, long value_size) {
  return key_size > 0 && key_size <= kProgramCacheMaxKey && value_size >= 0 &&
         value_size <= kProgramCacheMaxValue;
}

// Reads exactly n bytes; false on a short read or an error.
bool read_exact(int fd, void* out, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(out);
  while (n) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

bool write_exact(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= size_t(put);
  }
  return true;
}

// Compares the next key_size bytes of the file with the key, in chunks.
bool key_matches(int fd, const uint8_t* key, size_t key_size) {
  uint8_t chunk[4096];
  size_t done = 0;
  while (done < key_size) {
    size_t n = std::min(sizeof chunk, key_size - done);
    if (!read_exact(fd, chunk, n)) return false;
    if (std::memcmp(chunk, key + done, n) != 0) return false;
    done += n;
  }
  return true;
}

bool has_blob_extension(const fs::path& p) { return p.extension() == ".blob"; }

// Deletes the oldest ".blob" files until the count is at or below the low
// mark. Caller holds cache_mutex.
void trim_locked() {
  struct Entry {
    fs::file_time_type time;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(g_cache.cache_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (!has_blob_extension(p)) continue;
    std::error_code tec;
    fs::file_time_type t = fs::last_write_time(p, tec);
    if (tec) continue;
    entries.push_back({t, p});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.path < b.path;
  });
  for (const Entry& e : entries) {
    if (g_cache.total_bytes <= g_cache.trim_low) break;
    std::error_code sec, rec;
    uintmax_t size = fs::file_size(e.path, sec);
    if (sec) continue;
    if (!fs::remove(e.path, rec) || rec) continue;
    g_cache.total_bytes -= std::min<uint64_t>(size, g_cache.total_bytes);
  }
}

void set_impl(const uint8_t* key, long key_size, const uint8_t* value, long value_size) {
  const std::string& dir = g_cache.cache_dir;
  if (dir.empty()) return;
  const std::string blob = dir + program_cache_blob_name(key, key_size);
  const uint32_t n = g_cache.temp_counter.fetch_add(1, std::memory_order_relaxed);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp%ld-%u", long(::getpid()), unsigned(n));
  const std::string temp = blob + suffix;

  // The temporary file is private to this call: no lock while writing.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  uint8_t header[kHeaderBytes];
  put_le64(header, uint64_t(key_size));
  bool ok = write_exact(fd, header, sizeof header) && write_exact(fd, key, size_t(key_size)) &&
            write_exact(fd, value, size_t(value_size));
  // Flushed before the rename so a crash never leaves a torn blob under the
  // final name (the format has no checksum of its own).
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return;
  }

  std::lock_guard<std::mutex> lock(g_cache.cache_mutex);
  uint64_t old_size = 0;
  struct stat st;
  if (::stat(blob.c_str(), &st) == 0 && S_ISREG(st.st_mode)) old_size = uint64_t(st.st_size);
  // Rename replaces the old file in one step, so a concurrent get sees the
  // old entry or the new one, never a gap.
  if (!file_replace(temp.c_str(), blob.c_str())) {
    ::unlink(temp.c_str());
    return;
  }
  const uint64_t added = uint64_t(key_size) + uint64_t(value_size) + kHeaderBytes;
  g_cache.total_bytes = g_cache.total_bytes + added - std::min(old_size, g_cache.total_bytes);
  if (g_cache.total_bytes > g_cache.trim_high) trim_locked();
}

long get_impl(const uint8_t* key, long key_size, uint8_t* value, long value_size) {
  const std::string& dir = g_cache.cache_dir;
  if (dir.empty()) return 0;
  const std::string blob = dir + program_cache_blob_name(key, key_size);
  int fd = ::open(blob.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  long answer = 0;
  struct stat st;
  uint8_t header[kHeaderBytes];
  do {
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) break;
    if (!read_exact(fd, header, sizeof header)) break;
    // A different key under the same name (a hash collision or a foreign
    // file) is a miss.
    if (get_le64(header) != uint64_t(key_size)) break;
    if (!key_matches(fd, key, size_t(key_size))) break;
    const uint64_t file_len = uint64_t(st.st_size);
    const uint64_t head = uint64_t(key_size) + kHeaderBytes;
    if (file_len < head) break;
    const uint64_t value_len = file_len - head;
    if (value_len > uint64_t(kProgramCacheMaxValue)) break;  // oversized: never handed out
    if (value && value_size >= 0 && uint64_t(value_size) >= value_len) {
      if (!read_exact(fd, value, size_t(value_len))) break;
      // Refresh the age so trimming drops the least recently used first.
      ::futimens(fd, nullptr);
    }
    answer = long(value_len);
  } while (false);
  ::close(fd);
  return answer;
}

// libEGL is already loaded when a GL context exists through EGL; we only
// borrow it and never add a link dependency.
void* egl_library() {
  void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen("libEGL.so.1", RTLD_NOW);
  return lib;
}

// Whole-token search in a space-separated extension list.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[n] == 0 || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::string program_cache_blob_name(const void* key, long key_size) {
  uint64_t h = key_size > 0 ? fnv1a64(key, size_t(key_size), kFnvStateBasis) : kFnvStateBasis;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.blob", static_cast<unsigned long long>(h));
  return name;
}

std::string program_cache_file_name(const void* key, long key_size) {
  if (g_cache.cache_dir.empty()) return {};
  return g_cache.cache_dir + program_cache_blob_name(key, key_size);
}

void program_cache_set(const void* key, long key_size, const void* value, long value_size) {
  if (!key || !sizes_acceptable(key_size, value_size)) return;
  if (value_size > 0 && !value) return;
  // Called from the driver's C code: nothing may escape.
  try {
    set_impl(static_cast<const uint8_t*>(key), key_size, static_cast<const uint8_t*>(value), value_size);
  } catch (...) {
  }
}

long program_cache_get(const void* key, long key_size, void* value, long value_size) {
  if (!key || key_size <= 0 || key_size > kProgramCacheMaxKey) return 0;
  try {
    return get_impl(static_cast<const uint8_t*>(key), key_size, static_cast<uint8_t*>(value), value_size);
  } catch (...) {
    return 0;
  }
}

int program_cache_open(const char* folder) {
  if (!folder || !*folder) return 0;
  try {
    fs::path dir = fs::u8path(folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return 0;

    uint64_t total = 0;
    const auto now = fs::file_time_type::clock::now();
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      std::error_code fec;
      if (has_blob_extension(p)) {
        if (!it->is_regular_file(fec)) continue;
        uintmax_t size = it->file_size(fec);
        if (!fec) total += size;
      } else if (p.filename().string().find(".blob.tmp") != std::string::npos) {
        if (!it->is_regular_file(fec)) continue;
        fs::file_time_type t = it->last_write_time(fec);
        if (fec) continue;
        if (now - t > std::chrono::seconds(kProgramCacheStaleTempSeconds)) fs::remove(p, fec);
      }
    }

    std::string text = folder;
    if (text.back() != '/') text += '/';
    std::lock_guard<std::mutex> lock(g_cache.cache_mutex);
    g_cache.cache_dir = text;
    g_cache.total_bytes = total;
    return 1;
  } catch (...) {
    return 0;
  }
}

namespace {

// The driver's blob cache through EGL; false when this context has none.
bool install_blob_cache(const char* folder) {
  void* lib = egl_library();
  if (!lib) return false;
  auto gpa = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib, "eglGetProcAddress"));
  auto get_display = reinterpret_cast<PFNEGLGETCURRENTDISPLAYPROC>(dlsym(lib, "eglGetCurrentDisplay"));
  if (!gpa || !get_display) return false;
  EGLDisplay display = get_display();
  if (display == EGL_NO_DISPLAY) return false;
  // A dispatching libEGL answers eglGetProcAddress for any name, so the
  // display's extension list is what says whether the driver has it.
  auto query_string = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(lib, "eglQueryString"));
  auto get_error = reinterpret_cast<PFNEGLGETERRORPROC>(dlsym(lib, "eglGetError"));
  if (!query_string || !get_error) return false;
  if (!has_extension(query_string(display, EGL_EXTENSIONS), "EGL_ANDROID_blob_cache")) return false;
  auto set_funcs = reinterpret_cast<PFNEGLSETBLOBCACHEFUNCSANDROIDPROC>(gpa("eglSetBlobCacheFuncsANDROID"));
  if (!set_funcs) return false;
  if (!program_cache_open(folder)) return false;
  get_error();  // clear a stale error so the check below is about this call
  set_funcs(display, program_cache_set, program_cache_get);
  return get_error() == EGL_SUCCESS;
}

}  // namespace

bool program_cache_init(const char* folder) {
  if (g_cache.installed) return true;
  if (!folder || !*folder) return false;
  const char* way = nullptr;
  if (install_blob_cache(folder))
    way = "the driver's blob cache";
  else if (program_cache_binary_init(folder))
    way = "GL program binaries";
  if (!way) {
    std::fprintf(stderr, "[GL] program cache: off (no EGL blob cache and no GL program binary format)\n");
    return false;
  }
  g_cache.installed = true;
  std::fprintf(stderr, "[GL] program cache: %s (%.1f MB), through %s\n", folder,
               double(g_cache.total_bytes) / 1048576.0, way);
  return true;
}

bool program_cache_installed() { return g_cache.installed; }

uint64_t program_cache_total_bytes() {
  std::lock_guard<std::mutex> lock(g_cache.cache_mutex);
  return g_cache.total_bytes;
}

const std::string& program_cache_dir() { return g_cache.cache_dir; }

void program_cache_set_trim_limits(uint64_t high, uint64_t low) {
  std::lock_guard<std::mutex> lock(g_cache.cache_mutex);
  g_cache.trim_high = high ? high : kProgramCacheTrimHigh;
  g_cache.trim_low = high ? std::min(low, high) : kProgramCacheTrimLow;
}

void program_cache_reset_for_tests() {
  std::lock_guard<std::mutex> lock(g_cache.cache_mutex);
  g_cache.cache_dir.clear();
  g_cache.total_bytes = 0;
  g_cache.trim_high = kProgramCacheTrimHigh;
  g_cache.trim_low = kProgramCacheTrimLow;
}
