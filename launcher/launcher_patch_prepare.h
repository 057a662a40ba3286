// Preparing a patched image before launch: the verified game file and the
// chosen patch are read, the patch is applied in memory and the result is
// published atomically into the product's patched-ROM cache under a name
// made of the two SHA-1 digests. The chosen game file is never written.
// Also the enhancement copy: an IPS-patched copy written beside the game.
//
// These work on paths and texts only; the model's operations copy the
// request out of the model and the result back into it.
#pragma once
#include <cstddef>
#include <cstdint>

struct PatchPrepareRequest {
  const char* game_path;              // chosen game file
  const char* game_sha1;              // SHA-1 text from its verification (40 hex digits), null when unknown
  int source_verified;                // the game file passed the identity check
  const char* patch_path;             // patch file chosen by the user
  const char* cache_folder;           // product's folder for patched images
  const char* expected_patched_sha1;  // product's expected SHA-1 text of the image; null or empty: any
  uint64_t image_size_min;            // sizes of image the host can load; 0 leaves that end open
  uint64_t image_size_max;
};

struct PatchPrepareResult {
  char status[256];         // one line for the user, on success and on failure
  char cache_path[512];     // published image; empty on failure
  char patched_sha1[41];    // SHA-1 text of the image; empty on failure
  char patched_crc32[9];    // CRC-32 of the image as "%08x"; empty on failure
};

// 1 when the image is published (and the result filled), 0 with only the
// status set. An image outside the request's size bounds is refused before
// anything is written, since the host would refuse it after the launcher. Nothing is left behind on failure: no temporary file, and an
// earlier cache file at the same path is untouched.
int launcher_patch_prepare(const PatchPrepareRequest* req, PatchPrepareResult* res);

// "<folder>[/]<game sha1>-<patch sha1><ext>": "/" only when the folder does
// not already end in "/" or "\\"; <ext> is the game file's extension, dot
// included, when it is at most 12 characters long, else ".rom". 0 when the
// result would be 512 characters or more, or out_size is too small.
int launcher_patch_cache_path(const char* folder, const char* game_path, const char* game_sha1,
                              const char* patch_sha1, char* out, size_t out_size);

// Tag placed between the game file's name and extension in the enhancement copy.
constexpr const char* kEnhancementTag = "tune";

// "<game folder><game name without extension>.tune<extension>", at most 599
// characters. 0 when longer or out_size is too small.
int launcher_patch_enhancement_path(const char* game_path, char* out, size_t out_size);

// Reads the game file and an IPS or IPS32 patch, writes the patched copy at
// launcher_patch_enhancement_path (atomically) and returns 1 with its path in
// out_path. Failures are logged on one "launcher:" line and return 0.
int launcher_patch_write_enhancement_copy(const char* game_path, const char* patch_path, char* out_path,
                                          size_t out_size);
