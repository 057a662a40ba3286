// Play gating, the firmware choice and the patch operations PLAY runs, on
// models built from descriptors with real files in a temporary folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_firmware.h"
#include "launcher/launcher_footer.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_patch_ops.h"
#include "tests/launcher/binds_fixture.h"
#include "tests/support/launcher_models.h"
#include "tests/support/read_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tvx-play-XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes rom_bytes() {
  Bytes r(1024);  // a whole number of KiB: no copier header
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 7 + 3);
  return r;
}

std::string sha1_text(const Bytes& b) {
  uint8_t d[20];
  sha1_buffer(b.data(), b.size(), d);
  char hex[41];
  hex_digest20(d, hex);
  return hex;
}

// Writes "XYZ" at offset 32.
Bytes ips_patch() {
  const char body[] = "PATCH\x00\x00\x20\x00\x03" "XYZ" "EOF";
  return Bytes(body, body + sizeof body - 1);
}

Bytes patched_rom() {
  Bytes r = rom_bytes();
  r[32] = 'X';
  r[33] = 'Y';
  r[34] = 'Z';
  return r;
}

// A BPS patch whose recorded source CRC is not the ROM's.
Bytes bps_wrong_source() {
  Bytes b = {'B', 'P', 'S', '1', 0x81, 0x81, 0x80, 0x80};  // sizes 1, 1, metadata 0
  b.push_back(0x80);                                      // source read of 1
  const uint32_t crcs[2] = {0xDEADBEEFu, 0x12345678u};
  for (uint32_t c : crcs)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(c >> (8 * i)));
  const uint32_t own = crc32_buffer(b.data(), b.size());
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(own >> (8 * i)));
  return b;
}

// Files in a folder, "." and ".." not counted.
int entries(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
  }
  return n;
}

// ---- Gating ----

ProductDescriptor cart_descriptor() {
  ProductDescriptor d{};
  d.platform_title = "PICO CART";
  d.media_label = "ROM";
  return d;
}

TEST(PlayGating, ProductIdentityDecidesPlay) {
  TempDir dir;
  const std::string rom = dir.file("game.bin");
  write_file(rom, rom_bytes());
  const Bytes bytes = rom_bytes();
  uint8_t right_sha[32], wrong_sha[32];
  sha256_buffer(bytes.data(), bytes.size(), right_sha);
  std::memcpy(wrong_sha, right_sha, 32);
  wrong_sha[31] ^= 1;
  const uint32_t crc = crc32_buffer(bytes.data(), bytes.size());

  struct Case {
    const char* name;
    bool identity;
    uint32_t crc;
    const uint8_t* sha;
    std::string path;
    bool plays;
  } cases[] = {
      {"crc and sha-256 match", true, crc, right_sha, rom, true},
      {"crc matches, sha-256 differs", true, crc, wrong_sha, rom, false},
      {"crc differs", true, crc ^ 1u, right_sha, rom, false},
      {"unreadable file", true, crc, right_sha, dir.file("missing.bin"), false},
      {"no identity configured, readable file", false, 0, nullptr, rom, true},
      {"no identity configured, unreadable file", false, 0, nullptr, dir.file("missing.bin"), false},
  };
  for (const Case& c : cases) {
    ProductDescriptor d = cart_descriptor();
    if (c.identity) {
      d.check_crc32 = 1;
      d.expected_crc32 = c.crc;
      d.sha256_list = c.sha;
      d.sha256_count = 1;
    }
    LauncherModel m;
    launcher_model_build(&m, nullptr, &d, c.path.c_str());
    EXPECT_EQ(launcher_can_play(&m), c.plays) << c.name;
    EXPECT_FALSE(launcher_play_needs_bios_choice(&m)) << c.name;
    // A running build job holds PLAY back whatever the file.
    m.job_running = 1;
    EXPECT_FALSE(launcher_can_play(&m)) << c.name;
  }
  EXPECT_FALSE(launcher_can_play(nullptr));
}

