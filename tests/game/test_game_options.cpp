// The options screen and the game set-up, run frame by frame on the game
// fiber: the raster moves, the cursor bar waits on it, a scripted pad
// answers the pad reader, and the screen's printers and the set-up's
// callees are fakes that leave a trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chips/palette.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_rig.h"

namespace {

constexpr uint32_t kEntry = 0x00050A;
constexpr uint32_t kAttract = 0x00F244;
constexpr uint32_t kPadReader = 0x0021D6;
constexpr uint32_t kPrintText = 0x0011B0;
constexpr uint32_t kPrintBcd = 0x0011D6;
constexpr uint32_t kToBcd = 0x0013FA;
constexpr uint32_t kIdleLoop = 0x0008F6;

// Screen-set-up callees, then the game set-up's, in the order they run.
const std::vector<uint32_t> kScreenCalls = {0x000944, 0x00092C, 0x0008F8, 0x00098E, 0x0009BE,
                                            0x000A06, 0x0004E8, 0x00F904, 0x002838};
const std::vector<uint32_t> kSetupCalls = {0x000944, 0x00092C, 0x0004E8, 0x000A5A, 0x000966,
                                           0x002320, 0x000FD0, 0x000AB2, 0x000B46, 0x000C8A};

// Option rows as the RAM image lays them out: four text rows (4, 3, 4 and
// 4 choices) and the numeric row at $FF2188.
constexpr uint32_t kRowAt[5] = {0xFF212C, 0xFF2144, 0xFF2158, 0xFF2170, 0xFF2188};
constexpr int kChoices[4] = {4, 3, 4, 4};
constexpr uint32_t kDescAt[5] = {0xFF219C, 0xFF21A2, 0xFF21A8, 0xFF21AE, 0xFF21B4};
// Where each row's value is printed, and the labels.
uint32_t value_vram(int row) { return 0xC000 + 0x80u * row; }
uint32_t label_vram(int i) { return 0xC400 + 0x80u * i; }
// Choice string c (1-based) of text row r; its low word is what the fake printer leaves in VRAM.
uint32_t choice_string(int r, int c) { return 0x00C000 + 0x100u * r + 0x10u * c; }
uint32_t label_string(int i) { return 0x00C800 + 0x10u * i; }
constexpr uint16_t kBcdMark = 0xD000;  // the fake digit printer writes this | the BCD byte

uint16_t cram_colour(int i) { return uint16_t((i & 7) << 1 | ((i >> 3) & 7) << 5 | ((i >> 6) & 7) << 9); }
constexpr int kBarLength = 5;

uint32_t to_bcd(uint32_t v) {
  uint32_t r = 0;
  for (int shift = 0; v != 0; shift += 4, v /= 10) r |= (v % 10) << shift;
  return r;
}

struct Options {
  uint16_t offsets[4] = {4, 4, 4, 4};  // current choice offsets
  int32_t value = 1, minimum = 1, maximum = 7;
  int16_t counter = -1;
};

class OptionsRig {
 public:
  GameRig rig;
  std::vector<uint32_t> calls;           // set-up callees in call order
  std::function<uint8_t(int poll)> pad;  // buttons at each poll (0-based)
  int polls = 0;
  int frame = 0;                          // ticks run
  int attract_frame = 0;                  // tick in which the attract screen was reached
  std::vector<uint32_t> hook_calls;
  int hook_intercept_after = 0;           // hook calls answered 0 before intercepting
  std::vector<std::pair<uint64_t, uint32_t>> hook_marks;  // (instructions, cycles) at each hook call
  // Lines whose backdrop shows the first bar colour, per tick.
  std::map<int, std::set<int>> bar_lines;

