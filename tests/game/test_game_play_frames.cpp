// The 50 routines of units 6 to 15 together: a small level drawn in VRAM
// (dots, power dots, a side tunnel) played for 600 frames in the vertical-
// blank handler's per-frame order, both players at once with scripted pads.
// The low units' palette, score and sound are the rig's fakes; the eat fake
// clears the dots it reports. Two runs must leave the same work RAM and VRAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/game_enemy_fixture.h"
#include "tests/game/game_rig.h"

namespace {

constexpr uint32_t kFrameRoutine = 0x00B000;
constexpr int kFrames = 600;

// One play frame as the handler runs it (a test routine at a free address).
void play_frame() {
  // Each pair holds the address of a JSR.W and the routine it calls. The sites step by 4, the
  // length of that instruction, and both tables are walked in handler order, so a new entry
  // belongs where its site falls.
  static constexpr struct {
    uint32_t site, target;
  } kAlways[] = {{0x0014BE, 0x001EA8}, {0x0014C2, 0x001FA0}, {0x0014C6, 0x002838}},
    kPlay[] = {{0x001508, 0x002154}, {0x00150C, 0x003B88}, {0x001510, 0x00247C}, {0x001514, 0x002606},
               {0x001518, 0x0026EE}, {0x00151C, 0x002C7A}, {0x001520, 0x00284C}, {0x001524, 0x002054},
               {0x001528, 0x00222C}};
  for (const auto& c : kAlways)
    if (!xlat_jsr_w(c.site, c.target)) return;
  const uint16_t freeze = uint16_t(glue_read16(ram_freeze.addr));
  // A nonzero freeze word replaces the nine play routines by the single call at 0x001500; the
  // three calls above run either way.
  if (freeze) {
    g_cpu.d[0] = (g_cpu.d[0] & 0xFFFF0000) | freeze;
    if (!xlat_jsr_w(0x001500, 0x001FF2)) return;
  } else {
    for (const auto& c : kPlay)
      if (!xlat_jsr_w(c.site, c.target)) return;
  }
  xlat_rts();
}

// Name-table rows 5 to 18; row 13 is open at both ends (the side tunnel).
const std::vector<std::string> kMaze = {
    "##############################", "#o...........##.............o#", "#.####.#####.##.#####.#####..#",
    "#.####.#####.##.#####.#####..#", "#............................#", "#.####.##.########.##.######.#",
    "#......##....##....##.......##", "######.##### ## #####.########", "      .               .       ",
    "######.## ######## ##.########", "#............##..............#", "#.####.#####.##.#####.######.#",
    "#o..##................##....o#", "##############################",
};
// String 0 of kMaze lands on row 5, so the tunnel row 13 is string 8. ram_door_row and
// ram_side_rows are set by row number below and must move with the drawing.
constexpr int kFirstRow = 5;

struct Digest {
  uint64_t ram = 0, vram = 0;
  bool operator==(const Digest&) const = default;
};
// One step of FNV-1a, modulo 2^64. The result depends on the order of the bytes as well as their
// values, so play() has to feed memory in a fixed address order.
uint64_t fnv(uint64_t h, uint8_t b) { return (h ^ b) * 0x100000001B3ull; }

struct PlayRun {
  Digest digest;
  uint32_t dots = 0, score1 = 0, score2 = 0;
  uint16_t x1 = 0, y1 = 0;
  uint32_t threshold1 = 0;
  bool enemies_moved = false;
  int misses = 0;
  bool finished = true;
  bool stack_balanced = true;
  std::string err;
};

PlayRun play() {
  PlayRun out;
  GameRig rig;
  for (int u = 6; u <= 15; ++u) rig.units({u});
  rig.routine(kFrameRoutine, play_frame);
  rig.fake_bus_request();
  rig.fake_level_palette();
  rig.fake_add_score();
  rig.fake_sound();
  // rom_004464: at a tile boundary the cell under the player (the cell the
  // read-back sees from it), a dot or power dot there eaten.
  rig.fake(GameRig::kEatCell, [] {
    // Every early return below leaves the low word of D3 at 0, the answer for nothing eaten.
    g_cpu.d[3] = (g_cpu.d[3] & 0xFFFF0000);
    // A1 addresses the player's progress word; anything other than a full tile means the player
    // stands between two cells.
    if (glue_read16(g_cpu.a[1]) != kUnitsPerTile) return;
    // Positions count 32 units to the pixel and 8 pixels to the tile. An X of 204 << 5 gives (204
    // - 124) / 8 = column 10.
    const int col = (int(glue_read16(g_cpu.a[0] + obj_x) >> 5) - 124) / 8;
    const int row = (int(glue_read16(g_cpu.a[0] + obj_y) >> 5) - 116) / 8;
    if (col < 0 || col >= 32 || row < 0 || row >= 64) return;
    const uint16_t cell = uint16_t(GameRig::name(col, row) & kCellPatternMask);
    if (cell != cell_dot && cell != cell_power) return;
    // Bit 0 of the player's flag byte keeps a plain dot on the board; a power dot is still eaten.
    if (cell == cell_dot && (glue_read8(g_cpu.a[3]) & 1)) return;
    g_cpu.d[3] |= cell;
    // Blanking the cell keeps a dot from being reported, and counted, twice.
    GameRig::set_name(col, row, 0);
  });
  for (uint32_t i = 0; i < 32; ++i) {
    rig.rom().put8(rom_target_dx + i, uint8_t(i * 3));
    rig.rom().put8(rom_target_dy + i, uint8_t(i * 5));
  }
  // The factor 37 is odd, so the 256 entries hold every byte value once, in a scrambled but fixed
  // order; entry 7 is 270 mod 256 = 14.
  for (uint32_t i = 0; i < 256; ++i) rig.rom().put8(rom_random_table + i, uint8_t(i * 37 + 11));
  for (uint32_t i = 0; i < 24; ++i) rig.rom().put16(rom_bounce_heights + 2 * i, uint16_t(i < 12 ? i * 8 : (23 - i) * 8));
  rig.rom().put16(rom_bounce_heights + 48, 0xFFFF);
  rig.rom().put16(rom_fright_times, 240);
  for (uint32_t t = 0; t < 3; ++t)
    for (uint32_t i = 0; i < 4; ++i) rig.rom().put16(rom_den_counters[t] + 2 * i, uint16_t(20 + 10 * t));
  for (uint32_t i = 0; i < 16; ++i) rig.rom().put32(rom_bonus_points + 4 * i, 0x100 * (i + 1));
  rig.install();
  rig.draw_maze(kMaze, kFirstRow);
  glue_write8(hw_io_ctrl1, kPadThHigh);
  glue_write8(hw_io_ctrl2, kPadThHigh);

  // Counting the drawing itself keeps ram_dot_count right when kMaze is edited; power dots count
  // too.
  uint16_t dots = 0;
  for (const std::string& row : kMaze)
    for (char c : row) dots = uint16_t(dots + (c == '.' || c == 'o'));
  rig.set(ram_game_mode, kModeTogether);
  rig.set(ram_vscroll, kScrollHome);
  rig.set(ram_maze_rows, kScrollHome);
  rig.set(ram_level, 1);
  rig.set(ram_base_speed, 0x20);
  rig.set(ram_player_speed.at(0), 0x20);
  rig.set(ram_player_speed.at(1), 0x20);
  for (uint16_t i = 0; i < 4; ++i) rig.set(ram_enemy_speed.at(i), 0x1C);
  rig.set(ram_level_seq, rom_fright_times);
  rig.set(ram_dot_points, 0x10);
  rig.set(ram_power_points, 0x50);
  rig.set(ram_dot_count, dots);
  // The test expects this word to have turned to 0xFFFF at the end, so the value must stay below
  // the number of dots that 600 frames reach.
  rig.set(ram_bonus_threshold.at(0), 10);
  rig.set(ram_bonus_threshold.at(1), 40);
  rig.set(ram_door_row, cell_y(11));
  rig.set(ram_side_rows.at(0), cell_y(13));
  rig.set(ram_random_ptr, rom_random_table);
  rig.set(ram_blink_counter, 8);
  rig.set(ram_player_lives.at(0), 3);
  rig.set(ram_player_lives.at(1), 3);
  // Players on row 15, enemies on rows 9 and 6, all at tile boundaries.
  const struct {
    uint16_t slot;
    int col, row;
  } kPlaces[] = {{slot_player1, 8, 15}, {slot_player2, 20, 15}, {slot_enemy0, 3, 9},
                 {slot_enemy0 + 1, 12, 9}, {slot_enemy0 + 2, 18, 9}, {slot_enemy0 + 3, 5, 6}};
  for (const auto& p : kPlaces) {
    rig.set_obj(p.slot, obj_x, cell_x(p.col));
    rig.set_obj(p.slot, obj_y, cell_y(p.row));
    rig.set_obj(p.slot, obj_hidden, 0);
    rig.set_obj(p.slot, obj_link, 0x0500);
  }
  for (uint16_t s : {uint16_t(slot_points), uint16_t(slot_player1 + 1), uint16_t(slot_player2 + 1), uint16_t(slot_bonus)})
    rig.set_obj(s, obj_hidden, 1);
  rig.set(ram_player_dir.at(0), dir_left);
  rig.set(ram_player_dir.at(1), dir_right);
  // A full tile of progress puts both players on a boundary, so their first frame already decides
  // on a direction.
  rig.set(ram_player_progress.at(0), kUnitsPerTile);
  rig.set(ram_player_progress.at(1), kUnitsPerTile);
  const uint16_t enemy_dirs[4] = {dir_right, dir_left, dir_right, dir_down};
  for (uint16_t i = 0; i < 4; ++i) {
    rig.set(ram_enemy_dir.at(i), enemy_dirs[i]);
    rig.set(ram_enemy_progress.at(i), 0);
  }

  // Pad 1 moves to its next entry every 37 frames and pad 2 every 29, each cycling through 8. The
  // product 1073 exceeds 600, so after frame 0 the two never switch on the same frame. At frame
  // 100 they hold entries 2 and 3: right and up.
  const uint8_t script1[] = {btn_left, btn_up, btn_right, btn_down, uint8_t(btn_left | btn_a), btn_c, 0, btn_up};
  const uint8_t script2[] = {btn_right, btn_down, btn_left, btn_up, 0, uint8_t(btn_right | btn_c), btn_a, btn_down};
  const uint32_t a7 = g_cpu.a[7];
  testing::internal::CaptureStderr();
  // A frame that fails to return ends the loop, but the captured text and the memory are still
  // collected for the report.
  for (int f = 0; f < kFrames && out.finished; ++f) {
    GameRig::pad(0, script1[(f / 37) % 8]);
    GameRig::pad(1, script2[(f / 29) % 8]);
    const GameRun r = rig.run(kFrameRoutine, 400000);
    out.finished = r.finished;
    out.misses += rig.misses();
    if (g_cpu.a[7] != a7) out.stack_balanced = false;
  }
  // Ending the capture here is required before play() runs again: googletest allows one stderr
  // capture at a time.
  out.err = testing::internal::GetCapturedStderr();
  for (uint32_t a = 0xFF0000; a <= 0xFFFFFF; ++a) out.digest.ram = fnv(out.digest.ram, rig.ram8(a));
  for (uint32_t a = 0; a < 0x10000; a += 2) {
    const uint16_t w = GameRig::vram16(a);
    out.digest.vram = fnv(fnv(out.digest.vram, uint8_t(w >> 8)), uint8_t(w));
  }
  out.dots = rig.get(ram_dots_eaten);
  out.score1 = rig.get(ram_player_score.at(0));
  out.score2 = rig.get(ram_player_score.at(1));
  out.threshold1 = rig.get(ram_bonus_threshold.at(0));
  // The slot range leaves out the players, and only X is compared, so an enemy that has moved
  // purely up or down does not count; one enemy with a changed X is enough.
  for (const auto& p : kPlaces)
    if (p.slot >= slot_enemy0 && p.slot < slot_player1 && rig.obj(p.slot, obj_x) != cell_x(p.col)) out.enemies_moved = true;
  out.x1 = rig.obj(slot_player1, obj_x);
  out.y1 = rig.obj(slot_player1, obj_y);
  return out;
}

TEST(GamePlayFrames, SixHundredFramesOfUnitsSixToFifteenRepeatExactly) {
  const PlayRun a = play();
  ASSERT_TRUE(a.finished) << "a frame did not return within its cap";
  EXPECT_EQ(a.misses, 0);
  EXPECT_TRUE(a.stack_balanced);
  EXPECT_EQ(a.err.find("mismatch"), std::string::npos) << a.err;
  EXPECT_EQ(a.err.find("runaway"), std::string::npos) << a.err;
  EXPECT_GT(a.dots, 10u) << "the players ate their way along the maze";
  EXPECT_GT(a.score1 + a.score2, 0u);
  EXPECT_EQ(a.threshold1, 0xFFFFu) << "the bonus item came in";
  EXPECT_TRUE(a.enemies_moved);
  const PlayRun b = play();
  ASSERT_TRUE(b.finished);
  EXPECT_TRUE(a.digest == b.digest) << "work RAM or VRAM differ between two identical runs";
  EXPECT_EQ(a.dots, b.dots);
  EXPECT_EQ(a.x1, b.x1);
  EXPECT_EQ(a.y1, b.y1);
}

}  // namespace
