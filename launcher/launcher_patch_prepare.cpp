#include "launcher/launcher_patch_prepare.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_hash.h"
#include "launcher/launcher_patch.h"
#include "platform/file_atomic.h"

namespace {

void copy_text(char* dst, size_t size, const char* src) {
  if (!size) return;
  std::snprintf(dst, size, "%s", src ? src : "");
}

bool empty(const char* s) { return !s || !*s; }

bool is_sha1_text(const char* s) {
  if (!s || std::strlen(s) != 40) return false;
  for (int i = 0; i < 40; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

bool sha1_text_equal_fold(const char* a, const char* b) {
  for (int i = 0; i < 40; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// File-name part: after the last "/" or "\\".
const char* file_name_part(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// Last "." of the file-name part, or null.
const char* extension_of(const char* path) { return std::strrchr(file_name_part(path), '.'); }

void sha1_text_of(const uint8_t* data, size_t len, char out[41]) {
  uint8_t d[20];
  sha1_buffer(data, len, d);
  hex_digest20(d, out);
}

int fail(PatchPrepareResult* res, const char* status) {
  copy_text(res->status, sizeof res->status, status);
  return 0;
}

}  // namespace

int launcher_patch_cache_path(const char* folder, const char* game_path, const char* game_sha1,
                              const char* patch_sha1, char* out, size_t out_size) {
  if (!out || !out_size) return 0;
  out[0] = '\0';
  if (!folder || !game_path || !game_sha1 || !patch_sha1) return 0;
  const size_t flen = std::strlen(folder);
  const bool has_sep = flen && (folder[flen - 1] == '/' || folder[flen - 1] == '\\');
  const char* ext = extension_of(game_path);
  if (!ext || std::strlen(ext) > 12) ext = ".rom";
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, "%s%s%s-%s%s", folder, has_sep ? "" : "/", game_sha1, patch_sha1, ext);
  if (n < 0 || size_t(n) >= sizeof buf || size_t(n) >= out_size) return 0;
  std::memcpy(out, buf, size_t(n) + 1);
  return 1;
}

int launcher_patch_prepare(const PatchPrepareRequest* req, PatchPrepareResult* res) {
  if (!res) return 0;
  std::memset(res, 0, sizeof *res);
  if (!req) return fail(res, "The source ROM must verify before applying a patch.");
  if (empty(req->game_path) || !req->source_verified || !is_sha1_text(req->game_sha1))
    return fail(res, "The source ROM must verify before applying a patch.");
  if (empty(req->patch_path) || empty(req->cache_folder))
    return fail(res, "Patch file or cache directory is unavailable.");

  unsigned char* rom = nullptr;
  unsigned char* patch = nullptr;
  size_t rom_len = 0, patch_len = 0;
  if (!file_read_all(req->game_path, &rom, &rom_len, size_t(kPatchMaxImageBytes)) ||
      !file_read_all(req->patch_path, &patch, &patch_len, size_t(kPatchMaxImageBytes))) {
    std::free(rom);
    return fail(res, "Could not read the source ROM or patch file.");
  }

  // The bytes patched must be the bytes that were verified: a file replaced
  // since the check is refused rather than patched under the old name.
  char rom_sha1[41];
  sha1_text_of(rom, rom_len, rom_sha1);
  if (!sha1_text_equal_fold(rom_sha1, req->game_sha1)) {
    std::free(rom);
    std::free(patch);
    return fail(res, "The source ROM must verify before applying a patch.");
  }

  uint8_t* image = nullptr;
  size_t image_len = 0;
  const int applied = patch_apply(rom, rom_len, patch, patch_len, &image, &image_len);
  std::free(rom);
  if (!applied) {
    std::free(patch);
    return fail(res, "Patch rejected: wrong source, invalid data, or checksum failure.");
  }

  const bool too_small = req->image_size_min && image_len < req->image_size_min;
  const bool too_large = req->image_size_max && image_len > req->image_size_max;
  if (too_small || too_large) {
    std::fprintf(stderr, "launcher: the patched image has %zu bytes; the game loads %s %llu\n", image_len,
                 too_large ? "at most" : "at least",
                 static_cast<unsigned long long>(too_large ? req->image_size_max : req->image_size_min));
    std::free(image);
    std::free(patch);
    return fail(res, too_large ? "Patch rejected: the patched ROM is larger than the game can load."
                               : "Patch rejected: the patched ROM is smaller than the game can load.");
  }

  char patch_id[41], image_sha1[41];
  sha1_text_of(patch, patch_len, patch_id);
  std::free(patch);
  sha1_text_of(image, image_len, image_sha1);

  // Products may give the digest in capitals; hex digits compare without case.
  if (!empty(req->expected_patched_sha1) &&
      (std::strlen(req->expected_patched_sha1) != 40 || !sha1_text_equal_fold(req->expected_patched_sha1, image_sha1))) {
    std::free(image);
    return fail(res, "This executable was built for a different patch release.");
  }

  char crc_text[9];
  std::snprintf(crc_text, sizeof crc_text, "%08x", unsigned(crc32_buffer(image, image_len)));

  char cache_path[512];
  if (!launcher_patch_cache_path(req->cache_folder, req->game_path, rom_sha1, patch_id, cache_path,
                                 sizeof cache_path)) {
    std::free(image);
    return fail(res, "The patched-ROM cache path is too long.");
  }

  // Written to "<path>.tmp" and renamed over the previous cache file, so a
  // reader never sees a torn image and a failed write keeps the old one.
  AtomicFile f;
  if (!atomic_file_open(&f, cache_path)) {
    std::free(image);
    return fail(res, "Could not write the patched-ROM cache.");
  }
  if (!atomic_file_write(&f, image, image_len)) {
    atomic_file_abort(&f);
    std::free(image);
    return fail(res, "Could not write the patched-ROM cache.");
  }
  std::free(image);
  if (!atomic_file_commit(&f)) return fail(res, "Could not publish the patched-ROM cache.");

  copy_text(res->cache_path, sizeof res->cache_path, cache_path);
  copy_text(res->patched_sha1, sizeof res->patched_sha1, image_sha1);
  copy_text(res->patched_crc32, sizeof res->patched_crc32, crc_text);
  copy_text(res->status, sizeof res->status, "Patch prepared and checksum-verified.");
  return 1;
}

int launcher_patch_enhancement_path(const char* game_path, char* out, size_t out_size) {
  if (!out || !out_size) return 0;
  out[0] = '\0';
  if (empty(game_path)) return 0;
  const char* ext = extension_of(game_path);
  const size_t stem_end = ext ? size_t(ext - game_path) : std::strlen(game_path);
  char buf[600];
  const int n = std::snprintf(buf, sizeof buf, "%.*s.%s%s", int(stem_end), game_path, kEnhancementTag, ext ? ext : "");
  if (n < 0 || size_t(n) >= sizeof buf || size_t(n) >= out_size) return 0;
  std::memcpy(out, buf, size_t(n) + 1);
  return 1;
}

int launcher_patch_write_enhancement_copy(const char* game_path, const char* patch_path, char* out_path,
                                          size_t out_size) {
  if (out_path && out_size) out_path[0] = '\0';
  if (empty(game_path) || empty(patch_path) || !out_path) return 0;
  unsigned char* rom = nullptr;
  unsigned char* patch = nullptr;
  size_t rom_len = 0, patch_len = 0;
  if (!file_read_all(game_path, &rom, &rom_len, size_t(kPatchMaxImageBytes)) ||
      !file_read_all(patch_path, &patch, &patch_len, size_t(kPatchMaxImageBytes))) {
    std::free(rom);
    return 0;
  }
  uint8_t* image = nullptr;
  size_t image_len = 0;
  const int applied = ips_apply(rom, rom_len, patch, patch_len, &image, &image_len);
  std::free(rom);
  std::free(patch);
  if (!applied) {
    std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", patch_path);
    return 0;
  }
  char path[600];
  if (!launcher_patch_enhancement_path(game_path, path, sizeof path) || std::strlen(path) >= out_size) {
    std::fprintf(stderr, "launcher: cannot write %s\n", game_path);
    std::free(image);
    return 0;
  }
  AtomicFile f;
  if (!atomic_file_open(&f, path)) {
    std::fprintf(stderr, "launcher: cannot write %s\n", path);
    std::free(image);
    return 0;
  }
  const int wrote = atomic_file_write(&f, image, image_len);
  std::free(image);
  if (!wrote) {
    atomic_file_abort(&f);
    std::fprintf(stderr, "launcher: short write to %s\n", path);
    return 0;
  }
  if (!atomic_file_commit(&f)) {
    std::fprintf(stderr, "launcher: short write to %s\n", path);
    return 0;
  }
  std::memcpy(out_path, path, std::strlen(path) + 1);
  std::fprintf(stderr, "launcher: wrote enhanced copy %s\n", path);
  return 1;
}
