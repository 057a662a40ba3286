// Files that must not be torn: written to a temporary file beside the
// target ("<path>.<pid>.<n>.tmp", unique per process and write), flushed to
// disk and renamed over the target, so a reader sees the old file or the
// new one. A target that is a symbolic link is written through: the file at
// the end of its chain, as the system follows it, is replaced (its
// temporary beside it), and the link stays.
#pragma once
#include <cstddef>
#include <cstdio>

#include "platform/file_read.h"

struct AtomicFile {
  FILE* fp;
  char path[1024];    // as the caller gave it
  char target[1024];  // the file replaced: the path, or the end of its link chain
  char temp[1064];
  int failed;  // a write failed; commit will refuse
  int error;   // errno of the first step that failed
};

enum AtomicFileFlags : unsigned {
  kAtomicFileQuiet = 1u,  // a refused target prints nothing (the caller reports)
};

// errno after a refusal to replace a file marked kept (below); neither is a
// system errno. The first refusal of a file in this run gives
// kAtomicFileKept and prints the writer's line naming it (unless quiet);
// every later one gives kAtomicFileKeptAgain and prints nothing, so a file
// saved on every change is named once per run.
constexpr int kAtomicFileKept = 0x4B455054;
constexpr int kAtomicFileKeptAgain = 0x4B455055;

// The reason for a failed open, write or commit, from the errno it left:
// our words for a kept file, the system's text otherwise.
const char* atomic_file_error_text(int err);
// 1 when the writer already printed a line for this failure: the refusal
// of a kept file (told once per file per run), or a refusal it named
// itself ("cannot write ..."); a caller that opened without
// kAtomicFileQuiet adds no line of its own.
int atomic_file_error_told(int err);
// The one line a caller prints for the last failed open, write or commit on
// this thread: "<path>: <reason>", or "<path> (-> <target>): <reason>" when
// the path is a link (its target: the file it reached, or what the link
// says when the system would not follow it).
const char* atomic_file_failure();

// Opens the temporary file for writing. 1 on success, 0 (errno set) when the
// path is too long, the file cannot be created, the target is something
// other than a regular file (a device, FIFO, directory or socket is never
// replaced), the path or its target was marked kept (below), or the system
// would not follow the link (a loop: ELOOP; another user's link in a sticky
// world-writable folder with fs.protected_symlinks on: EACCES; its end's
// folder missing: ENOENT). The link is followed by the system, never read
// by hand, so its rules apply. The refusals other than a failure to create
// the temporary print "cannot write <atomic_file_failure()>" unless
// kAtomicFileQuiet is given (a kept file: "not writing ...", once). A link
// whose target is missing gets its target made by the commit's rename, when
// its folder exists; until then the link dangles as it did. The temporary
// gets the permission bits of the file it will replace (a read-only save
// stays read-only). Temporaries of this target that a killed writer left beside
// it are removed first (see atomic_file_sweep_target).
int atomic_file_open(AtomicFile* f, const char* path, unsigned flags = 0);
// Appends bytes; 0 (and the file marked failed) when the write fails.
int atomic_file_write(AtomicFile* f, const void* data, size_t length);
// Flushes, syncs and renames over the target; the folder entry is synced too.
// On any failure the temporary file is removed, the target is untouched and
// 0 is returned with errno from the step that failed (a full disk gives
// ENOSPC).
int atomic_file_commit(AtomicFile* f);
// Drops the temporary file; the target is untouched.
void atomic_file_abort(AtomicFile* f);

// The whole job for one buffer; 0 with errno as the step that failed left it.
int file_write_atomic(const char* path, const void* data, size_t length);

// Moves an already written file over a target with replace and write-through
// (rename, then sync the folder). 1 on success.
int file_replace(const char* from, const char* to);

// Moves a file we will not use out of the way of the next write:
// "<path>.bad", or "<path>.bad.2", ".3", ... when earlier ones exist (never
// replacing one). 1 and the new name in `moved_to` on success.
int file_move_aside(const char* path, char* moved_to, size_t size);

// A file of ours that is there but could not be read (no permission, a
// folder in its place, too large) holds the user's data as far as we know:
// its reader marks it, and no atomic write replaces it. The path stays
// refused while it names anything: a file the user puts in its place is one
// this run never read, so it is kept as well. The hold on the path ends
// once it names nothing; the next save writes a new file there. The mark
// also holds the file itself open (O_PATH: no read permission needed), so
// it is refused under any other name or link while it has one (renamed, it
// stays the user's), and its inode cannot be given to another file while
// we compare against it. Once it has no name left, the descriptor is
// closed (its space is freed) at the next look at the marks (any save or
// check), and the mark is forgotten with the last of its holds. A file
// that could not even be looked at (a folder on the way that we may not
// search) is held by its path alone.
void atomic_file_keep(const char* path);
// 1 when the path names a file marked kept.
int atomic_file_is_kept(const char* path);
// The reader's side: after a failed file_open_read, marks the path kept
// unless the failure was that there is no file (errno ENOENT). 1 when this
// call marked it, so the reader says why once however often it reads.
int atomic_file_keep_unless_missing(const char* path, int open_errno);
// Forgets the marks and lets go of the files (tests).
void atomic_file_keep_reset();

// Whether a target's file name (the part before ".<pid>.<n>.tmp") is one of
// the caller's own files.
typedef bool (*AtomicFileTargetFn)(const char* target_name);

// Start-up: removes temporary files "<target>.<pid>.<n>.tmp" in `folder`
// whose target the caller writes (`is_ours`) and whose process is gone
// (left by a kill mid-write). Anything else, whoever wrote it, stays.
// Returns how many went; when `removed` is given, their names, joined by
// ", " (cut short with "..." past removed_size).
int atomic_file_sweep(const char* folder, AtomicFileTargetFn is_ours, char* removed = nullptr,
                      size_t removed_size = 0);

// Removes temporaries of exactly this target whose process is gone, from
// the target's own folder. Returns how many went.
int atomic_file_sweep_target(const char* path);

// Test hook: fail every write once this many more bytes have been written,
// as a full disk does (ENOSPC); negative turns it off.
void atomic_file_test_fail_after(long bytes);
