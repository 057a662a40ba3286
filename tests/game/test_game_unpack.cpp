// The decruncher ($00FD60 with $00FE06 and $00FE12) against the test encoder
// and the reference decoder, and the three front-end loaders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"
#include "tests/game/pack_encoder.h"
#include "tests/game/pack_reference.h"

namespace {

constexpr uint32_t kUnpack = 0x00FD60;
constexpr uint32_t kBlockEnd = 0x01F000;  // test blocks end here in the synthetic ROM
constexpr uint32_t kOut = 0xFF4000;       // output area
constexpr uint8_t kFill = 0xA5;           // RAM around the output before a run

// Bytes with something for every command form: random stretches, runs,
// stretches repeated from up to a little over 4 KiB back, a small alphabet.
std::vector<uint8_t> sample_data(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  while (out.size() < n) {
    const size_t room = n - out.size();
    switch (rng() % 4) {
      case 0:
        for (size_t i = 0, k = 1 + rng() % 40; i < k && i < room; ++i) out.push_back(uint8_t(rng()));
        break;
      case 1: {
        const uint8_t v = uint8_t(rng());
        for (size_t i = 0, k = 2 + rng() % 300; i < k && i < room; ++i) out.push_back(v);
        break;
      }
      case 2: {
        if (out.empty()) break;
        const size_t reach = std::min<size_t>(out.size(), 4200);
        const size_t d = (rng() % 3 == 0 && reach > 300) ? reach - rng() % 300 : 1 + rng() % reach;
        for (size_t i = 0, k = 2 + rng() % 300; i < k && i < room; ++i) out.push_back(out[out.size() - d]);
        break;
      }
      default:
        for (size_t i = 0, k = 1 + rng() % 60; i < k && i < room; ++i) out.push_back(uint8_t('a' + rng() % 4));
        break;
    }
  }
  return out;
}

// What one run of the decruncher left.
struct Unpacked {
  GameRun run;
  std::vector<uint8_t> out;
  bool guards_kept = true;  // the bytes just below and above the output untouched
};

// Puts the block into the ROM ending at kBlockEnd and runs the decruncher
// into start (any 32-bit form of a work-RAM address).
Unpacked unpack(GameRig& rig, const PackBlock& block, uint32_t start = kOut) {
  rig.rom().put_bytes(kBlockEnd - uint32_t(block.bytes.size()), block.bytes.data(), block.bytes.size());
  rig.rom().load();
  const uint32_t s = start & 0xFFFFFF;
  for (uint32_t a = s - 16; a < s + block.length + 16; ++a) rig.ram8(a, kFill);
  rig.set(ram_pack_end, kBlockEnd);
  rig.set(ram_pack_out, start);
  rig.set(ram_pack_len, 0xDEAD);
  Unpacked u;
  u.run = rig.run(kUnpack);
  for (uint32_t i = 0; i < block.length; ++i) u.out.push_back(rig.ram8(s + i));
  for (uint32_t i = 1; i <= 16; ++i)
    if (rig.ram8(s - i) != kFill || rig.ram8(s + block.length - 1 + i) != kFill) u.guards_kept = false;
  return u;
}

// The registers the decruncher leaves, checked after every run.
void expect_registers(const PackBlock& block, uint32_t start) {
  EXPECT_EQ(g_cpu.d[5], 0u);
  EXPECT_EQ(g_cpu.a[1], start);
  EXPECT_EQ(g_cpu.a[0] & 0xFFFFFF, kBlockEnd - block.bytes.size());  // the lowest long taken
}

PackBlock encode_forced(const std::vector<uint8_t>& data, const std::vector<PackCommand>& commands,
                        const PackOptions& options = {}) {
  PackBlock b;
  std::string error;
  EXPECT_TRUE(pack_encode_commands(data.data(), data.size(), commands, options, &b, &error)) << error;
  return b;
}

std::vector<int> kinds_of(const std::vector<PackCommand>& commands) {
  std::vector<int> k;
  for (const PackCommand& c : commands) k.push_back(int(c.kind));
  return k;
}

// ---- the encoder and the reference decoder on their own ----

TEST(PackFormat, EncoderAndReferenceAgreeAndTheReferenceRefusesBadBlocks) {
  std::mt19937 rng(7);
  const std::vector<uint8_t> data = sample_data(rng, 2000);
  const PackBlock b = pack_encode(data);
  ASSERT_FALSE(b.bytes.empty());
  PackDecoded d = pack_reference_decode(b.bytes.data(), b.bytes.size());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.out, data);
  EXPECT_EQ(d.lowest, 0u);
  EXPECT_EQ(d.kinds, kinds_of(b.commands));
  EXPECT_EQ(d.refill_at.size(), b.refills.size());

