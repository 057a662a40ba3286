/*
 * Runs the launcher's patch functions on real files in a temporary folder and compares images,
 * paths and status texts with values built here. A fixture writes a 256-byte ROM and an IPS patch
 * that turns it into a known 260-byte image, then hands out requests that point into its own
 * strings. Success tests read the written image back from disk, while refusal tests list the
 * folder before and after the calls to show that nothing was added. The functions that build paths
 * are also tested alone, up to the last character that fits the buffer.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/launcher_patch.h"
#include "launcher/launcher_patch_prepare.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one temporary folder with at most a single subfolder, named cache. Cleanup goes no deeper,
// so files in another subfolder would keep that folder and its parent on disk.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tvx-patch-XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    // Without a folder the path is empty, and the joined names below would start at the root, as
    // in "/cache".
    if (path.empty()) return;
    // The files go first, those in cache included, then cache, then the folder itself, because
    // rmdir fails while a folder still has entries.
    for (const std::string& f : files()) std::remove((path + "/" + f).c_str());
    rmdir((path + "/cache").c_str());
    rmdir(path.c_str());
  }
  // Returns names relative to path. The default call also appends the contents of cache as
  // "cache/name"; that inner call has a non-empty sub, so the recursion ends after one level. A
  // folder that cannot be opened yields no names.
  std::vector<std::string> files(const std::string& sub = "") const {
    std::vector<std::string> out;
    const std::string dir = sub.empty() ? path : path + "/" + sub;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != "cache") out.push_back(sub.empty() ? n : sub + "/" + n);
      }
      closedir(d);
    }
    if (sub.empty()) {
      const std::vector<std::string> inner = files("cache");
      out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
  }
};

void write_file(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string sha1_text(const Bytes& b) {
  uint8_t d[20];
  sha1_buffer(b.data(), b.size(), d);
  // Forty hex digits and the terminating NUL.
  char hex[41];
  hex_digest20(d, hex);
  return hex;
}

// Since 13 is odd, the 256 bytes all differ. Positions 16 to 18 hold 213, 226 and 239, none of
// them the letter the patch puts there, so a patch that did nothing would be noticed.
Bytes rom_bytes() {
  Bytes r(256);
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 13 + 5);
  return r;
}

// IPS: bytes 16..18 become "ABC", and the image grows to 260 bytes.
Bytes ips_patch() {
  // A record is a three-byte offset and a two-byte size, high byte first, then the data: 00 01 03
  // is offset 259. The literal is split before "ABC" and "EOF" because A, B, C and E are hex
  // digits and would be read as part of the escape in front of them.
  const char body[] = "PATCH\x00\x00\x10\x00\x03" "ABC" "\x00\x01\x03\x00\x01\x7f" "EOF";
  // The size without the literal's own NUL: 5 + 8 + 6 + 3 = 22 bytes.
  return Bytes(body, body + sizeof body - 1);
}

// Builds the expected image by hand, without the patch code. No record covers bytes 256 to 258, so
// the growth must fill them with zeros.
Bytes patched_rom() {
  Bytes r = rom_bytes();
  r[16] = 'A';
  r[17] = 'B';
  r[18] = 'C';
  r.resize(260, 0);
  r[259] = 0x7f;
  return r;
}

struct Fixture {
  TempDir dir;
  std::string rom, patch, cache;
  std::string rom_sha1;
  Fixture(const char* rom_name = "game.bin") {
    rom = dir.path + "/" + rom_name;
    patch = dir.path + "/fix.ips";
    cache = dir.path + "/cache";
    mkdir(cache.c_str(), 0755);
    write_file(rom, rom_bytes());
    write_file(patch, ips_patch());
    rom_sha1 = sha1_text(rom_bytes());
  }
  // The request borrows pointers from this fixture's strings, so the fixture must outlive it.
  // Value initialization leaves both image size bounds at 0, which means no limit: the 260-byte
  // image passes with a maximum of 0.
  PatchPrepareRequest request() const {
    PatchPrepareRequest r{};
    r.game_path = rom.c_str();
    r.game_sha1 = rom_sha1.c_str();
    r.source_verified = 1;
    r.patch_path = patch.c_str();
    r.cache_folder = cache.c_str();
    r.expected_patched_sha1 = nullptr;
    return r;
  }
};

}  // namespace

TEST(PatchPrepare, PublishesTheImageUnderBothDigests) {
  Fixture fx;
  const Bytes want = patched_rom();
  PatchPrepareRequest req = fx.request();
  PatchPrepareResult res;
  ASSERT_EQ(launcher_patch_prepare(&req, &res), 1) << res.status;
  EXPECT_STREQ(res.status, "Patch prepared and checksum-verified.");
  // The name joins the SHA-1 of the source, a dash, the SHA-1 of the patch and the ROM's own
  // extension, so changing either input changes the name.
  const std::string expect_path = fx.cache + "/" + fx.rom_sha1 + "-" + sha1_text(ips_patch()) + ".bin";
  EXPECT_EQ(res.cache_path, expect_path);
  EXPECT_EQ(read_file(expect_path), want);
  EXPECT_EQ(res.patched_sha1, sha1_text(want));
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32_buffer(want.data(), want.size())));
  EXPECT_STREQ(res.patched_crc32, crc);
  EXPECT_EQ(read_file(fx.rom), rom_bytes());  // the chosen file is never written
  // No temporary file left; a second launch re-applies and replaces the file.
  EXPECT_EQ(fx.dir.files("cache").size(), 1u);
  // Three wrong bytes now sit under the very name the next call will use. Reusing a file merely
  // because it exists would leave them there.
  write_file(expect_path, Bytes{1, 2, 3});
  ASSERT_EQ(launcher_patch_prepare(&req, &res), 1);
  EXPECT_EQ(read_file(expect_path), want);
  // An image exactly at the host's bounds is taken.
  req.image_size_min = req.image_size_max = want.size();
  EXPECT_EQ(launcher_patch_prepare(&req, &res), 1) << res.status;
  req.image_size_min = req.image_size_max = 0;
  // The product's expected SHA-1 of the image matches exactly.
  const std::string good_sha = sha1_text(want);
  req.expected_patched_sha1 = good_sha.c_str();
  EXPECT_EQ(launcher_patch_prepare(&req, &res), 1);
}

TEST(PatchPrepare, RefusalsSetOneStatusAndWriteNothing) {
  Fixture fx;
  const std::string corrupt = fx.dir.path + "/bad.ips";
  // The record announces offset 1 and size 9, but a single data byte follows.
  write_file(corrupt, Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 9, 1});  // data cut short
  const std::string bps_wrong_source = fx.dir.path + "/other.bps";
  {
    // A BPS patch made for another source: its source CRC cannot match.
    Bytes b = {'B', 'P', 'S', '1', 0x80, 0x80, 0x80};
    // Each 0x80 above is a complete BPS number of value 0, for the source, target and metadata
    // sizes. These twelve zeros fill the three closing CRC32 fields.
    for (int i = 0; i < 12; ++i) b.push_back(0);
    write_file(bps_wrong_source, b);
  }
  const std::string changed_rom = fx.dir.path + "/changed.bin";
  Bytes changed = rom_bytes();
  // Turns 5 into 4 and keeps the length. The request for this file still carries the original
  // SHA-1 and source_verified = 1, so the refusal depends on hashing the file again.
  changed[0] ^= 1;
  write_file(changed_rom, changed);
  const std::string long_folder = fx.cache + "/" + std::string(480, 'd');
  const std::string missing_folder = fx.dir.path + "/no-such-folder";
  const std::string wrong_release(40, '0');

  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; what they need comes through arg.
    // The set_ helpers cast arg to a std::string pointer, and the string must live until the loop
    // ends.
    void (*edit)(PatchPrepareRequest&, const void*);
    const void* arg;
    const char* status;
  };
  auto set_patch = [](PatchPrepareRequest& r, const void* a) { r.patch_path = static_cast<const std::string*>(a)->c_str(); };
  auto set_rom = [](PatchPrepareRequest& r, const void* a) { r.game_path = static_cast<const std::string*>(a)->c_str(); };
  auto set_cache = [](PatchPrepareRequest& r, const void* a) {
    r.cache_folder = static_cast<const std::string*>(a)->c_str();
  };
  auto set_expected = [](PatchPrepareRequest& r, const void* a) {
    r.expected_patched_sha1 = static_cast<const std::string*>(a)->c_str();
  };
  const std::string none;
  const std::string missing = fx.dir.path + "/missing.ips";
  const Case cases[] = {
      {"not verified", [](PatchPrepareRequest& r, const void*) { r.source_verified = 0; }, nullptr,
       "The source ROM must verify before applying a patch."},
      {"sha1 unknown", [](PatchPrepareRequest& r, const void*) { r.game_sha1 = nullptr; }, nullptr,
       "The source ROM must verify before applying a patch."},
      {"file changed since it verified", set_rom, &changed_rom, "The source ROM must verify before applying a patch."},
      {"no patch", set_patch, &none, "Patch file or cache directory is unavailable."},
      {"no cache folder", set_cache, &none, "Patch file or cache directory is unavailable."},
      {"patch missing", set_patch, &missing, "Could not read the source ROM or patch file."},
      {"corrupt patch", set_patch, &corrupt, "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"bps for another source", set_patch, &bps_wrong_source,
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"other patch release", set_expected, &wrong_release, "This executable was built for a different patch release."},
      {"cache path too long", set_cache, &long_folder, "The patched-ROM cache path is too long."},
      {"cache folder missing", set_cache, &missing_folder, "Could not write the patched-ROM cache."},
      // The image is 260 bytes: one byte over a host's largest, one under its smallest.
      {"image larger than the host loads", [](PatchPrepareRequest& r, const void*) { r.image_size_max = 259; },
       nullptr, "Patch rejected: the patched ROM is larger than the game can load."},
      {"image smaller than the host loads", [](PatchPrepareRequest& r, const void*) { r.image_size_min = 261; },
       nullptr, "Patch rejected: the patched ROM is smaller than the game can load."},
  };
  // Taken once all input files exist, so a difference after a case comes from the call itself.
  const std::vector<std::string> before = fx.dir.files();
  for (const Case& c : cases) {
    PatchPrepareRequest req = fx.request();
    c.edit(req, c.arg);
    PatchPrepareResult res;
    // Filled with a non-zero byte so that the empty strings expected below can only come from the
    // call clearing the fields.
    std::memset(&res, 'X', sizeof res);
    EXPECT_EQ(launcher_patch_prepare(&req, &res), 0) << c.name;
    EXPECT_STREQ(res.status, c.status) << c.name;
    EXPECT_STREQ(res.cache_path, "") << c.name;
    EXPECT_STREQ(res.patched_sha1, "") << c.name;
    EXPECT_STREQ(res.patched_crc32, "") << c.name;
    EXPECT_EQ(fx.dir.files(), before) << c.name;
  }
  EXPECT_EQ(read_file(fx.rom), rom_bytes());
  PatchPrepareResult res;
  EXPECT_EQ(launcher_patch_prepare(nullptr, &res), 0);
}

TEST(PatchPrepare, CachePathNaming) {
  const std::string a(40, 'a'), b(40, 'b');
  struct Case {
    const char* folder;
    const char* game;
    const char* suffix;  // after "<a>-<b>"
    const char* prefix;
  };
  // A separator is added only when the folder does not already end in a slash or backslash. The
  // extension is copied from the game's file name, or ".rom" is used when there is none or it is
  // too long.
  const Case cases[] = {
      {"cache", "/roms/game.md", ".md", "cache/"},
      {"cache/", "/roms/game.md", ".md", "cache/"},
      {"C:\\cache\\", "C:\\roms\\game.bin", ".bin", "C:\\cache\\"},
      {"cache", "/roms/game", ".rom", "cache/"},
      {"cache", "/ro.ms/game", ".rom", "cache/"},  // a dot in a folder is no extension
      {"cache", "/roms/g.abcdefghijk", ".abcdefghijk", "cache/"},  // 12 characters with the dot
      {"cache", "/roms/g.abcdefghijkl", ".rom", "cache/"},         // 13
  };
  for (const Case& c : cases) {
    char out[512];
    ASSERT_EQ(launcher_patch_cache_path(c.folder, c.game, a.c_str(), b.c_str(), out, sizeof out), 1) << c.game;
    EXPECT_EQ(std::string(out), std::string(c.prefix) + a + "-" + b + c.suffix) << c.game;
  }
  char out[512];
  // 425 + 86 = 511 characters, which with the NUL fill the 512-byte buffer exactly. One more
  // folder character leaves no room for the NUL and must be refused.
  const std::string folder_ok(511 - 86, 'f'), folder_long(512 - 86, 'f');  // 86: "/", two digests, "-", ".bin"
  EXPECT_EQ(launcher_patch_cache_path(folder_ok.c_str(), "g.bin", a.c_str(), b.c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::strlen(out), 511u);
  EXPECT_EQ(launcher_patch_cache_path(folder_long.c_str(), "g.bin", a.c_str(), b.c_str(), out, sizeof out), 0);
  // The buffer is large enough; the stated capacity of 20 is what counts.
  EXPECT_EQ(launcher_patch_cache_path("c", "g.bin", a.c_str(), b.c_str(), out, 20), 0);
}

TEST(PatchEnhancement, CopyIsWrittenBesideTheGameAndGameUntouched) {
  Fixture fx("Game One.md");
  char path[600];
  ASSERT_EQ(launcher_patch_enhancement_path(fx.rom.c_str(), path, sizeof path), 1);
  EXPECT_EQ(std::string(path), fx.dir.path + "/Game One.tune.md");
  ASSERT_EQ(launcher_patch_write_enhancement_copy(fx.rom.c_str(), fx.patch.c_str(), path, sizeof path), 1);
  EXPECT_EQ(std::string(path), fx.dir.path + "/Game One.tune.md");
  EXPECT_EQ(read_file(path), patched_rom());
  EXPECT_EQ(read_file(fx.rom), rom_bytes());

  struct Case {
    const char* game;
    const char* want;
  };
  // The tag goes before the last dot of the file name, or at the end when the name has none. A dot
  // in a folder does not count, with backslashes as well.
  const Case cases[] = {
      {"/r/game", "/r/game.tune"},
      {"C:\\r.d\\game", "C:\\r.d\\game.tune"},
      {"/r/a.b.c", "/r/a.b.tune.c"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(launcher_patch_enhancement_path(c.game, path, sizeof path), 1);
    EXPECT_STREQ(path, c.want);
  }
  // The name has 601 characters before the tag is added, too many for 600 bytes.
  EXPECT_EQ(launcher_patch_enhancement_path(("/" + std::string(600, 'x')).c_str(), path, sizeof path), 0);
}

TEST(PatchEnhancement, RefusesNonIpsPatchesAndWritesNothing) {
  Fixture fx;
  const std::string bps = fx.dir.path + "/x.bps";
  // Only the first four bytes are a valid BPS start. The copy function must turn the format down,
  // although the prepare function has a BPS route.
  Bytes b(32, 0x80);
  std::memcpy(b.data(), "BPS1", 4);
  write_file(bps, b);
  const std::vector<std::string> before = fx.dir.files();
  char path[600];
  EXPECT_EQ(launcher_patch_write_enhancement_copy(fx.rom.c_str(), bps.c_str(), path, sizeof path), 0);
  EXPECT_EQ(launcher_patch_write_enhancement_copy(fx.rom.c_str(), (fx.dir.path + "/none.ips").c_str(), path,
                                                  sizeof path),
            0);
  // Checked after the missing-patch call, which must leave an empty path and not the name of a
  // file that was never written.
  EXPECT_STREQ(path, "");
  EXPECT_EQ(fx.dir.files(), before);
}
