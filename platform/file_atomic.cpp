#include "platform/file_atomic.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

long g_fail_after = -1;
std::atomic<unsigned> g_temp_serial{0};

// Targets whose folder was already swept for their leftovers: leftovers come
// from processes gone before this one wrote there, so once per target is
// enough, and a writer retried every frame (a battery save that keeps
// failing) does not list its folder every frame.
std::mutex g_swept_mutex;
std::set<std::string> g_swept;

bool first_write_of(const char* path) {
  std::lock_guard<std::mutex> lock(g_swept_mutex);
  return g_swept.insert(path).second;
}

// Files marked kept. A mark holds two things while they last: the path
// (`path_held`), refused while it names anything at all, since whatever the
// user put there is a file this run never read; and the file itself (`fd`,
// O_PATH), refused under any name while it has one, and which no other file
// can take the device and inode of while it is held open. The path is let
// go once it names nothing, the file once it has no name left (its
// descriptor is closed, so its space is freed), and the mark with the last
// of them.
struct KeptFile {
  std::string path;
  int fd;  // -1 when it could not be looked at, or once it has no name left
  dev_t dev;
  ino_t ino;
  bool path_held;
  bool told;  // a write was refused and said so
};
std::mutex g_kept_mutex;
std::vector<KeptFile> g_kept;

bool names_nothing(int err) { return err == ENOENT || err == ENOTDIR; }

// Lets go of what no longer holds. Call with the lock held.
void settle_marks() {
  for (auto it = g_kept.begin(); it != g_kept.end();) {
    KeptFile& k = *it;
    struct stat st;
    if (k.path_held && stat(k.path.c_str(), &st) != 0 && names_nothing(errno)) k.path_held = false;
    if (k.fd >= 0 && (fstat(k.fd, &st) != 0 || st.st_nlink == 0)) {
      close(k.fd);
      k.fd = -1;
    }
    if (!k.path_held && k.fd < 0) {
      it = g_kept.erase(it);
    } else {
      ++it;
    }
  }
}

// The mark that refuses a write to `name`, or null. Call with the lock held,
// after settle_marks.
KeptFile* kept_entry(const char* name, const struct stat* st, bool has_id) {
  for (KeptFile& k : g_kept) {
    if (k.fd >= 0 && has_id && k.dev == st->st_dev && k.ino == st->st_ino) return &k;
    if (k.path_held && k.path == name) return &k;
  }
  return nullptr;
}

// Marks `path`; false when nothing is there to keep (it went) or it is
// already marked.
bool keep(const char* path) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  const int err = errno;
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  if (fd < 0 && names_nothing(err)) return false;
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  settle_marks();
  if (kept_entry(path, &st, fd >= 0)) {
    if (fd >= 0) close(fd);
    return false;
  }
  g_kept.push_back(KeptFile{path, fd, fd >= 0 ? st.st_dev : 0, fd >= 0 ? st.st_ino : 0, true, false});
  return true;
}

// The kept mark refusing `name`: 0 when none, else kAtomicFileKept the first
// time that mark refuses, then kAtomicFileKeptAgain.
int kept_refusal(const char* name) {
  struct stat st;
  const bool has_id = stat(name, &st) == 0;
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  settle_marks();
  KeptFile* k = kept_entry(name, &st, has_id);
  if (!k) return 0;
  const bool first = !k->told;
  k->told = true;
  return first ? kAtomicFileKept : kAtomicFileKeptAgain;
}

// What the last failed save on this thread was: its line's text and
// whether the writer printed a line of its own.
struct Failure {
  char text[2400];
  int err;
  bool told;
};
thread_local Failure t_failure;

void note_failure(const char* path, const char* target, int err, bool told, const char* why = nullptr) {
  if (!why) why = atomic_file_error_text(err);
  if (target && *target && std::strcmp(target, path) != 0) {
    std::snprintf(t_failure.text, sizeof t_failure.text, "%s (-> %s): %s", path, target, why);
  } else {
    std::snprintf(t_failure.text, sizeof t_failure.text, "%s: %s", path, why);
  }
  t_failure.err = err;
  t_failure.told = told;
}

// What the link at `path` says, read against the link's own folder: named
// in a failure line when the system refused to follow it.
void link_text(const char* path, char* out, size_t size) {
  out[0] = 0;
  char link[1024];
  const ssize_t n = readlink(path, link, sizeof link - 1);
  if (n <= 0) return;
  link[n] = 0;
  const char* slash = std::strrchr(path, '/');
  if (link[0] == '/' || !slash) {
    std::snprintf(out, size, "%s", link);
  } else {
    std::snprintf(out, size, "%.*s%s", int(slash + 1 - path), path, link);
  }
}