  // Cut off the lowest long: the stream runs out instead of reading outside.
  d = pack_reference_decode(b.bytes.data() + 4, b.bytes.size() - 4);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "bit stream runs below the block");
  // A wrong check long.
  PackOptions flip;
  flip.check_flip = 0x00010000;
  const PackBlock bad = pack_encode(data, flip);
  d = pack_reference_decode(bad.bytes.data(), bad.bytes.size());
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.out, data);
  EXPECT_EQ(d.check, 0x00010000u);
  // A length larger than the commands cover: a copy reaches unwritten bytes
  // or the stream runs out, but nothing is read or written outside.
  std::vector<uint8_t> longer = b.bytes;
  longer[longer.size() - 1] ^= 0x40;
  d = pack_reference_decode(longer.data(), longer.size());
  EXPECT_FALSE(d.ok);
}

TEST(PackFormat, EncoderRefusesCommandsThatDoNotReproduceTheData) {
  const std::vector<uint8_t> data = {1, 2, 3, 3, 3};
  PackBlock b;
  std::string error;
  // Decoding order is from the top: 3, 3, 3 first.
  EXPECT_TRUE(pack_encode_commands(data.data(), data.size(),
                                   {{PackKind::kLiteral, 1, 0}, {PackKind::kCopy2, 2, 1}, {PackKind::kLiteral, 2, 0}},
                                   {}, &b, &error))
      << error;
  EXPECT_FALSE(pack_encode_commands(data.data(), data.size(), {{PackKind::kCopy2, 2, 1}, {PackKind::kLiteral, 3, 0}},
                                    {}, &b, &error));
  EXPECT_FALSE(pack_encode_commands(data.data(), data.size(), {{PackKind::kLiteral, 4, 0}}, {}, &b, &error));
  EXPECT_EQ(error, "commands end 1 bytes above the start of the output");
  EXPECT_FALSE(pack_encode_commands(data.data(), data.size(), {{PackKind::kLiteral, 1, 0}, {PackKind::kCopy2, 3, 1}},
                                    {}, &b, &error));
}

// ---- the translated decruncher ----

TEST(Unpack, SeededRoundTripsMatchTheReferenceDecoderByteForByte) {
  GameRig rig;
  rig.units({19});
  rig.install();
  std::mt19937 rng(20261217);
  int kinds[kPackKinds] = {};
  unsigned max_offset = 0;
  for (int i = 0; i < 300; ++i) {
    const size_t n = 1 + rng() % (i < 20 ? 40 : i % 4 == 0 ? 4800 : 3000);
    const std::vector<uint8_t> data = sample_data(rng, n);
    const PackBlock block = pack_encode(data);
    ASSERT_EQ(block.length, n);
    for (const PackCommand& c : block.commands) {
      ++kinds[int(c.kind)];
      if (c.kind != PackKind::kLiteral && c.kind != PackKind::kLiteralLong)
        max_offset = std::max<unsigned>(max_offset, c.offset);
    }
    const PackDecoded ref = pack_reference_decode(block.bytes.data(), block.bytes.size());
    ASSERT_TRUE(ref.ok) << "block " << i << ": " << ref.error;
    ASSERT_EQ(ref.out, data) << "block " << i;
    g_cpu.d[6] = 0x66666666;
    g_cpu.d[7] = 0x77777777;
    g_cpu.a[3] = 0x33333333;
    g_cpu.a[4] = 0x44444444;
    const uint32_t a7 = g_cpu.a[7];
    const Unpacked u = unpack(rig, block);
    ASSERT_TRUE(u.run.finished) << "block " << i;
    ASSERT_EQ(u.out, ref.out) << "block " << i << " of " << n << " bytes";
    EXPECT_TRUE(u.guards_kept) << "block " << i;
    EXPECT_EQ(rig.get(ram_pack_len), n & 0xFFFF);
    expect_registers(block, kOut);
    EXPECT_EQ(g_cpu.d[6], 0x66666666u);
    EXPECT_EQ(g_cpu.d[7], 0x77777777u);
    EXPECT_EQ(g_cpu.a[3], 0x33333333u);
    EXPECT_EQ(g_cpu.a[4], 0x44444444u);
    EXPECT_EQ(g_cpu.a[7], a7);
  }
  for (int k = 0; k < kPackKinds; ++k) EXPECT_GT(kinds[k], 10) << "command form " << k;
  EXPECT_GT(max_offset, 3500u);
  EXPECT_LE(max_offset, 4095u);
}