  explicit OptionsRig(const Options& o = Options{}, uint16_t mode = kModeOnePlayer) {
    rig.all_units();
    std::set<uint32_t> traced(kScreenCalls.begin(), kScreenCalls.end());
    traced.insert(kSetupCalls.begin(), kSetupCalls.end());
    traced.erase(0x00F904);
    for (const uint32_t a : traced) trace(a);
    rig.fake(kAttract, [this] { attract_frame = frame; });
    rig.fake(kPadReader, [this] {
      const uint8_t b = pad ? pad(polls) : 0;
      ++polls;
      xlat_put<8>(g_cpu.d[0], b);
    });
    rig.fake(kPrintText, [] { glue_write16(hw_vdp_data, uint16_t(g_cpu.a[0])); });
    rig.fake(kPrintBcd, [] {
      EXPECT_EQ(g_cpu.d[1] & 0xFFFF, 2u) << "two digits";
      glue_write16(hw_vdp_data, uint16_t(kBcdMark | (glue_read32(g_cpu.a[0]) & 0xFF)));
    });
    rig.fake_add_score();
    rig.fake(kToBcd, [] { g_cpu.d[2] = to_bcd(g_cpu.d[2] & 0xFFFF); });
    // The empty sprite entry after the 20 that rom_00F904 writes.
    rig.fake(0x00F904, [this] {
      calls.push_back(0x00F904);
      glue_write32(hw_vdp_ctrl, hw_cmd_vram_write(0x90A0));
    });
    put_options(o, mode);
    put_rom();
    for (uint32_t a = 0x8000; a < 0x10000; a += 2) GameRig::vram_put16(a, 0xEEEE);
    GameRig::vdp_reg(0x8C00);
    GameRig::vdp_reg(0x9010);
    rig.harness().spec().pc_hook = &OptionsRig::hook;
    current() = this;
    rig.install();
    // Arms the game fiber at the entry; the ticks run it.
    rig.harness().run_on_fiber(kEntry, 0);
  }
  ~OptionsRig() { current() = nullptr; }

