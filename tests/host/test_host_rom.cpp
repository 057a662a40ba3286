#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/hash.h"
#include "host/host_rom.h"
#include "host_test_util.h"

namespace {

using host_test::TempDir;
using host_test::write_file;

std::vector<uint8_t> image(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 37 + 11);
  return v;
}

std::string hex(const uint8_t d[32]) {
  char out[65];
  sha256_hex(d, out);
  return out;
}

// The identity of an image, as the build would be configured for it.
RomIdentity identity_of(const std::vector<uint8_t>& img) {
  uint8_t d[32];
  sha256_buffer(img.data(), img.size(), d);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", crc32_bitwise(img.data(), img.size()));
  RomIdentity id;
  rom_identity_from_texts(std::to_string(img.size()).c_str(), crc, hex(d).c_str(), &id);
  return id;
}

TEST(HostRom, ParseHexDigest) {
  uint8_t out[32];
  std::string lower = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  ASSERT_EQ(parse_hex_digest(lower.c_str(), out), 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], i);
  std::string upper = "FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";
  ASSERT_EQ(parse_hex_digest(upper.c_str(), out), 1);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[15], 0x00);
  uint8_t keep[32];
  std::memset(keep, 0x5A, 32);
  std::memcpy(out, keep, 32);
  for (std::string bad : {lower.substr(1), lower + "0", lower.substr(0, 63) + "g", std::string("")}) {
    EXPECT_EQ(parse_hex_digest(bad.c_str(), out), 0) << bad;
    EXPECT_EQ(std::memcmp(out, keep, 32), 0) << "refused text changed the output";
  }
  EXPECT_EQ(parse_hex_digest(nullptr, out), 0);
}

TEST(HostRom, IdentityFromConfigurationTexts) {
  RomIdentity id;
  testing::internal::CaptureStderr();
  rom_identity_from_texts("", "", "", &id);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rom_identity_configured(&id), 0);

  rom_identity_from_texts("131072", "0x1234abcd", std::string(64, 'a').c_str(), &id);
  EXPECT_EQ(id.size, 131072u);
  EXPECT_EQ(id.has_crc32, 1);
  EXPECT_EQ(id.crc32, 0x1234ABCDu);
  EXPECT_EQ(id.has_sha256, 1);
  EXPECT_EQ(id.sha256[0], 0xAA);
  EXPECT_EQ(rom_identity_configured(&id), 1);

  rom_identity_from_texts("0x20000", "DEADBEEF", "", &id);
  EXPECT_EQ(id.size, 0x20000u);
  EXPECT_EQ(id.crc32, 0xDEADBEEFu);
  EXPECT_EQ(id.has_sha256, 0);

  // Malformed values are reported and left out, never half-read.
  testing::internal::CaptureStderr();
  rom_identity_from_texts("12k", "123456789", "abc", &id);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(id.size, 0u);
  EXPECT_EQ(id.has_crc32, 0);
  EXPECT_EQ(id.has_sha256, 0);
  EXPECT_EQ(host_test::count_of(err, "[host] ignoring malformed ROM"), 3u) << err;
}

TEST(HostRom, MatchingImagePasses) {
  auto img = image(4096);
  RomIdentity id = identity_of(img);
  char msg[256];
  EXPECT_EQ(rom_identity_check(&id, img.data(), img.size(), msg), 1);
  EXPECT_STREQ(msg, "");
}

TEST(HostRom, OneByteLongerReportsOnlyTheSize) {
  auto img = image(4096);
  RomIdentity id = identity_of(img);
  auto longer = img;
  longer.push_back(0);
  char msg[256];
  EXPECT_EQ(rom_identity_check(&id, longer.data(), longer.size(), msg), 0);
  EXPECT_STREQ(msg, "size=4097, expected=4096");
}

TEST(HostRom, CrcCheckedWithoutExpectedSize) {
  auto img = image(3000);
  RomIdentity id = identity_of(img);
  id.size = 0;
  id.has_sha256 = 0;
  auto other = img;
  other[1234] ^= 1;
  char msg[256];
  EXPECT_EQ(rom_identity_check(&id, img.data(), img.size(), msg), 1);
  EXPECT_EQ(rom_identity_check(&id, other.data(), other.size(), msg), 0);
  char want[64];
  std::snprintf(want, sizeof want, "CRC32=%08X, expected=%08X", crc32_bitwise(other.data(), other.size()),
                crc32_bitwise(img.data(), img.size()));
  EXPECT_STREQ(msg, want);
  // A longer file is still caught by its CRC when no size is expected.
  auto longer = img;
  longer.push_back(7);
  EXPECT_EQ(rom_identity_check(&id, longer.data(), longer.size(), msg), 0);
  EXPECT_EQ(std::strncmp(msg, "CRC32=", 6), 0) << msg;
}