// The file a write to `path` lands in. A path that is not a link is its own
// target. A link is followed by the system itself, with its own rules (a
// loop gives ELOOP; a link another user planted in a sticky world-writable
// folder gives EACCES while fs.protected_symlinks is on), and the file it
// reached is named by the system (/proc/self/fd): a name with no link left
// in it, in the folder the temporary must go to. A chain that ends at
// nothing is followed by making its end through the link, by the same
// rules, when that folder exists; the empty file is removed again at once,
// so a save that fails or is killed leaves the link dangling as it was, and
// the rename makes the file. 0 with errno set on failure.
int resolve_target(const char* path, char* out, size_t size) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
    std::snprintf(out, size, "%s", path);
    return 1;
  }
  int fd = open(path, O_PATH | O_CLOEXEC);
  bool made = false;
  if (fd < 0 && errno == ENOENT) {
    // Non-blocking: a FIFO put there meanwhile fails (ENXIO) rather than waits.
    fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    made = fd >= 0;
  }
  if (fd < 0) return 0;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(proc, out, size - 1);
  int err = n < 0 ? errno : (size_t(n) >= size - 1 ? ENAMETOOLONG : 0);
  struct stat held, named;
  if (!err) {
    out[n] = 0;
    // The name must still be that file's (it was not renamed or removed meanwhile).
    if (fstat(fd, &held) != 0 || lstat(out, &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
      err = ESTALE;
    else if (made && S_ISREG(held.st_mode) && held.st_size == 0)
      unlink(out);  // not if another writer's file got there first
  }
  close(fd);
  if (err) {
    out[0] = 0;
    errno = err;
    return 0;
  }
  return 1;
}

// Appends `name` to a ", "-joined list in out (size bytes), ending it with
// "..." once the next name no longer fits.
void list_append(char* out, size_t size, const char* name) {
  if (!out || size == 0) return;
  size_t used = std::strlen(out);
  if (used >= 3 && std::strcmp(out + used - 3, "...") == 0) return;
  const char* sep = used ? ", " : "";
  const size_t need = std::strlen(sep) + std::strlen(name);
  // Room is left for a closing ", ..." after every name.
  if (used + need + 6 <= size) {
    std::snprintf(out + used, size - used, "%s%s", sep, name);
  } else if (used + 6 <= size) {
    std::snprintf(out + used, size - used, "%s...", sep);
  }
}

// Digits ending just before `end` (which points at a '.'), preceded by a
// '.': returns where they start, or null.
const char* digits_before(const char* name, const char* end) {
  const char* p = end;
  while (p > name && p[-1] >= '0' && p[-1] <= '9') --p;
  return (p != end && p - 1 > name && p[-1] == '.') ? p : nullptr;
}

// "<name>.<pid>.<n>.tmp": the pid of the writer, or 0 when the name is not
// one of ours; `target_length` gets the length of <name>.
long temp_owner(const char* name, size_t* target_length) {
  size_t n = std::strlen(name);
  if (n < 9 || std::strcmp(name + n - 4, ".tmp") != 0) return 0;
  const char* serial = digits_before(name, name + n - 4);
  if (!serial) return 0;
  const char* pid = digits_before(name, serial - 1);
  if (!pid) return 0;
  long v = std::strtol(pid, nullptr, 10);
  if (v <= 0) return 0;
  *target_length = size_t(pid - 1 - name);
  return v;
}

// Removes the temporaries in `folder` whose target name passes `wanted` and
// whose writer is gone; never our own, never a live process's, never
// anything but a regular file.
template <typename Wanted>
int sweep_folder(const char* folder, Wanted wanted, char* removed_names = nullptr, size_t removed_size = 0) {
  DIR* d = opendir(folder);
  if (!d) return 0;
  int removed = 0;
  long self = static_cast<long>(getpid());
  while (struct dirent* e = readdir(d)) {
    size_t target_length = 0;
    long pid = temp_owner(e->d_name, &target_length);
    if (pid == 0 || pid == self || !wanted(e->d_name, target_length)) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    char path[2048];
    if (std::snprintf(path, sizeof path, "%s/%s", folder, e->d_name) >= static_cast<int>(sizeof path)) continue;
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path) == 0) {
      ++removed;
      list_append(removed_names, removed_size, e->d_name);
    }
  }
  closedir(d);
  return removed;
}