  void tick() {
    ++frame;
    XlatHarness::tick(&OptionsRig::on_line, this);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // Ticks until the set-up has reached the idle loop (or a limit).
  bool run_to_idle(int limit = 60) {
    for (int i = 0; i < limit && hook_calls.empty(); ++i) tick();
    return !hook_calls.empty();
  }

  uint16_t offset(int row) const { return rig.ram16(kDescAt[row]); }
  uint32_t value() const { return rig.ram32(kDescAt[4] + 4); }
  uint32_t bcd() const { return rig.ram32(kDescAt[4]); }
  static uint16_t shown(int row) { return GameRig::vram16(value_vram(row)); }
  // Poll script helpers: buttons at the given polls, nothing otherwise.
  void press_at(std::map<int, uint8_t> script) {
    pad = [script](int p) {
      const auto it = script.find(p);
      return it == script.end() ? uint8_t(0) : it->second;
    };
  }

 private:
  void trace(uint32_t a) {
    rig.fake(a, [this, a] { calls.push_back(a); });
  }
  void put_options(const Options& o, uint16_t mode) {
    for (int r = 0; r < 4; ++r) {
      uint32_t at = kRowAt[r];
      rig.ram32(at, kDescAt[r]);
      for (int c = 1; c <= kChoices[r]; ++c) rig.ram32(at + 4u * c, choice_string(r, c));
      rig.ram32(at + 4u * (kChoices[r] + 1), 0);
      EXPECT_EQ(at + 4u * (kChoices[r] + 2), kRowAt[r + 1]) << "row " << r << " layout";
      rig.ram16(kDescAt[r], r == 0 ? mode : o.offsets[r]);
      rig.ram32(kDescAt[r] + 2, hw_cmd_vram_write(value_vram(r)));
    }
    rig.ram32(kRowAt[4], kDescAt[4]);
    rig.ram32(kRowAt[4] + 4, 0xFFFFFFFF);
    rig.ram32(kRowAt[4] + 8, uint32_t(o.minimum));
    rig.ram32(kRowAt[4] + 12, uint32_t(o.maximum));
    rig.ram32(kRowAt[4] + 16, 0);
    rig.ram32(kDescAt[4], to_bcd(uint32_t(o.value)));
    rig.ram32(kDescAt[4] + 4, uint32_t(o.value));
    rig.ram32(kDescAt[4] + 8, hw_cmd_vram_write(value_vram(4)));
    rig.set(ram_options_counter, uint16_t(o.counter));
    rig.set(ram_demo_flag, 3);
    rig.set(ram_text_attr, 0x6000);
    // Pristine object table: a pattern; the live one: a marker.
    for (uint32_t i = 0; i < kObjCount * kObjSize; i += 2) {
      rig.ram16(ram_objects_init.addr + i, uint16_t(0x4000 + i));
      rig.ram16(ram_objects.addr + i, 0xEEEE);
    }
  }
  void put_rom() {
    SyntheticRom& rom = rig.rom();
    for (int i = 0; i < 3; ++i) {
      rom.put32(rom_option_labels + 8u * i, label_string(i));
      rom.put32(rom_option_labels + 8u * i + 4, hw_cmd_vram_write(label_vram(i)));
    }
    rom.put32(rom_option_labels + 24, 0);
    for (int i = 0; i < 4; ++i) rom.put16(rom_options_colours + 2u * i, cram_colour(10 + i));
    for (int i = 0; i < 16; ++i) rom.put16(rom_options_palette + 2u * i, cram_colour(20 + i));
    for (int i = 0; i < kBarLength; ++i) rom.put16(rom_cursor_bar + 2u * i, cram_colour(40 + i));
    rom.put16(rom_cursor_bar + 2u * kBarLength, 0x8000);
  }
  static OptionsRig*& current() {
    static OptionsRig* r = nullptr;
    return r;
  }
  static int hook(uint32_t address) {
    OptionsRig* r = current();
    r->hook_calls.push_back(address);
    r->hook_marks.push_back({insn_count, frame_cycles});
    return int(r->hook_calls.size()) > r->hook_intercept_after ? 1 : 0;
  }
  static void on_line(void* user, int line, const uint32_t* pixels, int count) {
    OptionsRig* r = static_cast<OptionsRig*>(user);
    if (count > 0 && GameRig::cram(0) == cram_colour(40) && pixels[0] == palette_table()[0]) {
      r->bar_lines[r->frame].insert(line);
    }
  }
};

// ---- the screen ----

TEST(GameOptions, ScreenShowsLabelsValuesAndCounter) {
  Options o;
  o.offsets[1] = 8;
  o.offsets[2] = 16;
  o.value = 12;
  o.maximum = 20;
  o.counter = 3;
  OptionsRig s(o, kModeTogether);
  s.ticks(3);
  EXPECT_EQ(s.calls, kScreenCalls);
  EXPECT_EQ(s.rig.get(ram_demo_flag), 0u);
  EXPECT_EQ(s.rig.get(ram_text_attr), 0u);
  EXPECT_EQ(s.rig.get(ram_vscroll), 0x0100u);
  EXPECT_EQ(s.rig.get(ram_pad_port), hw_pad1_data);
  EXPECT_EQ(g_cpu.sr & 0x0700, 0x0700) << "interrupts masked on the options screen";
  EXPECT_EQ(g_machine.vdp.reg[12], 0x81);
  EXPECT_EQ(g_machine.vdp.reg[16], 0x11);
  // Labels at their commands.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GameRig::vram16(label_vram(i)), uint16_t(label_string(i))) << "label " << i;
  // Current values: the choice each offset selects, and the numeric row's BCD.
  EXPECT_EQ(OptionsRig::shown(0), uint16_t(choice_string(0, 3)));  // mode 12: third choice
  EXPECT_EQ(OptionsRig::shown(1), uint16_t(choice_string(1, 2)));
  EXPECT_EQ(OptionsRig::shown(2), uint16_t(choice_string(2, 4)));
  EXPECT_EQ(OptionsRig::shown(3), uint16_t(choice_string(3, 1)));
  EXPECT_EQ(OptionsRig::shown(4), kBcdMark | 0x12);
  // The counter: six fixed tiles and its digit.
  const uint16_t counter[7] = {0x21EA, 0x21EB, 0x21EC, 0x21ED, 0x21EE, 0x21EF, 0x21F3};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GameRig::vram16(0x8CB8 + 2u * i), counter[i]) << "counter tile " << i;
  // The empty sprite entry after rom_00F904's 20.
  for (uint32_t a = 0x90A0; a < 0x90A8; a += 2) EXPECT_EQ(GameRig::vram16(a), 0) << std::hex << a;
  // Object table restored from the pristine copy.
  for (uint32_t i = 0; i < kObjCount * kObjSize; i += 2)
    ASSERT_EQ(s.rig.ram16(ram_objects.addr + i), uint16_t(0x4000 + i)) << "object byte " << i;
  // Colours 12-15, then 16-31.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GameRig::cram(12 + i), cram_colour(10 + i)) << "colour " << 12 + i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GameRig::cram(16 + i), cram_colour(20 + i)) << "colour " << 16 + i;
  EXPECT_EQ(s.polls, 0) << "no poll in the first ten frames";
  EXPECT_EQ(s.attract_frame, 0);
}

TEST(GameOptions, CounterTilesOnlyWhileNotNegative) {
  for (const int16_t counter : {-1, 0, -32768}) {
    Options o;
    o.counter = counter;
    OptionsRig s(o);
    s.ticks(2);
    if (counter < 0) {
      for (int i = 0; i < 7; ++i) EXPECT_EQ(GameRig::vram16(0x8CB8 + 2u * i), 0xEEEE) << counter << " tile " << i;
    } else {
      EXPECT_EQ(GameRig::vram16(0x8CB8), 0x21EA);
      EXPECT_EQ(GameRig::vram16(0x8CB8 + 12), 0x21F0) << "digit 0";
    }
    EXPECT_EQ(OptionsRig::shown(4), kBcdMark | 0x01);
  }
}

// ---- the countdown ----

TEST(GameOptions, LeftAloneItTailsToTheAttractScreenAfter1808Frames) {
  OptionsRig s;
  s.pad = [](int p) { return p % 2 ? btn_b : uint8_t(btn_left | btn_right); };  // unhandled buttons
  s.ticks(1807);
  EXPECT_EQ(s.attract_frame, 0);
  EXPECT_EQ(s.polls, 1798);
  s.tick();
  EXPECT_EQ(s.attract_frame, 1808);
  EXPECT_EQ(s.polls, 1799);
  EXPECT_TRUE(s.hook_calls.empty());
}

TEST(GameOptions, AHandledButtonRestartsTheCountdown) {
  OptionsRig s;
  s.press_at({{99, btn_up}});  // the 100th poll, in frame 109: Up on the first row
  s.ticks(108);
  EXPECT_EQ(s.rig.get(ram_timer), 1800u - 100);
  s.tick();
  EXPECT_EQ(s.rig.get(ram_timer), 1799u) << "restarted (and stepped once)";
  s.ticks(1807);
  EXPECT_EQ(s.attract_frame, 0);
  s.tick();
  EXPECT_EQ(s.attract_frame, 109 + 1808);
}

// ---- the cursor ----

TEST(GameOptions, HeldDirectionMovesTheBarOneRowEveryTenFrames) {
  OptionsRig s;
  // Down held for four polls (to the last row), five idle polls, Down on the
  // last row, then Up twice.
  s.pad = [](int p) {
    if (p < 4 || p == 9) return btn_down;
    if (p == 10 || p == 11) return btn_up;
    return uint8_t(0);
  };
  s.ticks(9);
  for (int f = 1; f <= 9; ++f) EXPECT_EQ(s.bar_lines[f], (std::set<int>{87})) << "frame " << f;
  // Each handled poll moves the bar 24 lines and delays the next poll by ten
  // frames; when the new row lies lower, its first pass runs in the same frame.
  s.ticks(41);
  EXPECT_EQ(s.bar_lines[10], (std::set<int>{87, 111}));
  EXPECT_EQ(s.bar_lines[15], (std::set<int>{111}));
  EXPECT_EQ(s.bar_lines[19], (std::set<int>{111, 135}));
  EXPECT_EQ(s.bar_lines[25], (std::set<int>{135}));
  EXPECT_EQ(s.bar_lines[28], (std::set<int>{135, 159}));
  EXPECT_EQ(s.bar_lines[37], (std::set<int>{159, 183}));
  EXPECT_EQ(s.bar_lines[46], (std::set<int>{183}));
  EXPECT_EQ(s.rig.get(ram_timer), 1794u) << "five idle polls counted down";
  s.tick();
  EXPECT_EQ(s.rig.get(ram_timer), 1799u) << "Down on the last row restarts the countdown";
  s.ticks(21);
  EXPECT_EQ(s.bar_lines[52], (std::set<int>{183})) << "and moves nothing";
  EXPECT_EQ(s.bar_lines[61], (std::set<int>{183}));
  // Up: the higher row's first pass comes in the next frame.
  EXPECT_EQ(s.bar_lines[62], (std::set<int>{159}));
  EXPECT_EQ(s.bar_lines[71], (std::set<int>{159}));
  EXPECT_EQ(s.bar_lines[72], (std::set<int>{135}));
  EXPECT_EQ(s.polls, 12);
}

TEST(GameOptions, BarColoursRunDownFromTheCursorRow) {
  OptionsRig s;
  std::vector<uint32_t> seen(262, 0);
  s.ticks(4);
  struct Grab {
    std::vector<uint32_t>* seen;
  } grab{&seen};
  ++s.frame;
  XlatHarness::tick(
      [](void* user, int line, const uint32_t* pixels, int count) {
        if (count > 0) (*static_cast<Grab*>(user)->seen)[size_t(line)] = pixels[0];
      },
      &grab);
  // The colour each bar word maps to, through the colour table.
  auto argb = [](uint16_t c) {
    palette_set_cram(62, c);
    const uint32_t v = palette_table()[62];
    palette_set_cram(62, GameRig::cram(62));
    return v;
  };
  for (int i = 0; i < kBarLength; ++i) EXPECT_EQ(seen[87 + size_t(i)], argb(cram_colour(40 + i))) << "line " << 87 + i;
  const uint32_t last = argb(cram_colour(40 + kBarLength - 1));
  EXPECT_EQ(seen[86], last) << "above the bar: the last colour of the previous frame";
  EXPECT_EQ(seen[120], last);
  EXPECT_EQ(seen[200], last);
}

}  // namespace