// Without an identity to check, the host's size bounds decide: a file the
// host would refuse after the launcher keeps PLAY off. The test file is
// 1024 bytes. A file over the largest size is called too large, on the card
// and in PLAY's tooltip alike, with or without an identity to check.
TEST(PlayGating, FileOutsideTheHostsSizeBoundsKeepsPlayOff) {
  TempDir dir;
  const std::string rom = dir.file("game.bin");
  write_file(rom, rom_bytes());
  struct Case {
    const char* name;
    uint64_t min, max;
    bool identity;
    bool plays;
    const char* why;  // PLAY's tooltip when it is off
  } cases[] = {
      {"no bounds", 0, 0, false, true, nullptr},
      {"within", 1, 8u << 20, false, true, nullptr},
      {"exactly the largest", 1, 1024, false, true, nullptr},
      {"one byte over the largest", 1, 1023, false, false,
       "ROM too large for this game (over 1023 bytes): select another"},
      {"over a largest of whole MB, identity checked", 1, 0, true, false,
       "ROM too large for this game (over 8 MB): select another"},
      {"under the smallest", 1025, 0, false, false, "Select a valid ROM first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductDescriptor d = cart_descriptor();
    d.media_size_min = c.min;
    d.media_size_max = c.max;
    d.check_crc32 = c.identity ? 1 : 0;
    std::string path = rom;
    if (c.identity) {
      // One byte over 8 MiB.
      path = dir.file("big.bin");
      write_file(path, Bytes((8u << 20) + 1, uint8_t('x')));
      d.media_size_max = 8u << 20;
    }
    LauncherModel m;
    launcher_model_build(&m, nullptr, &d, path.c_str());
    EXPECT_EQ(m.game_size, c.identity ? (8u << 20) + 1 : 1024u);
    EXPECT_EQ(launcher_can_play(&m), c.plays);
    const bool too_large = c.why && std::strstr(c.why, "too large");
    EXPECT_EQ(launcher_game_too_large(&m), too_large);
    char text[96] = "";
    launcher_too_large_text(&m, text, sizeof text);
    EXPECT_STREQ(text, "ROM too large for this game");
    if (c.why) {
      char why[160];
      EXPECT_STREQ(launcher_play_disabled_reason(&m, why, sizeof why), c.why);
    }
  }
}

TEST(PlayGating, PatchingOnWithoutAPatchFileBlocksPlay) {
  TempDir dir;
  const std::string rom = dir.file("game.bin");
  write_file(rom, rom_bytes());
  ProductDescriptor d = cart_descriptor();
  d.rom_patching = 1;
  LauncherModel m;
  launcher_model_build(&m, nullptr, &d, rom.c_str());
  ASSERT_TRUE(launcher_can_play(&m));
  m.settings.patch_enabled = 1;  // as a block from an older launcher could hold it
  EXPECT_FALSE(launcher_can_play(&m));
  launcher_set_patch_path(&m, dir.file("fix.ips").c_str());
  EXPECT_TRUE(launcher_can_play(&m));
}

// ---- Firmware ----

int g_check_calls = 0;
int check_needs_rebuild(const char* path, LauncherFirmwareCheck* out) {
  ++g_check_calls;
  out->ok = 1;
  out->needs_rebuild = path[0] ? 1 : 0;
  return 1;
}
int check_cannot_run(const char*, LauncherFirmwareCheck* out) {
  ++g_check_calls;
  std::snprintf(out->message, sizeof out->message, "half-written");
  return 0;
}

ProductDescriptor disc_descriptor(LauncherFirmwareCheckFn check) {
  ProductDescriptor d{};
  d.platform_title = "ORBIS DISC";
  d.media_label = "Disc";
  d.firmware_required = 1;
  d.firmware_probe = reinterpret_cast<DescriptorFn>(check);
  return d;
}

TEST(PlayFirmware, SameFirmwareInOtherLetterCaseChangesNothing) {
  TempDir dir;
  const std::string bios = dir.file("Retail.BIN");
  write_file(bios, Bytes(64, 1));
  ProductDescriptor d = disc_descriptor(check_needs_rebuild);
  LauncherSettings s{};
  std::snprintf(s.firmware_path, sizeof s.firmware_path, "%s", bios.c_str());
  LauncherModel m;
  launcher_model_build(&m, &s, &d, nullptr);
  ASSERT_TRUE(m.firmware_needs_rebuild);
  std::string other = bios;
  std::transform(other.begin(), other.end(), other.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  g_check_calls = 0;
  launcher_choose_firmware(&m, other.c_str());
  EXPECT_EQ(g_check_calls, 0);
  EXPECT_EQ(std::string(m.settings.firmware_path), bios);
  EXPECT_FALSE(m.switch_bios_open);
  EXPECT_FALSE(m.pending_firmware_path[0]);
}

TEST(PlayFirmware, ACheckThatCannotRunOpensTheSwitchDialog) {
  TempDir dir;
  const std::string bios = dir.file("retail.bin");
  write_file(bios, Bytes(64, 1));
  ProductDescriptor d = disc_descriptor(check_cannot_run);
  LauncherModel m;
  launcher_model_build(&m, nullptr, &d, nullptr);
  launcher_choose_firmware(&m, bios.c_str());
  EXPECT_TRUE(m.switch_bios_open);
  EXPECT_STREQ(m.firmware_message, "BIOS verification failed.");
  EXPECT_EQ(std::string(m.pending_firmware_path), bios);  // already absolute
  EXPECT_FALSE(m.settings.firmware_path[0]);              // not committed
  launcher_close_firmware_switch(&m);
  EXPECT_FALSE(m.switch_bios_open);
  EXPECT_FALSE(m.pending_firmware_path[0]);
}

TEST(PlayFirmware, RelativeChoicesBecomeAbsolute) {
  TempDir dir;
  char cwd[1024];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  write_file("bios.rom", Bytes(16, 2));
  ProductDescriptor d = disc_descriptor(check_cannot_run);
  LauncherModel m;
  launcher_model_build(&m, nullptr, &d, nullptr);
  launcher_choose_firmware(&m, "bios.rom");
  char real[1024];
  ASSERT_TRUE(getcwd(real, sizeof real));
  EXPECT_EQ(std::string(m.pending_firmware_path), std::string(real) + "/bios.rom");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(PlayFirmware, ARetailFirmwareNeedingARebuildAsksBeforePlay) {
  TempDir dir;
  const std::string disc = dir.file("game.cue"), bios = dir.file("retail.bin");
  write_file(disc, Bytes(32, 3));
  write_file(bios, Bytes(64, 1));
  ProductDescriptor d = disc_descriptor(check_needs_rebuild);
  LauncherSettings s{};
  std::snprintf(s.firmware_path, sizeof s.firmware_path, "%s", bios.c_str());
  LauncherModel m;
  launcher_model_build(&m, &s, &d, disc.c_str());
  EXPECT_TRUE(launcher_play_needs_bios_choice(&m));
  EXPECT_EQ(launcher_play_pressed(&m), 0);
  EXPECT_TRUE(m.bios_not_ready_open);
  EXPECT_EQ(m.exit_code, 0);
  launcher_not_ready_cancel(&m);
  EXPECT_FALSE(m.bios_not_ready_open);
}

void touch(const std::string& path) { write_file(path, Bytes(8, 4)); }

TEST(PlayFirmware, GenerateBlockerNamesTheFirstReason) {
  TempDir dir;
  const std::string d1 = dir.file("Game (Disc 1).cue"), d2 = dir.file("Game (Disc 2).cue"),
                    d3 = dir.file("Game (Disc 3).cue"), bios = dir.file("retail.bin");
  touch(d1);
  touch(d2);
  touch(bios);
  const DescriptorDisc discs[3] = {{1, "Disc 1", d1.c_str()}, {2, "Disc 2", d2.c_str()}, {3, "Disc 3", d3.c_str()}};
  ProductDescriptor d = disc_descriptor(check_needs_rebuild);
  d.setup_jobs = 1;
  d.prepare_disc = reinterpret_cast<DescriptorFn>(&touch);
  d.disc_list = discs;
  d.disc_count = 3;
  LauncherSettings s{};
  std::snprintf(s.firmware_path, sizeof s.firmware_path, "%s", bios.c_str());
  LauncherModel m;
  launcher_model_build(&m, &s, &d, d1.c_str());
  ASSERT_EQ(m.disc_count, 3);
  ASSERT_TRUE(launcher_firmware_needs_rebuild(&m));
  ASSERT_NE(launcher_generate_blocker(&m), nullptr);
  EXPECT_STREQ(launcher_generate_blocker(&m), "Locate every disc of the set first");
  EXPECT_FALSE(launcher_generate_allowed(&m));
  EXPECT_FALSE(launcher_setup_can_continue(&m));
  m.job_running = 1;
  EXPECT_STREQ(launcher_generate_blocker(&m), "Wait for the current job to finish");
  m.job_running = 0;
  touch(d3);
  EXPECT_EQ(launcher_generate_blocker(&m), nullptr);
  EXPECT_TRUE(launcher_generate_allowed(&m));
}

// ---- Patch operations and PLAY ----

struct PatchFixture {
  TempDir dir;
  std::string rom, patch, cache, rom_sha1;
  const char* sha1_list[1];
  std::string expected;
  ProductDescriptor d{};
  PatchFixture() {
    rom = dir.file("game.bin");
    patch = dir.file("fix.ips");
    cache = dir.file("cache");
    mkdir(cache.c_str(), 0755);
    write_file(rom, rom_bytes());
    write_file(patch, ips_patch());
    rom_sha1 = sha1_text(rom_bytes());
    sha1_list[0] = rom_sha1.c_str();
    d = cart_descriptor();
    d.sha1_list = sha1_list;
    d.sha1_count = 1;
    d.rom_patching = 1;
    d.patch_cache_folder = cache.c_str();
  }
  std::unique_ptr<LauncherModel> build() {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_build(m.get(), nullptr, &d, rom.c_str());
    return m;
  }
};

TEST(PlayPatch, EnablingWithoutAPathStaysOff) {
  PatchFixture fx;
  auto m = fx.build();
  launcher_toggle_patch(m.get());
  EXPECT_EQ(m->settings.patch_enabled, 0);
  EXPECT_STREQ(m->patch_status, "Select a patch file first.");
  launcher_set_patch_path(m.get(), fx.patch.c_str());
  EXPECT_EQ(m->settings.patch_enabled, 1);
  EXPECT_STREQ(m->patch_status, "");
  launcher_toggle_patch(m.get());
  EXPECT_EQ(m->settings.patch_enabled, 0);
  launcher_clear_patch(m.get());
  EXPECT_STREQ(m->settings.patch_path, "");
  // Without the offer nothing changes.
  fx.d.rom_patching = 0;
  auto off = fx.build();
  launcher_set_patch_path(off.get(), fx.patch.c_str());
  EXPECT_STREQ(off->settings.patch_path, "");
}

TEST(PlayPatch, SuccessLaunchesTheCacheFile) {
  PatchFixture fx;
  auto m = fx.build();
  launcher_set_patch_path(m.get(), fx.patch.c_str());
  ASSERT_EQ(launcher_play_pressed(m.get()), 1) << m->patch_status;
  EXPECT_EQ(m->exit_code, 1);
  const std::string want = fx.cache + "/" + fx.rom_sha1 + "-" + sha1_text(ips_patch()) + ".bin";
  EXPECT_EQ(std::string(launcher_launch_path(m.get())), want);
  EXPECT_EQ(read_binary_file(want.c_str()), patched_rom());
  EXPECT_EQ(entries(fx.cache), 1);  // no temporary file left beside it
  EXPECT_EQ(read_binary_file(fx.rom.c_str()), rom_bytes());
  EXPECT_STREQ(m->patch_status, "Patch prepared and checksum-verified.");
  EXPECT_EQ(std::string(m->settings.patched_sha1), sha1_text(patched_rom()));
  EXPECT_EQ(std::string(m->settings.patch_source_path), fx.rom);
  // Switching the patch off launches the chosen file again.
  launcher_toggle_patch(m.get());
  EXPECT_EQ(std::string(launcher_launch_path(m.get())), fx.rom);
}

TEST(PlayPatch, ExpectedDigestInCapitalsMatches) {
  PatchFixture fx;
  fx.expected = sha1_text(patched_rom());
  for (char& c : fx.expected) c = char(std::toupper(static_cast<unsigned char>(c)));
  fx.d.patched_sha1_expected = fx.expected.c_str();
  auto m = fx.build();
  launcher_set_patch_path(m.get(), fx.patch.c_str());
  EXPECT_EQ(launcher_prepare_rom_patch(m.get()), 1) << m->patch_status;
}

TEST(PlayPatch, EachPreparationFailureKeepsTheLauncherOpen) {
  struct Case {
    const char* name;
    void (*setup)(PatchFixture& fx);
    const char* status;
  } cases[] = {
      {"source not verified", [](PatchFixture& fx) { write_file(fx.rom, Bytes(8, 9)); },
       "The source ROM must verify before applying a patch."},
      {"no cache folder", [](PatchFixture& fx) { fx.d.patch_cache_folder = nullptr; },
       "Patch file or cache directory is unavailable."},
      {"patch unreadable", [](PatchFixture& fx) { std::remove(fx.patch.c_str()); },
       "Could not read the source ROM or patch file."},
      {"patch for another source", [](PatchFixture& fx) { write_file(fx.patch, bps_wrong_source()); },
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"another release",
       [](PatchFixture& fx) {
         fx.expected = std::string(40, 'a');
         fx.d.patched_sha1_expected = fx.expected.c_str();
       },
       "This executable was built for a different patch release."},
      {"cache not writable",
       [](PatchFixture& fx) { fx.d.patch_cache_folder = "/proc/tvx-no-such-folder"; },
       "Could not write the patched-ROM cache."},
      // A record at $FFFFF0 grows the image past 16 MiB; this host loads 8 MiB.
      {"image larger than the host loads",
       [](PatchFixture& fx) {
         const char body[] = "PATCH\xff\xff\xf0\x00\x01Z" "EOF";
         write_file(fx.patch, Bytes(body, body + sizeof body - 1));
         fx.d.media_size_min = 1;
         fx.d.media_size_max = 8u << 20;
       },
       "Patch rejected: the patched ROM is larger than the game can load."},
  };
  for (const Case& c : cases) {
    PatchFixture fx;
    c.setup(fx);
    auto m = fx.build();
    launcher_set_patch_path(m.get(), fx.patch.c_str());
    EXPECT_EQ(launcher_play_pressed(m.get()), 0) << c.name;
    EXPECT_STREQ(m->patch_status, c.status) << c.name;
    EXPECT_EQ(m->exit_code, 0) << c.name;
    EXPECT_EQ(m->view, 4) << c.name;
    EXPECT_EQ(std::string(launcher_launch_path(m.get())), fx.rom) << c.name;
  }
}

// A dump with a copier header verifies on its data after the header, but a
// patch is made for the bare image: applied to the whole file it would land
// off by the header's length. Such a file plays unpatched and is refused
// for patching, leaving nothing in the cache.
TEST(PlayPatch, HeaderedDumpIsRefused) {
  struct Case {
    const char* name;
    Bytes header;
  } cases[] = {
      {"512-byte copier header", Bytes(512, 0xAA)},
      {"16-byte header with its signature", Bytes{0x4E, 0x45, 0x53, 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PatchFixture fx;
    Bytes file = c.header;
    const Bytes data = rom_bytes();
    file.insert(file.end(), data.begin(), data.end());
    write_file(fx.rom, file);
    auto m = fx.build();
    ASSERT_TRUE(m->sha1_ok) << c.name;  // the data after the header is the listed image
    EXPECT_TRUE(launcher_can_play(m.get())) << c.name;
    launcher_set_patch_path(m.get(), fx.patch.c_str());
    EXPECT_EQ(launcher_play_pressed(m.get()), 0) << c.name;
    EXPECT_STREQ(m->patch_status, "The source ROM must verify before applying a patch.") << c.name;
    EXPECT_EQ(m->exit_code, 0) << c.name;
    EXPECT_EQ(m->view, 4) << c.name;
    EXPECT_EQ(std::string(launcher_launch_path(m.get())), fx.rom) << c.name;
    EXPECT_EQ(read_binary_file(fx.rom.c_str()), file) << c.name;
    EXPECT_EQ(entries(fx.cache), 0) << c.name;
    // Unpatched, the same file launches as it is.
    launcher_toggle_patch(m.get());
    EXPECT_EQ(launcher_play_pressed(m.get()), 1) << c.name;
    EXPECT_EQ(std::string(launcher_launch_path(m.get())), fx.rom) << c.name;
  }
}

// The enhancement offer on the game card: shown for a file whose CRC-32
// matched; "Patch ROM" writes the patched copy beside the game and chooses
// it, "Skip (Play Unpatched)" only closes the offer. Either way it does not
// come back for the next choice of the game.
TEST(PlayPatch, EnhancementOfferPatchesACopyOrIsSkipped) {
  TempDir dir;
  const std::string rom = dir.file("game.bin"), patch = dir.file("tune.ips");
  write_file(rom, rom_bytes());
  write_file(patch, ips_patch());
  const Bytes bytes = rom_bytes();
  ProductDescriptor d = cart_descriptor();
  d.check_crc32 = 1;
  d.expected_crc32 = crc32_buffer(bytes.data(), bytes.size());
  d.audio_patch_offer = 1;
  d.audio_patch_path = patch.c_str();

  LauncherModel m;
  launcher_model_build(&m, nullptr, &d, rom.c_str());
  ASSERT_TRUE(m.audio_patch_shown);
  launcher_write_audio_patch_rom(&m);
  const std::string copy = dir.file("game.tune.bin");
  EXPECT_EQ(std::string(m.game_path), copy);
  EXPECT_EQ(read_binary_file(copy.c_str()), patched_rom());
  EXPECT_EQ(read_binary_file(rom.c_str()), rom_bytes());
  EXPECT_TRUE(m.audio_patch_decided);
  EXPECT_FALSE(m.audio_patch_shown);
  launcher_select_media(&m, rom.c_str());
  EXPECT_FALSE(m.audio_patch_shown);

  LauncherModel skipped;
  launcher_model_build(&skipped, nullptr, &d, rom.c_str());
  ASSERT_TRUE(skipped.audio_patch_shown);
  launcher_skip_audio_patch(&skipped);
  EXPECT_FALSE(skipped.audio_patch_shown);
  EXPECT_TRUE(skipped.audio_patch_decided);
  EXPECT_EQ(std::string(skipped.game_path), rom);
  launcher_select_media(&skipped, rom.c_str());
  EXPECT_FALSE(skipped.audio_patch_shown);
  // With the offer closed, "Patch ROM" has nothing to do.
  std::remove(copy.c_str());
  launcher_write_audio_patch_rom(&skipped);
  EXPECT_TRUE(read_binary_file(copy.c_str()).empty());
  EXPECT_EQ(std::string(skipped.game_path), rom);
}

// The light-gun options flip their flag and hand both to the keybinds file;
// a product without a light gun changes nothing and writes nothing.
class PlayLightGun : public BindsFixture {};

TEST_F(PlayLightGun, TogglesReachTheKeybindsFile) {
  LauncherModel* m = model();
  m->desc.light_gun_option = 1;
  launcher_toggle_lightgun_mouse(m);
  int mouse = -1, crosshair = -1;
  camkeys_lightgun_get("keybinds.ini", &mouse, &crosshair);
  EXPECT_EQ(m->lightgun_mouse, 1);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(crosshair, 0);
  launcher_toggle_lightgun_crosshair(m);
  launcher_toggle_lightgun_mouse(m);
  camkeys_lightgun_get("keybinds.ini", &mouse, &crosshair);
  EXPECT_EQ(mouse, 0);
  EXPECT_EQ(crosshair, 1);

  forget_all();
  std::remove("keybinds.ini");
  LauncherModel* plain = model();
  launcher_toggle_lightgun_mouse(plain);
  launcher_toggle_lightgun_crosshair(plain);
  EXPECT_EQ(plain->lightgun_mouse, 0);
  EXPECT_EQ(plain->lightgun_crosshair, 0);
  EXPECT_EQ(files().count("keybinds.ini"), 0u);
}

// ---- The mods table's say ----

int g_prepared = 0;
std::string g_prepared_path;
const char* g_error = nullptr;
int prepare_ok(void*, const char* path) {
  ++g_prepared;
  g_prepared_path = path;
  return 1;
}
int prepare_fails(void*, const char* path) {
  ++g_prepared;
  g_prepared_path = path;
  return 0;
}
const char* last_error(void*) { return g_error; }

TEST(PlayMods, PrepareLaunchDecidesTheExit) {
  TempDir dir;
  const std::string rom = dir.file("game.bin");
  write_file(rom, rom_bytes());
  struct Case {
    const char* name;
    bool table;
    int (*prepare)(void*, const char*);
    bool has_error_slot;
    const char* error;
    int exit_code;
    const char* status;
  } cases[] = {
      {"no table", false, nullptr, false, nullptr, 1, ""},
      {"table without prepare_launch", true, nullptr, true, "unused", 1, ""},
      {"prepare succeeds", true, prepare_ok, true, nullptr, 1, ""},
      {"prepare fails with the host's text", true, prepare_fails, true, "Unable to save widescreen settings.ini", 0,
       "Unable to save widescreen settings.ini"},
      {"prepare fails, empty text", true, prepare_fails, true, "", 0, "The mod operation failed."},
      {"prepare fails, null text", true, prepare_fails, true, nullptr, 0, "The mod operation failed."},
      {"prepare fails, no error slot", true, prepare_fails, false, nullptr, 0, "The mod operation failed."},
  };
  for (const Case& c : cases) {
    ModsHostApi api{};
    api.prepare_launch = c.prepare;
    if (c.has_error_slot) api.mods_last_error = last_error;
    g_error = c.error;
    g_prepared = 0;
    ProductDescriptor d = cart_descriptor();
    if (c.table) d.mods_api = &api;
    LauncherModel m;
    launcher_model_build(&m, nullptr, &d, rom.c_str());
    m.view = 1;
    launcher_play_pressed(&m);
    EXPECT_EQ(m.exit_code, c.exit_code) << c.name;
    EXPECT_STREQ(m.mods_status, c.status) << c.name;
    EXPECT_EQ(m.view, 1) << c.name;
    if (c.prepare) {
      EXPECT_EQ(g_prepared, 1) << c.name;
      EXPECT_EQ(g_prepared_path, rom) << c.name;
    }
  }
}

TEST(PlayTooltip, DisabledPlayExplainsItself) {
  TempDir dir;
  ProductDescriptor d = cart_descriptor();
  d.check_crc32 = 1;
  LauncherModel m;
  launcher_model_build(&m, nullptr, &d, nullptr);
  char why[160];
  EXPECT_STREQ(launcher_play_disabled_reason(&m, why, sizeof why), "Select a valid ROM first");
  m.game_path_set = 1;
  std::snprintf(m.size_text, sizeof m.size_text, "512 B");
  m.job_running = 1;
  EXPECT_STREQ(launcher_play_disabled_reason(&m, why, sizeof why), "Wait for the current setup job to finish");
  ProductDescriptor disc = disc_descriptor(nullptr);
  LauncherModel dm;
  launcher_model_build(&dm, nullptr, &disc, dir.file("none.cue").c_str());
  dm.firmware_ok = 1;
  dm.game_path_set = 1;
  std::snprintf(dm.size_text, sizeof dm.size_text, "32 B");
  dm.disc_identity.verdict = 3;
  EXPECT_STREQ(launcher_play_disabled_reason(&dm, why, sizeof why), "Select a verified Disc first");
}

}  // namespace
