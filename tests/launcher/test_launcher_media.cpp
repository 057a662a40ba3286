// Choosing and identifying the game file, the disc-set helpers and the media
// config files, on images built here with descriptors made from their own
// digests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/hash.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "tests/support/launcher_models.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;

// The config files are also written beside the program; the tests' program
// folder gets them removed again.
void remove_program_folder_cfgs() {
  // /proc/self/exe is Linux's link to the running executable, so its parent is the program folder
  // whatever the current directory is.
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  // fs::remove only returns false for a file that is not there, so a test that wrote one of the
  // three names can call this too.
  for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"}) fs::remove(folder / name);
}

// The range constructor takes the length from the vector, so zero bytes in an image do not cut the
// string short.
std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The same n gives the same bytes on every run, so digests taken from the image are repeatable.
// The unsigned arithmetic wraps by definition.
std::vector<uint8_t> image(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 0x1234567u;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of a generator that wraps at a power of two
    // repeat after a short cycle.
    b = uint8_t(x >> 16);
  }
  return v;
}

// Each test gets a fresh folder, an image and that image's digests. Descriptors from desc() point
// into sha_, so they must not be used after the fixture is gone.
class Media : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx_media_XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why tmpl is a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    rom_ = image(128 * 1024);
    crc_ = crc32_buffer(rom_.data(), rom_.size());
    // The true digest goes into the second entry: a list of one starts there, while a list of two
    // starts with the entry that cannot match.
    sha256_buffer(rom_.data(), rom_.size(), sha_[1]);
    sha_[0][0] = 0xAA;  // a first entry that matches nothing
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The file lies in the fixture's folder, so TearDown removes it and callers need no clean-up of
  // their own.
  std::string file(const std::string& name, const std::vector<uint8_t>& data) {
    const std::string p = dir_ + "/" + name;
    put(p, bytes(data));
    return p;
  }
  // This product's descriptor with the image's identity.
  ProductDescriptor desc(bool crc, int sha_entries) {
    ProductDescriptor d = tvx_test::launcher_product();
    d.check_crc32 = crc ? 1 : 0;
    d.expected_crc32 = crc_;
    // The list is a flat run of 32-byte digests. One entry gives &sha_[1][0], two give &sha_[0][0]
    // and none gives null; a count above 2 would point before the array.
    d.sha256_list = sha_entries ? &sha_[2 - sha_entries][0] : nullptr;
    d.sha256_count = uint64_t(sha_entries);
    return d;
  }
  // The descriptor may be a temporary that ends with the calling statement; the digests it points
  // to stay alive in the fixture.
  std::unique_ptr<LauncherModel> build(const ProductDescriptor& d, const char* path) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_build(m.get(), nullptr, &d, path);
    return m;
  }

  std::string dir_;
  std::vector<uint8_t> rom_;
  uint32_t crc_ = 0;
  uint8_t sha_[2][32] = {};
};

// The headered file verifies although its whole content has other digests than the image, so the
// 512 bytes in front must be left out of them. The second_sha rows turn the CRC off and show that
// a match in a later list entry is enough.
TEST_F(Media, VerdictsOfImagesAndConfigurations) {
  std::vector<uint8_t> headered(512, 0x55);
  headered.insert(headered.end(), rom_.begin(), rom_.end());
  std::vector<uint8_t> changed = rom_;
  // One flipped bit keeps the size the same, so only the digests can tell this file from the
  // image.
  changed[1000] ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool crc;
    int sha_entries;
    bool verified;
  } cases[] = {
      {"game.bin", rom_, true, 1, true},
      {"headered.bin", headered, true, 1, true},
      {"changed.bin", changed, true, 1, false},
      {"crc_only.bin", rom_, true, 0, true},
      {"second_sha.bin", rom_, false, 2, true},
      {"second_sha_changed.bin", changed, false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = file(c.name, c.data);
    auto m = build(desc(c.crc, c.sha_entries), p.c_str());
    EXPECT_EQ(launcher_game_verified(m.get()), c.verified);
    EXPECT_STREQ(m->display_name, c.name);
    EXPECT_EQ(m->game_path_set, 1);
  }
  // 128 * 1024 + 512 = 131584, which leaves 512 over a multiple of 1024.
  EXPECT_EQ(headered.size(), 131584u);
}