namespace {

// ---- choices ----

// What the screen showed when each poll came: (row 0 .. 4 values).
struct Seen {
  uint16_t offset[4];
  uint32_t value, bcd;
  uint16_t shown[5];
};

void record_polls(OptionsRig& s, std::vector<uint8_t> buttons, std::vector<Seen>* seen) {
  s.pad = [&s, buttons, seen](int p) {
    Seen v{};
    for (int r = 0; r < 4; ++r) v.offset[r] = s.offset(r);
    v.value = s.value();
    v.bcd = s.bcd();
    for (int r = 0; r < 5; ++r) v.shown[r] = OptionsRig::shown(r);
    seen->push_back(v);
    return p < int(buttons.size()) ? buttons[size_t(p)] : uint8_t(0);
  };
}

TEST(GameOptions, TextChoicesWrapBothWays) {
  OptionsRig s;
  std::vector<Seen> seen;
  // Row 0 (four choices): C four times, A twice; then row 1 (three choices): A.
  record_polls(s, {btn_c, btn_c, btn_c, btn_c, btn_a, btn_a, btn_down, btn_a, btn_c}, &seen);
  s.ticks(10 * 10);
  ASSERT_GE(seen.size(), 10u);
  const uint16_t row0[] = {4, 8, 12, 16, 4, 16, 12};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(seen[i].offset[0], row0[i]) << "poll " << i;
    EXPECT_EQ(seen[i].shown[0], uint16_t(choice_string(0, row0[i] / 4))) << "poll " << i;
  }
  EXPECT_EQ(seen[8].offset[1], 12) << "A on the first of three choices gives the third";
  EXPECT_EQ(seen[8].shown[1], uint16_t(choice_string(1, 3)));
  EXPECT_EQ(seen[9].offset[1], 4) << "C on the last gives the first";
  EXPECT_EQ(seen[9].shown[1], uint16_t(choice_string(1, 1)));
  EXPECT_EQ(seen[9].offset[0], 12) << "row 0 kept its choice";
}