// Forced command lists for the edge cases; each round-trips through the
// translated routine and the reference alike.
struct EdgeCase {
  const char* what;
  std::vector<uint8_t> data;
  std::vector<PackCommand> commands;
  PackOptions options;
};

std::vector<EdgeCase> edge_cases() {
  std::mt19937 rng(99);
  std::vector<EdgeCase> cases;
  auto random_bytes = [&](size_t n, uint8_t low = 0) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(low + rng() % (256 - low));
    return v;
  };
  {
    EdgeCase c{"B0 = 0", random_bytes(20), {}, {}};
    c.commands = pack_parse(c.data.data(), c.data.size());
    c.options.b0_bits = 0;
    c.options.b0_zero = true;
    cases.push_back(c);
  }
  {
    EdgeCase c{"B0 = 1", random_bytes(20), {}, {}};
    c.commands = pack_parse(c.data.data(), c.data.size());
    c.options.b0_bits = 0;
    cases.push_back(c);
  }
  {
    // The top three bytes are zero literals: 39 zero bits, so with five bits
    // in B0 the first refill long is 0; the bytes below are non-zero, so a
    // refill one bit early or late would change them.
    EdgeCase c{"refill long of 0", random_bytes(30, 1), {}, {}};
    for (int i = 0; i < 3; ++i) c.data[c.data.size() - 1 - i] = 0;
    c.commands = {{PackKind::kLiteral, 1, 0}, {PackKind::kLiteral, 1, 0}, {PackKind::kLiteral, 1, 0},
                  {PackKind::kLiteralLong, 27, 0}};
    c.options.b0_bits = 5;
    cases.push_back(c);
  }
  {
    EdgeCase c{"offset 1 count 5", random_bytes(16), {}, {}};
    for (int i = 1; i <= 5; ++i) c.data[c.data.size() - 1 - i] = c.data.back();
    c.commands = {{PackKind::kLiteral, 1, 0}, {PackKind::kCopyLong, 5, 1}, {PackKind::kLiteralLong, 10, 0}};
    cases.push_back(c);
  }
  {
    // From the top: 4095 literal bytes, a 256-byte copy from 4095 above,
    // then a 264-byte literal run.
    EdgeCase c{"longest commands", random_bytes(264 + 256 + 4095), {}, {}};
    for (size_t j = 264; j < 520; ++j) c.data[j] = c.data[j + 4095];
    for (int i = 0; i < 15; ++i) c.commands.push_back({PackKind::kLiteralLong, 264, 0});
    c.commands.push_back({PackKind::kLiteralLong, 135, 0});
    c.commands.push_back({PackKind::kCopyLong, 256, 4095});
    c.commands.push_back({PackKind::kLiteralLong, 264, 0});
    cases.push_back(c);
  }
  {
    // Every short form once, with offsets at their widths' limits.
    std::vector<uint8_t> d = random_bytes(1100);
    const size_t n = d.size();
    // From the top: literal 8, copy2 (d 255), copy3 (d 511), copy4 (d 1023).
    // The sources must already be written: take them from the top 1100-byte
    // stretch, which the literal runs fill first.
    EdgeCase c{"short copies at their largest offsets", d, {}, {}};
    std::vector<PackCommand>& k = c.commands;
    for (int i = 0; i < 4; ++i) k.push_back({PackKind::kLiteralLong, 264, 0});  // 1056 bytes
    k.push_back({PackKind::kLiteral, 8, 0});                                     // 1064
    size_t p = n - 1064;
    auto copy = [&](PackKind kind, size_t count, size_t off) {
      for (size_t i = 1; i <= count; ++i) c.data[p - i] = c.data[p - i + off];
      k.push_back({kind, uint16_t(count), uint16_t(off)});
      p -= count;
    };
    copy(PackKind::kCopy2, 2, 255);
    copy(PackKind::kCopy3, 3, 511);
    copy(PackKind::kCopy4, 4, 1023);
    k.push_back({PackKind::kLiteral, uint16_t(p > 8 ? 8 : p), 0});
    p -= k.back().count;
    if (p) k.push_back({PackKind::kLiteralLong, uint16_t(p), 0});
    cases.push_back(c);
  }
  return cases;
}

