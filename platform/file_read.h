// Reading our own files safely: every reader opens through here, so a FIFO,
// a device or a directory standing where a file of ours should be is refused
// at once instead of blocking the program or feeding it endless bytes.
#pragma once
#include <cstddef>
#include <cstdio>

enum FileReadFlags : unsigned {
  kFileReadQuietMissing = 1u,  // a missing file is normal here: no message
};

// Opens `path` for reading ("rb") without blocking and checks that it is a
// regular file of at most `max_bytes`. On refusal prints one line on
// standard error, "cannot open <what> <path>: <reason>", and returns null
// with errno set (ENOENT missing, EISDIR a directory, EINVAL another kind of
// file, EFBIG over the cap, or the open's own error).
FILE* file_open_read(const char* path, size_t max_bytes, const char* what, unsigned flags = 0);

// A reason for a failed file_open_read, from the errno it left: the words
// its own refusal line uses where it can, the system's text otherwise.
const char* file_read_failure(int err);

// Reads a whole file into a new buffer (caller frees with free()); at most
// max_bytes, through file_open_read (`what` names it in the refusal line).
// 1 on success; 0 when missing (quietly), refused or unreadable, with errno
// as file_open_read leaves it, EFBIG when the file grew past the cap while
// it was read, EIO on a read error.
int file_read_all(const char* path, unsigned char** out, size_t* out_len, size_t max_bytes,
                  const char* what = "file");