TEST(GameOptions, NumericRowWrapsAtBothEnds) {
  Options o;
  o.value = 6;
  o.minimum = 2;
  o.maximum = 7;
  OptionsRig s(o);
  std::vector<Seen> seen;
  record_polls(s, {btn_down, btn_down, btn_down, btn_down, btn_c, btn_c, btn_c, btn_a, btn_a, btn_a}, &seen);
  s.ticks(12 * 10);
  ASSERT_GE(seen.size(), 11u);
  struct Step {
    uint32_t value, bcd;
  };
  // From poll 4 on the cursor is on the numeric row.
  const Step steps[] = {
      {6, 0x06},
      {7, 0x07},
      {2, 0x01},  // past the maximum: the minimum, shown as 1 whatever the minimum
      {3, 0x02},
      {2, 0x01},
      {7, 0x07},  // below the minimum: the maximum, shown as the maximum
      {6, 0x06},
  };
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(seen[4 + i].value, steps[i].value) << "poll " << 4 + i;
    EXPECT_EQ(seen[4 + i].bcd, steps[i].bcd) << "poll " << 4 + i;
    EXPECT_EQ(seen[4 + i].shown[4], kBcdMark | steps[i].bcd) << "poll " << 4 + i;
  }
}

TEST(GameOptions, NumericStepDownCarriesAcrossTens) {
  Options o;
  o.value = 10;
  o.minimum = 1;
  o.maximum = 12;
  OptionsRig s(o);
  std::vector<Seen> seen;
  record_polls(s, {btn_down, btn_down, btn_down, btn_down, btn_a, btn_c, btn_c, btn_c}, &seen);
  s.ticks(10 * 10);
  ASSERT_GE(seen.size(), 9u);
  EXPECT_EQ(seen[5].bcd, 0x09u);
  EXPECT_EQ(seen[5].value, 9u);
  EXPECT_EQ(seen[6].bcd, 0x10u);
  EXPECT_EQ(seen[8].bcd, 0x12u);
  EXPECT_EQ(seen[8].value, 12u);
}