TEST(Unpack, EdgeCasesRoundTrip) {
  GameRig rig;
  rig.units({19});
  rig.install();
  for (const EdgeCase& c : edge_cases()) {
    SCOPED_TRACE(c.what);
    const PackBlock block = encode_forced(c.data, c.commands, c.options);
    ASSERT_FALSE(block.bytes.empty());
    const PackDecoded ref = pack_reference_decode(block.bytes.data(), block.bytes.size());
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_EQ(ref.out, c.data);
    EXPECT_EQ(ref.kinds, kinds_of(c.commands));
    const Unpacked u = unpack(rig, block);
    ASSERT_TRUE(u.run.finished);
    EXPECT_EQ(u.out, c.data);
    EXPECT_TRUE(u.guards_kept);
    EXPECT_EQ(rig.get(ram_pack_len), c.data.size());
    expect_registers(block, kOut);
  }
}

TEST(Unpack, FirstBufferLongWithoutDataBitsStillCountsInTheCheck) {
  for (const bool zero : {true, false}) {
    SCOPED_TRACE(zero ? "B0 = 0" : "B0 = 1");
    const std::vector<uint8_t> data = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    PackOptions o;
    o.b0_bits = 0;
    o.b0_zero = zero;
    const PackBlock block = encode_forced(data, {{PackKind::kLiteralLong, 9, 0}}, o);
    EXPECT_EQ(block.b0, zero ? 0u : 1u);
    const PackDecoded ref = pack_reference_decode(block.bytes.data(), block.bytes.size());
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_FALSE(ref.refill_at.empty());
    EXPECT_EQ(ref.refill_at[0], 0u);  // the very first bit comes from B1
    // K includes B0: with B0 = 1 a decruncher that left B0 out of the check
    // would end at the ILLEGAL instead of returning.
    EXPECT_EQ(block.check, block.b0 ^ block.refills[0] ^ (block.refills.size() > 1 ? block.refills[1] : 0) ^
                               (block.refills.size() > 2 ? block.refills[2] : 0));
    GameRig rig;
    rig.units({19});
    rig.install();
    const Unpacked u = unpack(rig, block);
    ASSERT_TRUE(u.run.finished);
    EXPECT_EQ(u.out, data);
    expect_registers(block, kOut);
  }
}

TEST(Unpack, RefillLongOfZeroGivesThirtyTwoZeroBits) {
  const std::vector<EdgeCase> cases = edge_cases();
  const EdgeCase& c = cases[2];
  const PackBlock block = encode_forced(c.data, c.commands, c.options);
  ASSERT_GE(block.refills.size(), 2u);
  EXPECT_EQ(block.refills[0], 0u);
  const PackDecoded ref = pack_reference_decode(block.bytes.data(), block.bytes.size());
  ASSERT_TRUE(ref.ok) << ref.error;
  ASSERT_GE(ref.refill_at.size(), 2u);
  EXPECT_EQ(ref.refill_at[0], 5u);
  EXPECT_EQ(ref.refill_at[1], 37u);  // exactly 32 bits after the zero long
  GameRig rig;
  rig.units({19});
  rig.install();
  const Unpacked u = unpack(rig, block);
  ASSERT_TRUE(u.run.finished);
  EXPECT_EQ(u.out, c.data);
}

