// Where the host keeps its files: the host data folder (the state folder, or
// the executable's folder) and the paths built from it.
#pragma once
#include <cstddef>

constexpr size_t kHostPathMax = 512;

// Resolved on first use: state_dir() when not empty, else the executable's
// folder, else "./". At most 511 characters, ending in a separator.
const char* host_data_folder();
// Forgets the resolved folder (tests, and callers that changed the sources).
void host_data_folder_reset();

// folder + name in one shared buffer, valid until the next call. Empty when
// the result would not fit (a cut path could name another file).
const char* state_dir_path(const char* name);

// path itself when absolute ('/', '\\' or a drive letter and ':'); otherwise
// folder + path written into out (kHostPathMax bytes, empty when it does not
// fit) and out returned.
const char* resolve_data_path(const char* path, char* out);

// Whether a file name in the host data folder is one this program writes
// there under a fixed pattern (settings, save states "<stem>.state1" to
// ".state10", slot files and their pictures, evidence files, the frontend's
// preferences and shader verdicts). The start-up sweep removes leftover
// temporaries of these names only; the battery save, named after the ROM,
// sweeps its own when it is loaded.
bool host_data_file_is_ours(const char* name);