TEST(GameOptions, BLeftAndRightChangeNothing) {
  OptionsRig s;
  std::vector<Seen> seen;
  record_polls(s, std::vector<uint8_t>(40, uint8_t(btn_b | btn_left | btn_right)), &seen);
  s.ticks(30);
  ASSERT_EQ(seen.size(), 21u) << "one poll a frame from frame 10";
  for (const Seen& v : seen) {
    EXPECT_EQ(v.offset[0], kModeOnePlayer);
    EXPECT_EQ(v.offset[1], 4);
    EXPECT_EQ(v.value, 1u);
  }
  EXPECT_EQ(s.rig.get(ram_timer), 1800u - 22) << "the countdown was never restarted";
  EXPECT_EQ(s.bar_lines[30], (std::set<int>{87}));
}

// ---- the game set-up ----

struct SetupCase {
  uint16_t mode;
  uint16_t level;
  uint32_t level_index;  // entry of the level table
};

void prefill_game_state(OptionsRig& s) {
  GameRig& r = s.rig;
  r.set(ram_maze, 0x0017);
  r.set(ram_maze_rows, 0x0300);
  r.set(ram_bonus_threshold.at(0), 0x0046);
  r.set(ram_bonus_threshold.at(1), 0x00AA);
  r.set(ram_dot_count, 0x00C4);
  r.set(ram_dots_eaten, 0x0033);
  r.set(ram_round_started, 1);
  r.set(ram_current_player, 0x0055);
  r.set(ram_game_over, 1);
  r.set(ram_player_score.at(0), 0x00012340);
  r.set(ram_player_score.at(1), 0x00056780);
  r.set(ram_seconds, 42);
  r.set(ram_round_state, 2);
  for (uint16_t a = 0x2118; a < 0x2128; a += 2) r.ram16(kGameRamBase + a, 0xEEEE);
  for (uint16_t a = 0x1110; a < 0x1118; a += 2) r.ram16(kGameRamBase + a, 0xEEEE);
  for (uint32_t i = 0; i < 4096; i += 2) {
    r.ram16(ram_plane_copy.addr + i, uint16_t(0x7000 + i));
    r.ram16(ram_wait_plane.addr + i, 0xEEEE);
  }
}