TEST(Unpack, OutputStartInEitherFormOfTheWorkRamAddress) {
  std::mt19937 rng(5);
  const std::vector<uint8_t> data = sample_data(rng, 1500);
  const PackBlock block = pack_encode(data);
  for (const uint32_t start : {0x00FF4000u, 0xFFFF4000u}) {
    GameRig rig;
    rig.units({19});
    rig.install();
    const Unpacked u = unpack(rig, block, start);
    ASSERT_TRUE(u.run.finished);
    EXPECT_EQ(u.out, data);
    EXPECT_TRUE(u.guards_kept);
    EXPECT_EQ(g_cpu.a[1], start);
    EXPECT_EQ(g_cpu.a[2], start);  // the write pointer ends at the start
    EXPECT_EQ(g_cpu.d[5], 0u);
  }
}

// The death test's child reports whether the output was complete when the
// trap ended it.
std::vector<uint8_t>* g_expected_output = nullptr;
void report_output_on_abort(int) {
  bool complete = g_expected_output != nullptr;
  if (complete)
    for (size_t i = 0; i < g_expected_output->size(); ++i)
      if (g_work_ram[(kOut + i) & 0xFFFF] != (*g_expected_output)[i]) complete = false;
  const char* text = complete ? "output complete\n" : "output incomplete\n";
  ssize_t unused = write(2, text, std::strlen(text));
  (void)unused;
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

TEST(UnpackDeathTest, WrongCheckEndsAtTheIllegalInstructionAfterTheOutput) {
  std::mt19937 rng(3);
  static std::vector<uint8_t> data = sample_data(rng, 800);
  PackOptions o;
  o.check_flip = 0x80000001;
  const PackBlock block = pack_encode(data, o);
  EXPECT_DEATH(
      {
        g_expected_output = &data;
        std::signal(SIGABRT, report_output_on_abort);
        GameRig rig;
        rig.units({19});
        rig.install();
        unpack(rig, block);
      },
      "\\[ILLEGAL\\] m68k trap vec=4 pc=00FE04 opcode=4AFC.*output complete");
}

}  // namespace

// ---- the front-end loaders ----