TEST(HostRom, ShaCheckedWhenSizeAndCrcAgree) {
  auto img = image(2048);
  RomIdentity id = identity_of(img);
  id.sha256[31] ^= 0x80;  // the configured digest names some other image
  char msg[256];
  EXPECT_EQ(rom_identity_check(&id, img.data(), img.size(), msg), 0);
  EXPECT_EQ(std::string(msg), "SHA-256 differs from " + std::string(id.sha256_text));
}

TEST(HostRom, NothingConfiguredAcceptsAnyImage) {
  RomIdentity id;
  rom_identity_from_texts("", "", "", &id);
  auto img = image(10);
  char msg[256];
  EXPECT_EQ(rom_identity_check(&id, img.data(), img.size(), msg), 1);
}

TEST(HostRom, LoadReadsTheWholeFile) {
  TempDir dir;
  auto img = image(70000);
  write_file(dir.file("rom.bin"), std::string(img.begin(), img.end()));
  uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(host_rom_load(dir.file("rom.bin").c_str(), &data, &size), 1);
  ASSERT_EQ(size, img.size());
  EXPECT_EQ(std::memcmp(data, img.data(), size), 0);
  std::free(data);
}

TEST(HostRom, LoadLimits) {
  TempDir dir;
  struct Case {
    const char* name;
    off_t size;  // -1: no file, -2: a directory, -3: a FIFO
    int ok;
    // After "cannot open ROM <path>" when it starts with ':'; a size refusal
    // is followed by " (<path>)".
    const char* message;
  } cases[] = {
      {"empty", 0, 0, "ROM size out of range: 0 bytes"},
      {"largest", off_t(kRomMaxBytes), 1, ""},
      {"one over", off_t(kRomMaxBytes) + 1, 0, "ROM size out of range: 8388609 bytes"},
      {"six GiB", off_t(6) << 30, 0, "ROM size out of range: 6442450944 bytes"},
      {"missing", -1, 0, ": No such file or directory\n"},
      {"fifo", -3, 0, ": a FIFO, not a regular file\n"},  // refused at once, not waited on
  };
  for (const auto& c : cases) {
    std::string path = dir.file(c.name);
    if (c.size >= 0) {
      write_file(path, "");
      ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    } else if (c.size == -2) {
      ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
    } else if (c.size == -3) {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    }
    std::string want = c.message[0] == ':'   ? "cannot open ROM " + path + c.message
                       : c.message[0] == 'R' ? std::string(c.message) + " (" + path + ")\n"
                                             : c.message;
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    size_t size = 99;
    testing::internal::CaptureStderr();
    int ok = host_rom_load(path.c_str(), &data, &size);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(err, want) << c.name;
    if (ok) {
      EXPECT_EQ(size, size_t(c.size));
      std::free(data);
    } else {
      EXPECT_EQ(data, nullptr) << c.name;
      EXPECT_EQ(size, 0u) << c.name;
    }
  }
}

TEST(HostRom, DirectoryIsAReadError) {
  TempDir dir;
  uint8_t* data = nullptr;
  size_t size = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_rom_load(dir.path().c_str(), &data, &size), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot open ROM " + dir.path() + ": a directory, not a file\n");
}

}  // namespace

namespace {

TEST(HostRom, AcceptTakesTheDataAfterACopierHeader) {
  const std::vector<uint8_t> img = image(2048);
  const RomIdentity id = identity_of(img);
  std::vector<uint8_t> headered(512, 0xEE);
  headered.insert(headered.end(), img.begin(), img.end());
  struct Case {
    const char* name;
    const RomIdentity* id;
    std::vector<uint8_t> file;
    int accepted;
    size_t size_after;
  } cases[] = {
      {"whole image", &id, img, 1, img.size()},
      {"headered image", &id, headered, 1, img.size()},
      {"headered, nothing configured", nullptr, headered, 1, headered.size()},
      {"changed after the header", &id, headered, 0, headered.size()},
  };
  cases[3].file[600] ^= 1;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t size = c.file.size();
    char message[256];
    EXPECT_EQ(rom_identity_accept(c.id, c.file.data(), &size, message), c.accepted);
    EXPECT_EQ(size, c.size_after);
    if (c.accepted && c.size_after == img.size()) {
      EXPECT_EQ(std::memcmp(c.file.data(), img.data(), size), 0);
    }
    if (!c.accepted) {
      EXPECT_NE(std::string(message).find("size="), std::string::npos);
    }
  }
}

}  // namespace