TEST(GameOptions, StartSetsUpTheGame) {
  const SetupCase cases[] = {
      {kModeOnePlayer, 1, 0}, {kModeAlternate, 19, 18}, {kModeTogether, 20, 0}, {kModeTogetherSum, 38, 18}};
  for (const SetupCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " level " + std::to_string(c.level));
    Options o;
    o.offsets[1] = 8;
    o.offsets[2] = 12;
    o.offsets[3] = 16;
    o.value = c.level;
    o.maximum = 40;
    OptionsRig s(o, c.mode);
    prefill_game_state(s);
    s.press_at({{0, btn_start}});
    ASSERT_TRUE(s.run_to_idle());
    GameRig& r = s.rig;
    // The settings from the descriptors.
    EXPECT_EQ(r.get(ram_game_mode), c.mode);
    EXPECT_EQ(r.get(ram_boost_option), 8u);
    EXPECT_EQ(r.get(ram_setting3), 12u);
    EXPECT_EQ(r.get(ram_maze_set), 16u);
    EXPECT_EQ(r.get(ram_start_level), c.level);
    // Callees in order, the screen's first.
    std::vector<uint32_t> order = kScreenCalls;
    order.insert(order.end(), kSetupCalls.begin(), kSetupCalls.end());
    EXPECT_EQ(s.calls, order);
    // Player 2 hidden below mode 12; the template copy taken after that.
    const uint16_t hidden = c.mode < kModeTogether ? 1 : 0;
    EXPECT_EQ(r.obj(slot_player2, obj_hidden), hidden);
    for (uint32_t i = 0; i < kObjCount * kObjSize; i += 2) {
      const uint32_t at = ram_objects_b.addr + i;
      if (i == uint32_t(slot_player2 * kObjSize + obj_hidden)) {
        EXPECT_EQ(r.ram16(at), hidden);
      } else if (i == 0) {
        EXPECT_EQ(r.ram16(at), c.level) << "slot 0's first word is the starting level's low word";
      } else {
        ASSERT_EQ(r.ram16(at), uint16_t(0x4000 + i)) << "template byte " << i;
      }
    }
    EXPECT_EQ(r.ram16(ram_obj_field(slot_player1, obj_flag, ram_objects_b).addr), uint16_t(0x4000 + 38 * 16 + 2))
        << "the template is taken before the players' marks";
    // Level, its table entry, lives.
    EXPECT_EQ(r.get(ram_level), c.level);
    EXPECT_EQ(r.get(ram_level_seq), rom_fright_times + 2 * c.level_index);
    EXPECT_EQ(r.get(ram_player_lives.at(0)), 3u);
    EXPECT_EQ(r.get(ram_player_lives.at(1)), 3u);
    // Round state.
    EXPECT_EQ(r.obj(slot_player1, obj_flag), 1);
    EXPECT_EQ(r.obj(slot_player2, obj_flag), 1);
    EXPECT_EQ(r.get(ram_round_state), 4u);
    EXPECT_EQ(r.get(ram_dots_eaten), 0u);
    EXPECT_EQ(r.get(ram_round_started), 0u);
    EXPECT_EQ(r.get(ram_game_over), 0u);
    EXPECT_EQ(r.get(ram_player_score.at(0)), 0u);
    EXPECT_EQ(r.get(ram_player_score.at(1)), 0u);
    EXPECT_EQ(r.get(ram_seconds), 0u);
    EXPECT_EQ(g_machine.vdp.reg[12], 0x00);
    EXPECT_EQ(g_machine.vdp.reg[16], 0x10);
    // The alternating game fills the waiting player's set and plane.
    if (c.mode == kModeAlternate) {
      EXPECT_EQ(r.get(ram_current_player), 1u);
      EXPECT_EQ(r.get(ram_wait_lives), 3u);
      EXPECT_EQ(r.get(ram_wait_threshold1), 0x0046u);
      EXPECT_EQ(r.get(ram_wait_threshold2), 0x00AAu);
      EXPECT_EQ(r.get(ram_wait_dots_eaten), 0u);
      EXPECT_EQ(r.get(ram_wait_dot_count), 0x00C4u);
      EXPECT_EQ(r.get(ram_wait_round_started), 0u);
      EXPECT_EQ(r.get(ram_wait_level), c.level);
      EXPECT_EQ(r.get(ram_wait_maze), 0x0017u);
      EXPECT_EQ(r.get(ram_wait_maze_rows), 0x0300u);
      EXPECT_EQ(r.get(ram_wait_level_seq), rom_fright_times + 2 * c.level_index);
      EXPECT_EQ(r.get(ram_wait_unswapped), 0xEEEEu);
      for (uint32_t i = 0; i < 4096; i += 2)
        ASSERT_EQ(r.ram16(ram_wait_plane.addr + i), uint16_t(0x7000 + i)) << "plane byte " << i;
    } else {
      EXPECT_EQ(r.get(ram_current_player), 0u);
      EXPECT_EQ(r.get(ram_wait_lives), 0xEEEEu);
      EXPECT_EQ(r.get(ram_wait_threshold1), 0xEEEEu);
      EXPECT_EQ(r.ram16(ram_wait_plane.addr), 0xEEEE);
    }
    // Into the idle loop with interrupts from level 4 up.
    EXPECT_EQ(s.hook_calls, (std::vector<uint32_t>{kIdleLoop}));
    EXPECT_EQ(g_cpu.sr, 0x2300);
  }
}

