/*
 * Opens a path, checks the opened descriptor and hands back a stdio stream, or null with the cause
 * in errno. file_read_all builds on file_open_read and drains the stream into a growing heap
 * buffer. file_read_failure turns the errno left behind back into words, so errno has to survive
 * the cleanup on each failing path.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

// Sets errno after printing, since fprintf may change it.
FILE* refuse(const char* what, const char* path, const char* reason, int err) {
  std::fprintf(stderr, "cannot open %s %s: %s\n", what, path, reason);
  errno = err;
  return nullptr;
}

}  // namespace

const char* file_read_failure(int err) {
  switch (err) {
    case EISDIR: return "a directory, not a file";
    case EINVAL: return "not a regular file";
    case EFBIG: return "too large";
    default: return std::strerror(err);
  }
}

FILE* file_open_read(const char* path, size_t max_bytes, const char* what, unsigned flags) {
  if (!what) what = "file";
  if (!path || !*path) {
    if (flags & kFileReadQuietMissing) {
      errno = ENOENT;
      return nullptr;
    }
    return refuse(what, "(no path)", std::strerror(ENOENT), ENOENT);
  }
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT && (flags & kFileReadQuietMissing)) return nullptr;
    return refuse(what, path, std::strerror(err), err);
  }
  struct stat st;
  // Asking the descriptor rather than the path ties the checks to the very file that will be read,
  // even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    close(fd);
    return refuse(what, path, std::strerror(err), err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return refuse(what, path, kind_of(st.st_mode), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    close(fd);
    char reason[64];
    std::snprintf(reason, sizeof reason, "larger than %zu bytes", max_bytes);
    return refuse(what, path, reason, EFBIG);
  }
  // A regular file never blocks; plain blocking reads from here on.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
  FILE* fp = fdopen(fd, "rb");
  if (!fp) {
    int err = errno;
    close(fd);
    return refuse(what, path, std::strerror(err), err);
  }
  return fp;
}

int file_read_all(const char* path, unsigned char** out, size_t* out_len, size_t max_bytes, const char* what) {
  if (!path || !out || !out_len) {
    errno = EINVAL;
    return 0;
  }
  *out = nullptr;
  *out_len = 0;
  FILE* fp = file_open_read(path, max_bytes, what, kFileReadQuietMissing);
  if (!fp) return 0;
  // The size was checked on open; the file may still grow, so the read
  // stops one byte past the cap and refuses.
  size_t cap = 4096, len = 0;
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(cap));
  if (!buf) {
    std::fclose(fp);
    errno = ENOMEM;
    return 0;
  }
  for (;;) {
    // With max_bytes 4096, a full 4096-byte buffer still doubles to 8192, so a file of exactly
    // 4096 bytes passes once the next read returns 0.
    if (len == cap) {
      if (cap > max_bytes) break;
      size_t ncap = cap * 2;
      // A failed realloc leaves buf allocated, hence the separate pointer.
      unsigned char* nb = static_cast<unsigned char*>(std::realloc(buf, ncap));
      if (!nb) {
        std::free(buf);
        std::fclose(fp);
        errno = ENOMEM;
        return 0;
      }
      buf = nb;
      cap = ncap;
    }
    size_t got = std::fread(buf + len, 1, cap - len, fp);
    len += got;
    if (got == 0) break;
  }
  // A read of 0 means end of file or an error; only the stream can tell, so ask before closing it.
  int err = std::ferror(fp);
  std::fclose(fp);
  if (err || len > max_bytes) {
    std::free(buf);
    errno = err ? EIO : EFBIG;
    return 0;
  }
  *out = buf;
  *out_len = len;
  // An empty file also succeeds, with a non-null buffer and length 0.
  return 1;
}