TEST_F(Media, NoPathAndSizeText) {
  auto m = build(desc(true, 1), "");
  EXPECT_EQ(m->game_path_set, 0);
  EXPECT_STREQ(m->display_name, "(none)");
  EXPECT_STREQ(m->size_text, "--");
  EXPECT_FALSE(launcher_game_verified(m.get()));

  // 1048576 bytes are exactly 1.00 MB, and times 8 bits that makes 8 Mbit.
  launcher_select_media(m.get(), file("mb.bin", std::vector<uint8_t>(1048576, 0)).c_str());
  EXPECT_STREQ(m->size_text, "1.00 MB (8 Mbit)");
  // A path that cannot be opened is still taken as the choice and named, but the size from the
  // file before it must not linger.
  launcher_select_media(m.get(), (dir_ + "/missing.bin").c_str());
  EXPECT_STREQ(m->size_text, "--");
  EXPECT_STREQ(m->display_name, "missing.bin");
}

// An SBI file is a companion to a disc and not a game, so choosing one must never replace the game
// path. The two spellings of the extension show that case does not matter.
TEST_F(Media, SideFileWithoutGameKeepsThePath) {
  auto m = build(desc(true, 1), "");
  launcher_select_media(m.get(), "/discs/track.SBI");
  EXPECT_STREQ(m->side_file_error, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(m->game_path_set, 0);
  const std::string p = file("game.bin", rom_);
  launcher_select_media(m.get(), p.c_str());
  launcher_select_media(m.get(), "/discs/track.sbi");  // no resolver in this product
  EXPECT_STREQ(m->game_path, p.c_str());
  EXPECT_TRUE(launcher_game_verified(m.get()));
}

TEST_F(Media, OverlongPathKeepsThePreviousChoice) {
  const std::string p = file("game.bin", rom_);
  auto m = build(desc(true, 1), p.c_str());
  // The folder name has 21 characters, so the path comes to 21 + 1 + 520 + 4 = 546. It must be
  // refused as a whole, since a shortened path would name another file.
  const std::string longer = dir_ + "/" + std::string(520, 'x') + ".bin";
  // The capture has to start before the call and be collected before the checks, or their own
  // output would be swallowed.
  testing::internal::CaptureStderr();
  launcher_select_media(m.get(), longer.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[launcher]"), std::string::npos);
  EXPECT_STREQ(m->game_path, p.c_str());
  EXPECT_TRUE(launcher_game_verified(m.get()));
}

TEST_F(Media, FileOverTheCapIsNotRead) {
  const std::string p = dir_ + "/huge.bin";
  {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Growing an empty file with ftruncate makes it read as zeros without writing its blocks, so
    // the test needs hardly any disk space.
    ASSERT_EQ(ftruncate(fileno(f), off_t(kLauncherMediaMaxBytes + 1024)), 0);  // sparse
    std::fclose(f);
  }
  // Only a CRC configured, matching an all-zero file of that size: a read
  // would verify it.
  std::vector<uint8_t> zeros(size_t(kLauncherMediaMaxBytes + 1024), 0);
  ProductDescriptor d = desc(true, 0);
  d.expected_crc32 = crc32_buffer(zeros.data(), zeros.size());
  zeros.clear();
  // clear() keeps the capacity; shrink_to_fit asks for the large buffer to be given back before
  // the model is built.
  zeros.shrink_to_fit();
  auto m = build(d, p.c_str());
  // The 1024 bytes over the cap vanish in two decimals, and 64 * 8 = 512. The size is reported
  // although the content is not read.
  EXPECT_STREQ(m->size_text, "64.00 MB (512 Mbit)");
  EXPECT_EQ(m->crc32_ok, 0);
  EXPECT_FALSE(launcher_game_verified(m.get()));
}

// Adds a descriptor with a disc list. Its entries point into defaults_ and list_, so both must
// stay unmoved while a model uses them, and list_ limits n to 8.
class Discs : public Media {
 protected:
  ProductDescriptor disc_desc(int n) {
    ProductDescriptor d = desc(true, 0);
    d.platform_title = "ORBIS DISC";
    for (int i = 0; i < n; ++i) {
      defaults_.push_back(dir_ + "/default" + std::to_string(i + 1) + ".cue");
      list_[i] = DescriptorDisc{i + 1, nullptr, nullptr};
    }
    // The pointers are taken in a second pass because push_back may move the strings while the
    // list is still growing.
    for (int i = 0; i < n; ++i) list_[i].default_path = defaults_[i].c_str();
    d.disc_list = list_;
    d.disc_count = n;
    return d;
  }
  std::vector<std::string> defaults_;
  DescriptorDisc list_[8] = {};
};

TEST_F(Discs, SetFindsDiscTwoButNotFromDiscTen) {
  // The second disc_desc(2) call appends two more strings. Room for 8 keeps the pointers handed to
  // the first model valid, as no reallocation happens.
  defaults_.reserve(8);
  auto m = build(disc_desc(2), "");
  ASSERT_EQ(launcher_disc_count(m.get()), 2);
  const std::string one = file("Quest (Disc 1).cue", {1});
  const std::string two = file("Quest (Disc 2).cue", {2});
  launcher_set_disc_path(m.get(), 0, one.c_str());
  // The result is the number of discs newly found: slot 0 was given, and only slot 1 gets filled.
  // The label "Disc 2" comes from the number, since the entry's own label is null.
  EXPECT_EQ(launcher_locate_disc_set(m.get()), 1);
  EXPECT_STREQ(launcher_disc_path(m.get(), 1), two.c_str());
  EXPECT_STREQ(launcher_disc_label(m.get(), 1), "Disc 2");

  auto m2 = build(disc_desc(2), "");
  file("Other (Disc 20).cue", {3});
  file("Other (Disc 2)0.cue", {3});
  // "Disc 1" is also the start of "Disc 10", and putting a 2 in place of that 1 would give the
  // existing "(Disc 20)". The number has to be matched whole, so nothing is found.
  launcher_set_disc_path(m2.get(), 0, file("Other (Disc 10).cue", {4}).c_str());
  EXPECT_EQ(launcher_locate_disc_set(m2.get()), 0);
  EXPECT_STREQ(m2->disc_paths[1], "");
}

TEST_F(Discs, DiscCfgKeepsAnEmptyFirstLine) {
  defaults_.reserve(8);
  auto m = build(disc_desc(3), "");
  const std::string two = file("b.cue", {1}), three = file("c.cue", {2});
  launcher_set_disc_path(m.get(), 1, two.c_str());
  launcher_set_disc_path(m.get(), 2, three.c_str());
  const fs::path cwd = fs::current_path();
  // The config files go to the current folder as well, so it is switched for the save and put back
  // before the checks.
  fs::current_path(dir_);
  launcher_save_media_cfg(m.get());
  remove_program_folder_cfgs();
  fs::current_path(cwd);
  // The line position tells the disc, so the unset first disc must leave a blank line; without it
  // disc 2 would be read back as disc 1.
  EXPECT_EQ(slurp(dir_ + "/disc.cfg"), "\n" + two + "\n" + three + "\n");
  EXPECT_FALSE(exists(dir_ + "/bios.cfg"));
}

TEST(MediaSingleFile, MediaConfigAndHostNotice) {
  // The callback is a lambda without captures and cannot reach a local variable, but it can use a
  // static one.
  static std::string seen;
  ProductDescriptor d = tvx_test::launcher_product();
  // The unary plus turns the lambda into a plain function pointer, which the cast then stores
  // under the generic type. It may only be called after a cast back to this signature.
  d.media_chosen = reinterpret_cast<DescriptorFn>(+[](void*, const char* rom, const char* fw) {
    seen = std::string(rom) + "|" + fw;
  });
  auto m = tvx_test::launcher_build(d);
  launcher_select_media(m.get(), "/roms/game.bin");
  char tmpl[] = "/tmp/tvx_media_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path cwd = fs::current_path();
  fs::current_path(tmpl);
  launcher_save_media_cfg(m.get());
  remove_program_folder_cfgs();
  fs::current_path(cwd);
  EXPECT_EQ(slurp(std::string(tmpl) + "/rom.cfg"), "/roms/game.bin\n");
  EXPECT_EQ(slurp(std::string(tmpl) + "/disc.cfg"), "/roms/game.bin\n");
  // Nothing follows the bar: with no firmware chosen the host gets an empty text and not null,
  // which the string building above could not take.
  EXPECT_EQ(seen, "/roms/game.bin|");
  fs::remove_all(tmpl);
}

}  // namespace