TEST(GameOptions, StartWinsOverAnyOtherButton) {
  OptionsRig s;
  std::vector<Seen> seen;
  record_polls(s, {uint8_t(btn_start | btn_up | btn_down | btn_a | btn_c | btn_b)}, &seen);
  ASSERT_TRUE(s.run_to_idle());
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(s.rig.get(ram_game_mode), kModeOnePlayer);
  EXPECT_EQ(s.offset(0), kModeOnePlayer);
  EXPECT_EQ(s.value(), 1u);
}

TEST(GameOptions, IdleLoopTurnsChargeTenCyclesUntilTheHookTakesOver) {
  OptionsRig s;
  s.hook_intercept_after = 5;
  s.press_at({{0, btn_start}});
  ASSERT_TRUE(s.run_to_idle());
  ASSERT_EQ(s.hook_calls.size(), 6u);
  for (const uint32_t a : s.hook_calls) EXPECT_EQ(a, kIdleLoop);
  for (size_t i = 1; i < s.hook_marks.size(); ++i) {
    EXPECT_EQ(s.hook_marks[i].first - s.hook_marks[i - 1].first, 1u) << "turn " << i;
    EXPECT_EQ(s.hook_marks[i].second - s.hook_marks[i - 1].second, 10u) << "turn " << i;
  }
  EXPECT_EQ(g_cpu.sr, 0x2300);
}

// ---- register contract ----

// The contract runs without a moving raster: a one-line bar at the line the
// HV counter shows lets every pass end at once.
void arrange_contract(GameRig& r, uint8_t buttons) {
  std::set<uint32_t> callees(kScreenCalls.begin(), kScreenCalls.end());
  callees.insert(kSetupCalls.begin(), kSetupCalls.end());
  for (const uint32_t a : callees) r.fake(a);
  for (const uint32_t a : {kPrintText, kPrintBcd, kToBcd, kAttract}) r.fake(a);
  r.fake_add_score();
  r.fake(kPadReader, [buttons] { xlat_put<8>(g_cpu.d[0], buttons); });
  r.rom().put16(rom_cursor_bar, 0x0222);
  r.rom().put16(rom_cursor_bar + 2, 0x8000);
  GameRig::set_hv(0x5780);
  r.set(ram_game_mode, kModeAlternate);
  r.use_game_pc_hook();
}

// The idle loop's hook and the tail to the attract screen leave without a
// return of their own: the unwind counts are the hook's and the dispatcher's.
const ContractRow kOptionsRows[] = {
    {"start, set-up into the idle loop", kEntry, "D0.l D1.l D2.l D6.w D7.w A0.l A1.l A2.l A4.l",
     [](GameRig& r) { arrange_contract(r, btn_start); }, false},
    {"left alone, to the attract screen", kEntry, "D0.l D1.l D2.l D6.w D7.w A0.l A1.l A2.l A4.l",
     [](GameRig& r) { arrange_contract(r, 0); }, false},
};

TEST(GameOptionsContract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kOptionsRows) expect_contract(row);
}

}  // namespace