void sync_parent_folder(const char* path) {
  char dir[1024];
  size_t n = std::strlen(path);
  if (n >= sizeof dir) return;
  std::memcpy(dir, path, n + 1);
  char* slash = std::strrchr(dir, '/');
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == dir) {
    dir[1] = 0;
  } else {
    *slash = 0;
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

void atomic_file_test_fail_after(long bytes) { g_fail_after = bytes; }

const char* atomic_file_error_text(int err) {
  if (err == kAtomicFileKept || err == kAtomicFileKeptAgain) return "it could not be read, so it is kept as it is";
  return std::strerror(err);
}

int atomic_file_error_told(int err) {
  return err == kAtomicFileKept || err == kAtomicFileKeptAgain || (err != 0 && t_failure.told && t_failure.err == err);
}

const char* atomic_file_failure() { return t_failure.text; }

namespace {

// Ends a failed open: the line's text noted, and printed as "cannot write
// <text>" unless quiet.
int open_failed(AtomicFile* f, const char* path, const char* shown_target, int err, bool quiet,
                const char* why = nullptr) {
  note_failure(path, shown_target, err, !quiet, why);
  if (!quiet) std::fprintf(stderr, "cannot write %s\n", t_failure.text);
  f->target[0] = 0;
  f->temp[0] = 0;
  errno = err;
  return 0;
}

}  // namespace

int atomic_file_open(AtomicFile* f, const char* path, unsigned flags) {
  if (!f) return 0;
  std::memset(f, 0, sizeof *f);
  t_failure.told = false;
  const bool quiet = (flags & kAtomicFileQuiet) != 0;
  if (!path || !*path) return open_failed(f, "(no path)", nullptr, ENOENT, true);
  if (std::strlen(path) >= sizeof f->path) return open_failed(f, path, nullptr, ENAMETOOLONG, quiet);
  std::memcpy(f->path, path, std::strlen(path) + 1);
  // A kept file is refused before anything else, its link not even
  // followed, so that a folder, FIFO or link loop its reader kept is told
  // once a run like any kept file, not at every save.
  int kept = kept_refusal(path);
  if (!kept) {
    // Through a link, the file it leads to is the one replaced: the link is
    // the user's way of keeping the file elsewhere.
    if (!resolve_target(path, f->target, sizeof f->target)) {
      const int err = errno;
      char shown[2100];
      link_text(path, shown, sizeof shown);
      return open_failed(f, path, shown, err, quiet);
    }
    if (std::strcmp(f->target, path) != 0) kept = kept_refusal(f->target);
  }
  const char* target = f->target;
  if (kept) {
    note_failure(path, target, kept, false);
    if (!quiet && kept == kAtomicFileKept) std::fprintf(stderr, "not writing %s\n", t_failure.text);
    f->target[0] = 0;
    errno = kept;
    return 0;
  }
  // Whatever stands at the target is replaced by the rename: only a regular
  // file may be.
  struct stat st;
  if (lstat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    return open_failed(f, path, target, dir ? EISDIR : EINVAL, quiet,
                       dir ? "a directory, not a file" : "not a regular file");
  }
  // A write killed midway leaves its temporary here, possibly outside any
  // folder the start-up sweep looks at.
  if (first_write_of(target)) atomic_file_sweep_target(target);
  std::snprintf(f->temp, sizeof f->temp, "%s.%ld.%u.tmp", target, static_cast<long>(getpid()),
                g_temp_serial.fetch_add(1, std::memory_order_relaxed));
  // O_EXCL: never write through something already at the temporary name.
  int fd = open(f->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return open_failed(f, path, target, errno, true);
  // The new file takes the place of the old one, permissions included: a
  // save the user made read-only stays so. The open descriptor still writes.
  struct stat old;
  if (stat(target, &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 0777);
  f->fp = fdopen(fd, "wb");
  if (!f->fp) {
    const int err = errno;
    close(fd);
    std::remove(f->temp);
    return open_failed(f, path, target, err, true);
  }
  return 1;
}

namespace {

// Marks the file failed with the first failure's errno.
int write_failed(AtomicFile* f, int err) {
  f->failed = 1;
  if (!f->error) f->error = err ? err : EIO;
  note_failure(f->path, f->target, f->error, false);
  return 0;
}

}  // namespace

int atomic_file_write(AtomicFile* f, const void* data, size_t length) {
  if (!f || !f->fp) return 0;
  if (f->failed) {
    errno = f->error;
    return 0;
  }
  if (g_fail_after >= 0) {
    if (static_cast<unsigned long>(g_fail_after) < length) {
      std::fwrite(data, 1, size_t(g_fail_after), f->fp);
      g_fail_after = 0;
      errno = ENOSPC;
      return write_failed(f, ENOSPC);
    }
    g_fail_after -= long(length);
  }
  if (length && std::fwrite(data, 1, length, f->fp) != length) return write_failed(f, errno);
  return 1;
}

int atomic_file_commit(AtomicFile* f) {
  if (!f || !f->fp) return 0;
  if (!f->failed && std::fflush(f->fp) != 0) write_failed(f, errno);
  if (!f->failed && fsync(fileno(f->fp)) != 0) write_failed(f, errno);
  if (std::fclose(f->fp) != 0) write_failed(f, errno);
  f->fp = nullptr;
  if (!f->failed && !file_replace(f->temp, f->target)) write_failed(f, errno);
  if (f->failed) {
    std::remove(f->temp);
      errno = f->error;
    return 0;
  }
  return 1;
}

void atomic_file_abort(AtomicFile* f) {
  if (!f) return;
  if (f->fp) {
    std::fclose(f->fp);
    f->fp = nullptr;
  }
  if (f->temp[0]) std::remove(f->temp);
}

int file_write_atomic(const char* path, const void* data, size_t length) {
  AtomicFile f;
  if (!atomic_file_open(&f, path)) return 0;
  if (!atomic_file_write(&f, data, length)) {
    const int err = errno;
    atomic_file_abort(&f);
    errno = err;
    return 0;
  }
  return atomic_file_commit(&f);
}

int file_replace(const char* from, const char* to) {
  if (!from || !to) return 0;
  if (std::rename(from, to) != 0) return 0;
  sync_parent_folder(to);
  return 1;
}

int atomic_file_sweep(const char* folder, AtomicFileTargetFn is_ours, char* removed, size_t removed_size) {
  if (removed && removed_size) removed[0] = 0;
  if (!folder || !*folder || !is_ours) return 0;
  return sweep_folder(
      folder,
      [is_ours](const char* name, size_t target_length) {
        char target[256];
        if (target_length == 0 || target_length >= sizeof target) return false;
        std::memcpy(target, name, target_length);
        target[target_length] = 0;
        return is_ours(target);
      },
      removed, removed_size);
}

void atomic_file_keep(const char* path) {
  if (path && *path) keep(path);
}

int atomic_file_is_kept(const char* path) {
  if (!path || !*path) return 0;
  struct stat st;
  const bool has_id = stat(path, &st) == 0;
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  settle_marks();
  return kept_entry(path, &st, has_id) != nullptr;
}

int atomic_file_keep_unless_missing(const char* path, int open_errno) {
  if (!path || !*path || open_errno == ENOENT || atomic_file_is_kept(path)) return 0;
  return keep(path) ? 1 : 0;
}

void atomic_file_keep_reset() {
  std::lock_guard<std::mutex> lock(g_kept_mutex);
  for (const KeptFile& k : g_kept)
    if (k.fd >= 0) close(k.fd);
  g_kept.clear();
}

int atomic_file_sweep_target(const char* path) {
  if (!path || !*path) return 0;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  const size_t base_length = std::strlen(base);
  if (base_length == 0) return 0;
  char folder[1024];
  if (!slash) {
    std::strcpy(folder, ".");
  } else {
    const size_t n = slash == path ? 1 : size_t(slash - path);
    if (n >= sizeof folder) return 0;
    std::memcpy(folder, path, n);
    folder[n] = 0;
  }
  return sweep_folder(folder, [base, base_length](const char* name, size_t target_length) {
    return target_length == base_length && std::memcmp(name, base, base_length) == 0;
  });
}

int file_move_aside(const char* path, char* moved_to, size_t size) {
  if (!path || !*path || !moved_to || size == 0) return 0;
  moved_to[0] = 0;
  char bad[1100];
  for (int i = 1; i < 1000; ++i) {
    int n = i == 1 ? std::snprintf(bad, sizeof bad, "%s.bad", path)
                   : std::snprintf(bad, sizeof bad, "%s.bad.%d", path, i);
    if (n < 0 || size_t(n) >= sizeof bad || size_t(n) >= size) return 0;
    // A hard link fails when the name is taken, so nothing earlier is lost.
    if (link(path, bad) == 0) {
      if (unlink(path) != 0) {
        unlink(bad);
        return 0;
      }
      sync_parent_folder(path);
      std::memcpy(moved_to, bad, size_t(n) + 1);
      return 1;
    }
    if (errno != EEXIST) {
      // No hard links on this file system: rename, after checking the name is free.
      struct stat st;
      if (lstat(bad, &st) == 0) continue;
      if (errno != ENOENT || std::rename(path, bad) != 0) return 0;
      sync_parent_folder(path);
      std::memcpy(moved_to, bad, size_t(n) + 1);
      return 1;
    }
  }
  return 0;
}