namespace {

struct LoaderBlock {
  uint32_t end;
  uint16_t vram;  // where its words go
  std::vector<uint8_t> data;
};

// Packs each block into the ROM at its end address, fills VRAM with a
// marker, and records the VDP's write address as each unpack begins.
struct LoaderRun {
  std::vector<uint32_t> vdp_at_unpack;  // code << 16 | address
  GameRun run;
};

constexpr uint16_t kVramMark = 0xEEEE;

LoaderRun run_loader(uint32_t entry, const std::vector<LoaderBlock>& blocks) {
  GameRig rig;
  rig.units({17, 19});
  LoaderRun lr;
  rig.fake(
      kUnpack,
      [&lr] {
        lr.vdp_at_unpack.push_back(uint32_t(g_machine.vdp.code & 0x0F) << 16 | g_machine.vdp.address);
        rom_00FD60();  // the real decruncher returns for the fake
      },
      0);
  for (const LoaderBlock& b : blocks) {
    const PackBlock p = pack_encode(b.data);
    rig.rom().put_bytes(b.end - uint32_t(p.bytes.size()), p.bytes.data(), p.bytes.size());
  }
  for (uint32_t a = 0; a < 0x10000; a += 2) GameRig::vram_put16(a, kVramMark);
  rig.set(ram_pack_out, kOut);
  rig.install();
  lr.run = rig.run(entry);
  return lr;
}

void expect_words_at(uint16_t vram, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    ASSERT_EQ(GameRig::vram16(vram + i), uint16_t(data[i] << 8 | data[i + 1])) << "byte " << i;
  // An odd last byte is not sent.
  EXPECT_EQ(GameRig::vram16(vram + (data.size() & ~size_t(1))), kVramMark);
}

TEST(Loaders, FrontEndPicturesGoToVramZeroAsHalfTheirLengthInWords) {
  std::mt19937 rng(31);
  struct Case {
    uint32_t entry, end;
    size_t length;
  } const cases[] = {{0x00F186, 0x01A018, 1201}, {0x00F1B6, 0x015AF8, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(game_entry_name(c.entry));
    const std::vector<uint8_t> data = sample_data(rng, c.length);
    const LoaderRun lr = run_loader(c.entry, {{c.end, 0x0000, data}});
    ASSERT_TRUE(lr.run.finished);
    EXPECT_EQ(lr.vdp_at_unpack, (std::vector<uint32_t>{0x10000}));  // VRAM write at $0000 first
    expect_words_at(0x0000, data);
  }
}

TEST(Loaders, EndScreenFillsVramZeroThenE000) {
  std::mt19937 rng(32);
  const std::vector<uint8_t> first = sample_data(rng, 1000), second = sample_data(rng, 301);
  const LoaderRun lr = run_loader(0x00F1E6, {{0x019810, 0x0000, first}, {0x019CB4, 0xE000, second}});
  ASSERT_TRUE(lr.run.finished);
  EXPECT_EQ(lr.vdp_at_unpack, (std::vector<uint32_t>{0x10000, 0x1E000}));
  expect_words_at(0x0000, first);
  expect_words_at(0xE000, second);
}

TEST(Loaders, LengthLowWordOfTwoSendsOneWord) {
  // A block of $10002 bytes leaves $0002 in the length word.
  GameRig rig;
  rig.units({17});
  rig.fake(kUnpack, [] { glue_write16(ram_pack_len.addr, 0x0002); });
  rig.ram16(kOut, 0x1234);
  rig.ram16(kOut + 2, 0x5678);
  rig.set(ram_pack_out, kOut);
  for (uint32_t a = 0; a < 8; a += 2) GameRig::vram_put16(a, kVramMark);
  rig.install();
  ASSERT_TRUE(rig.run(0x00F186).finished);
  EXPECT_EQ(GameRig::vram16(0), 0x1234);
  EXPECT_EQ(GameRig::vram16(2), kVramMark);
  EXPECT_EQ(g_cpu.d[0] & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(g_cpu.a[0], kOut + 2);
}

}  // namespace

// ---- the two helpers on their own ----

namespace {

TEST(UnpackHelpers, RefillTakesTheNextLongBelowIntoTheCheck) {
  for (const uint32_t w : {0x12345679u, 0x8000000Au, 0u}) {
    GameRig rig;
    rig.units({19});
    rig.rom().put32(0x001000, w);
    g_cpu.a[0] = 0x001004;
    g_cpu.d[5] = 0x0F0F0F0F;
    g_cpu.d[0] = 0;
    rig.install();
    ASSERT_TRUE(rig.run(0x00FE06).finished);
    EXPECT_EQ(g_cpu.a[0], 0x001000u);
    EXPECT_EQ(g_cpu.d[0], (w >> 1) | 0x80000000u);
    EXPECT_EQ(g_cpu.d[5], 0x0F0F0F0Fu ^ w);
    EXPECT_EQ((g_cpu.sr & kSrC) != 0, (w & 1) != 0);
    EXPECT_EQ((g_cpu.sr & kSrX) != 0, (w & 1) != 0);
  }
}

TEST(UnpackHelpers, FieldReadsFirstBitHighestAcrossARefill) {
  GameRig rig;
  rig.units({19});
  // Two data bits (1, 0) left under the marker, then the long 0b...0101.
  rig.rom().put32(0x001000, 0x00000005);
  g_cpu.a[0] = 0x001004;
  g_cpu.d[0] = 0x00000005;  // marker at bit 2, data 1 then 0
  g_cpu.d[1] = 0xABCD0000u | 5;
  g_cpu.d[2] = 0x1234FFFF;
  g_cpu.d[5] = 0;
  rig.install();
  ASSERT_TRUE(rig.run(0x00FE12).finished);
  // Bits taken: 1, 0, then 1, 0, 1 from the refill: %10101.
  EXPECT_EQ(g_cpu.d[2] & 0xFFFF, 0x15u);
  EXPECT_EQ(g_cpu.d[2] >> 16, (0x1234u << 5) & 0xFFFF) << "only the low word is cleared; the long shifts";
  EXPECT_EQ(g_cpu.d[1], 0xABCDFFFFu);
  EXPECT_EQ(g_cpu.a[0], 0x001000u);
  EXPECT_EQ(g_cpu.d[5], 5u);
  EXPECT_EQ(g_cpu.d[0], 0x20000000u);  // the long's 29 unused bits (all 0) under the marker
}

}  // namespace
