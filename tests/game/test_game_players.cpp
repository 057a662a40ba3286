// Unit 14's players: the per-player loading of rom_003B88 (with the player's
// frame faked) and one player's frame rom_003C5A on a maze drawn in VRAM with
// the real pad read, tile read-back, reversal and movement routines; eating,
// scoring, sound and the enemies' reversal are the rig's fakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_contract.h"
#include "tests/game/game_enemy_fixture.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_player_frame.h"
#include "tests/game/game_rig.h"

namespace {

constexpr uint32_t kPlayers = 0x003B88, kFrame = 0x003C5A, kReverse = 0x00369E;
constexpr uint16_t kBase = 0x20;  // the level's base speed
constexpr uint16_t kFright = 600;

// The frame tests run the real pad read, so both control ports are written before the first frame.
// LoaderRig does without, since its frame is a fake that reads no port.
void pads_ready() {
  glue_write8(hw_io_ctrl1, kPadThHigh);
  glue_write8(hw_io_ctrl2, kPadThHigh);
}

// ---- rom_003B88 with the player's frame faked ----

struct Call {
  uint32_t a0, a1, a2, a3, a4, port, boost;
  uint16_t d1, d5, current;
  uint32_t d4;
};

// Calls pile up in order over the life of the rig. The fake holds the address of this object, so a
// LoaderRig must stay where it was built: no copy, no move.
struct LoaderRig {
  GameRig rig;
  std::vector<Call> calls;
  LoaderRig() {
    rig.units({14});
    rig.fake(kFrame, [this] {
      calls.push_back(Call{g_cpu.a[0], g_cpu.a[1], g_cpu.a[2], g_cpu.a[3], g_cpu.a[4], glue_read32(ram_pad_port.addr),
                           glue_read32(ram_boost_ptr.addr), uint16_t(g_cpu.d[1]), uint16_t(g_cpu.d[5]),
                           uint16_t(glue_read16(ram_current_player.addr)), g_cpu.d[4]});
      // The frame's results: a new direction and speed, the pad word read.
      g_cpu.d[1] = (g_cpu.d[1] & 0xFFFF0000) | uint16_t(g_cpu.d[1] + 0x100);
      // Adding 0x1000 marks the speed as changed, 0x24 becoming 0x1024, with the upper word kept;
      // the test can then tell a stored-back result from an untouched word.
      g_cpu.d[5] = (g_cpu.d[5] & 0xFFFF0000) | uint16_t(g_cpu.d[5] + 0x1000);
      // The size is taken after the push, so the first call leaves 0xC001 and the second 0xC002.
      glue_write16(ram_last_pad.addr, uint16_t(0xC000 + calls.size()));
    });
    rig.install();
    // The players get different directions, speeds and pad words, so a value taken from or stored
    // to the wrong player shows. The scroll words start nonzero because the loader has to clear
    // them.
    rig.set(ram_player_dir.at(0), dir_left);
    rig.set(ram_player_dir.at(1), dir_right);
    rig.set(ram_player_speed.at(0), 0x24);
    rig.set(ram_player_speed.at(1), 0x28);
    rig.set(ram_scroll_up, 5);
    rig.set(ram_scroll_down, 6);
    rig.set(ram_player_pad.at(0), 0xAAAA);
    rig.set(ram_player_pad.at(1), 0xBBBB);
  }
};

TEST(Unit14Players, WhoRunsByModeAndTurn) {
  struct Case {
    const char* what;
    uint16_t mode, current, hidden1, hidden2;
    std::vector<uint32_t> ports;  // one per call, in order
    uint16_t current_after;
  };
  // Mode 0 runs player 1 even when the current player word says 1; mode 8 follows that word; modes
  // 12 and 16 run both in order, and a hidden player is passed over. The word ends as the last
  // player run: after mode 12 it is 1, but 0 when player 2 is hidden.
  const Case cases[] = {
      {"mode 0", 0, 1, 0, 0, {hw_pad1_data}, 0},
      {"mode 4", kModeOnePlayer, 0, 0, 0, {hw_pad1_data}, 0},
      {"mode 8, player 1's turn", kModeAlternate, 0, 0, 0, {hw_pad1_data}, 0},
      {"mode 8, player 2's turn", kModeAlternate, 1, 0, 0, {hw_pad2_data}, 1},
      {"mode 12", kModeTogether, 0, 0, 0, {hw_pad1_data, hw_pad2_data}, 1},
      {"mode 16", kModeTogetherSum, 1, 0, 0, {hw_pad1_data, hw_pad2_data}, 1},
      {"mode 12, player 2 hidden", kModeTogether, 1, 0, 1, {hw_pad1_data}, 0},
      {"mode 12, player 1 hidden", kModeTogether, 0, 1, 0, {hw_pad2_data}, 1},
  };
  for (const Case& c : cases) {
    LoaderRig s;
    s.rig.set(ram_game_mode, c.mode);
    s.rig.set(ram_current_player, c.current);
    s.rig.set_obj(slot_player1, obj_hidden, c.hidden1);
    s.rig.set_obj(slot_player2, obj_hidden, c.hidden2);
    ASSERT_TRUE(s.rig.run(kPlayers).finished) << c.what;
    ASSERT_EQ(s.calls.size(), c.ports.size()) << c.what;
    EXPECT_EQ(s.rig.get(ram_scroll_up), 0u) << c.what;
    EXPECT_EQ(s.rig.get(ram_scroll_down), 0u) << c.what;
    EXPECT_EQ(s.rig.get(ram_current_player), c.current_after) << c.what;
    bool p1 = false, p2 = false;
    for (size_t i = 0; i < s.calls.size(); ++i) {
      const Call& call = s.calls[i];
      EXPECT_EQ(call.port, c.ports[i]) << c.what;
      EXPECT_EQ(call.d4, 0u) << c.what;
      // A0 names the player, and the other pointers are checked against that same index. An
      // address that belongs to neither player counts as player 1 and fails the A0 check.
      const int p = call.a0 == ram_player_obj(1).addr ? 1 : 0;
      (p ? p2 : p1) = true;
      EXPECT_EQ(call.a0, ram_player_obj(uint16_t(p)).addr) << c.what;
      EXPECT_EQ(call.a1, ram_player_progress.at(uint16_t(p)).addr) << c.what;
      EXPECT_EQ(call.a2, kPlayerPatternPack[p]) << c.what;
      EXPECT_EQ(call.a3, ram_player_flags.at(uint16_t(p)).addr) << c.what;
      EXPECT_EQ(call.a4, ram_player_anim_sense.at(uint16_t(p)).addr) << c.what;
      EXPECT_EQ(call.boost, ram_player_boost.at(uint16_t(p)).addr) << c.what;
      EXPECT_EQ(call.d1, p ? dir_right : dir_left) << c.what;
      EXPECT_EQ(call.d5, p ? 0x28 : 0x24) << c.what;
      // Player 2's frame must already see the current player word as 1; in mode 12 it starts as 0
      // and the loader changes it before this call.
      if (p == 1) {
        EXPECT_EQ(call.current, 1) << c.what;
      }
    }
    // Direction and speed stored back; the pad word latched by port.
    EXPECT_EQ(s.rig.get(ram_player_dir.at(0)), p1 ? dir_left + 0x100u : dir_left) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_speed.at(0)), p1 ? 0x1024u : 0x24u) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_dir.at(1)), p2 ? dir_right + 0x100u : dir_right) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_speed.at(1)), p2 ? 0x1028u : 0x28u) << c.what;
    // Expected pad words follow the port of each call. With both players running they are 0xC001
    // and 0xC002; with player 2 alone, pad 2 gets 0xC001 and pad 1 keeps 0xAAAA.
    uint32_t pad1 = 0xAAAA, pad2 = 0xBBBB;
    for (size_t i = 0; i < s.calls.size(); ++i) (c.ports[i] == hw_pad1_data ? pad1 : pad2) = 0xC001 + uint32_t(i);
    EXPECT_EQ(s.rig.get(ram_player_pad.at(0)), pad1) << c.what;
    EXPECT_EQ(s.rig.get(ram_player_pad.at(1)), pad2) << c.what;
  }
}

// ---- one player's frame ----

struct FrameRig {
  GameRig rig;
  GameRig::SoundLog* sound = nullptr;
  XlatFake* reverse = nullptr;
  explicit FrameRig(uint32_t eat = 0) {
    rig.units({7, 12, 14, 15});
    rig.fake_bus_request();
    sound = &rig.fake_sound();
    rig.fake_add_score();
    rig.fake_eat_cell();
    rig.eat_d3 = eat;
    reverse = &rig.fake(kReverse);
    // Two fright times lie side by side, 600 and 0. ram_level_seq picks the first; EatingAPowerDot
    // moves it 2 bytes on to get the 0.
    rig.rom().put16(rom_fright_times, kFright);
    rig.rom().put16(rom_fright_times + 2, 0);
    for (uint8_t i = 0; i < 8; ++i) rig.rom().put8(rom_demo_player_input + i, uint8_t(i < 4 ? dir_up : dir_right));
    rig.install();
    pads_ready();
    rig.set(ram_game_mode, kModeOnePlayer);
    rig.set(ram_vscroll, kScrollHome);
    rig.set(ram_maze_rows, kScrollHome);  // the scroll stays put
    rig.set(ram_base_speed, kBase);
    rig.set(ram_level_seq, rom_fright_times);
    rig.set(ram_dot_points, 0x0010);
    rig.set(ram_power_points, 0x0050);
    rig.set(ram_pad_port, hw_pad1_data);
    at_cell(10, 10);
    rig.set(ram_player_dir.at(0), dir_left);
    // Half a tile of progress plus a step of 0x20 gives 0xA0, short of the 0x100 boundary, so a
    // test that leaves this alone gets a plain move to the left.
    rig.set(ram_player_progress.at(0), 0x80);
    rig.set(ram_player_speed.at(0), kBase);
    rig.set_obj(slot_player1, obj_attr, 0x2058);
    rig.set_obj(slot_player1, obj_frame, 0x2058);
    for (uint16_t i = 0; i < 4; ++i) rig.set_obj(uint16_t(slot_enemy0 + i), obj_state, uint16_t(i));
  }
  void at_cell(int c, int r) {
    rig.set_obj(slot_player1, obj_x, cell_x(c));
    rig.set_obj(slot_player1, obj_y, cell_y(r));
  }
  // One frame of player 1 through the real loader.
  void frame() { ASSERT_TRUE(rig.run(kPlayers).finished); }
  uint16_t x() const { return rig.obj(slot_player1, obj_x); }
  uint16_t y() const { return rig.obj(slot_player1, obj_y); }
  uint32_t dir() const { return rig.get(ram_player_dir.at(0)); }
  uint32_t progress() const { return rig.get(ram_player_progress.at(0)); }
};

TEST(Unit14Frame, ProgressCrossingABoundarySplitsTheStep) {
  FrameRig s;
  // 0xF0 plus the step of 0x20 is 0x110. The first 0x10 finishes the tile to the left, the
  // remaining 0x10 goes up and becomes the new progress.
  s.rig.set(ram_player_progress.at(0), 0xF0);
  GameRig::pad(0, btn_up);  // up is open: the rest of the step goes up
  s.frame();
  EXPECT_EQ(s.x(), cell_x(10) - 0x10);
  EXPECT_EQ(s.y(), cell_y(10) - 0x10);
  EXPECT_EQ(s.dir(), dir_up);
  EXPECT_EQ(s.progress(), 0x10u);
}

TEST(Unit14Frame, ProgressLandingOnTheBoundaryDecidesNextFrame) {
  FrameRig s;
  // 0xE0 plus 0x20 lands on 0x100 exactly. Nothing is left over, so the pad's up is not taken
  // until the following frame, which starts at the boundary.
  s.rig.set(ram_player_progress.at(0), 0xE0);
  GameRig::pad(0, btn_up);
  s.frame();
  EXPECT_EQ(s.x(), cell_x(10) - 0x20);
  EXPECT_EQ(s.y(), cell_y(10));
  EXPECT_EQ(s.progress(), 0x100u);
  EXPECT_EQ(s.dir(), dir_left);
  s.at_cell(10, 10);
  s.frame();
  EXPECT_EQ(s.dir(), dir_up);
  EXPECT_EQ(s.y(), cell_y(10) - 0x20);
  EXPECT_EQ(s.progress(), 0x20u);
}

TEST(Unit14Frame, AReversalMirrorsTheProgress) {
  FrameRig s;
  // Turning back inside a tile makes the distance covered the distance to go: 0x100 - 0x30 = 0xD0,
  // and the same frame adds its step of 0x20 for 0xF0.
  s.rig.set(ram_player_progress.at(0), 0x30);
  GameRig::pad(0, btn_right);
  s.frame();
  EXPECT_EQ(s.dir(), dir_right);
  EXPECT_EQ(s.progress(), 0xD0u + kBase);
  EXPECT_EQ(s.x(), cell_x(10) + kBase);
}

TEST(Unit14Frame, AClosedWayStopsThePlayer) {
  FrameRig s;
  s.rig.set(ram_player_progress.at(0), 0x100);
  s.rig.set(ram_player_flags.at(0), 2);  // the bounce run ends at the wall
  s.rig.set(ram_ahead_class, 1);
  block(10, 10, {dir_left});
  s.frame();
  EXPECT_EQ(s.x(), cell_x(10));
  EXPECT_EQ(s.y(), cell_y(10));
  // Progress held at the full tile lets the next frame decide again at the same boundary.
  EXPECT_EQ(s.progress(), 0x100u);
  EXPECT_EQ(s.rig.get(ram_player_flags.at(0)), 0u);
  EXPECT_EQ(s.rig.get(ram_ahead_class), 1u);
  EXPECT_EQ(s.dir(), dir_left);
}

TEST(Unit14Frame, ABoundaryTakesRightBeforeUp) {
  struct Case {
    bool right_closed;
    uint16_t dir_after;
    int dx, dy;
  };
  // Both buttons are held while the player heads down. Right wins where it is open; up is taken
  // once right is closed. The start on a boundary gives the whole step of 0x20 to the new
  // direction.
  for (const Case& c : {Case{false, dir_right, kBase, 0}, Case{true, dir_up, 0, -kBase}}) {
    FrameRig s;
    s.rig.set(ram_player_dir.at(0), dir_down);
    s.rig.set(ram_player_progress.at(0), 0x100);
    if (c.right_closed) block(10, 10, {dir_right});
    GameRig::pad(0, btn_right | btn_up);
    s.frame();
    EXPECT_EQ(s.dir(), c.dir_after);
    EXPECT_EQ(s.x(), cell_x(10) + c.dx);
    EXPECT_EQ(s.y(), cell_y(10) + c.dy);
    EXPECT_EQ(s.rig.get(ram_player_pad.at(0)), uint32_t(btn_right | btn_up));
  }
}

TEST(Unit14Frame, TheTunnelTurnsAtOnceAndTheMouthDropsTheFraction) {
  {
    FrameRig s;
    s.rig.set(ram_player_dir.at(0), dir_right);
    s.rig.set_obj(slot_player1, obj_x, uint16_t(360 << 5));
    s.rig.set(ram_player_progress.at(0), 0x100);
    GameRig::pad(0, btn_left);
    s.frame();
    EXPECT_EQ(s.dir(), dir_left);
    EXPECT_EQ(s.x(), uint16_t((360 << 5) - kBase));
  }
  {
    // From the tunnel (147) across the boundary onto the mouth (148): the 8
    // units of fraction go, then the overshoot goes on to the right.
    FrameRig s;
    s.rig.set(ram_player_dir.at(0), dir_right);
    // Progress 0xF0 leaves 0x10 to the boundary: 0x18 + 0x10 = 0x28, which is pixel 148 and 8
    // units. Those 8 are dropped, then the other 0x10 of the step is added.
    s.rig.set_obj(slot_player1, obj_x, uint16_t((147 << 5) + 0x18));
    s.rig.set(ram_player_progress.at(0), 0xF0);
    s.frame();
    EXPECT_EQ(s.x(), uint16_t((148 << 5) + 0x10));
    EXPECT_EQ(s.dir(), dir_right);
    EXPECT_EQ(s.progress(), 0x10u);
  }
}

// On the tunnel path D6 is not set before the wall test: the caller's D6
// decides whether the current direction is tried after a closed request.
TEST(Unit14Frame, TheTunnelMouthTakesD6FromTheCaller) {
  for (const uint32_t d6 : {0u, 1u}) {
    FrameRig s;
    block(3, 10, {dir_up});
    s.rig.set_obj(slot_player1, obj_x, uint16_t((147 << 5) + 0x18));
    s.rig.set(ram_player_progress.at(0), 0xF0);
    // kFrame is entered directly, without the loader, so the boost pointer and the frame's
    // registers are set by hand.
    s.rig.set(ram_boost_ptr, ram_player_boost.at(0).addr);
    GameRig::pad(0, btn_up);
    player1_frame_registers(dir_right, kBase);
    g_cpu.d[6] = d6;
    ASSERT_TRUE(s.rig.run(kFrame).finished);
    if (d6 == 0) {
      EXPECT_EQ(s.x(), uint16_t((148 << 5) + 0x10)) << "right is tried after up";
      EXPECT_EQ(s.progress(), 0x10u);
    } else {
      EXPECT_EQ(s.x(), uint16_t(148 << 5)) << "stopped at the mouth";
      EXPECT_EQ(s.progress(), 0x100u);
    }
    EXPECT_EQ(uint16_t(g_cpu.d[1]), dir_right);
  }
}

TEST(Unit14Frame, BothWraps) {
  struct Case {
    uint16_t dir, x, x_after;
  };
  // Going right, 0x2D70 + 0x20 passes 364 << 5 = 0x2D80 and the player comes in at 0x1080, pixel
  // 132; going left the same happens in reverse. The overshoot is dropped, and progress restarts
  // at 0 instead of reaching 0x60.
  for (const Case& c : {Case{dir_right, uint16_t((364 << 5) - 0x10), 0x1080}, Case{dir_left, uint16_t((132 << 5) + 0x10), 0x2D80}}) {
    FrameRig s;
    s.rig.set(ram_player_dir.at(0), c.dir);
    s.rig.set_obj(slot_player1, obj_x, c.x);
    s.rig.set(ram_player_progress.at(0), 0x40);
    s.frame();
    EXPECT_EQ(s.x(), c.x_after);
    EXPECT_EQ(s.progress(), 0u);
  }
}

TEST(Unit14Frame, EatingADot) {
  for (const uint16_t current : {uint16_t(0), uint16_t(1)}) {
    FrameRig s(cell_dot);
    s.rig.set(ram_game_mode, kModeAlternate);
    s.rig.set(ram_current_player, current);
    s.rig.set(ram_dots_eaten, 7);
    // Scores are BCD: 0x990 plus 0x10 carries to 0x1000.
    s.rig.set(ram_player_score.at(current), 0x00000990);
    s.frame();
    EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_dot}));
    EXPECT_EQ(s.rig.get(ram_dots_eaten), 8u);
    EXPECT_EQ(s.rig.get(ram_player_score.at(current)), 0x00001000u);
    EXPECT_EQ(s.rig.get(ram_player_score.at(1 - current)), 0u);
    EXPECT_EQ(s.rig.get(ram_fright_timer), 0u);
  }
}

TEST(Unit14Frame, EatingAPowerDot) {
  struct Case {
    uint16_t fright;  // the level's fright time
  };
  // A level with fright time 0 still plays the sound, counts the dot, scores and calls the
  // reversal; the enemies' flags, the points tile and the enemy points stay as they were.
  for (const uint16_t fright : {kFright, uint16_t(0)}) {
    FrameRig s(cell_power);
    s.rig.rom();  // the table is in place; the pointer chooses the entry
    s.rig.set(ram_level_seq, fright ? rom_fright_times : rom_fright_times + 2);
    s.rig.set(ram_points_tile, 12);
    s.rig.set(ram_enemy_points, 0x1600);
    s.rig.set(ram_dots_eaten, 3);
    s.frame();
    EXPECT_EQ(s.sound->commands, (std::vector<uint8_t>{snd_power}));
    EXPECT_EQ(s.reverse->calls, 1);
    EXPECT_EQ(s.rig.get(ram_dots_eaten), 4u);
    EXPECT_EQ(s.rig.get(ram_fright_timer), fright);
    EXPECT_EQ(s.rig.get(ram_player_score.at(0)), 0x50u);
    EXPECT_EQ(s.rig.get(ram_points_tile), fright ? 0u : 12u);
    EXPECT_EQ(s.rig.get(ram_enemy_points), fright ? 0x200u : 0x1600u);
    for (uint16_t i = 0; i < 4; ++i)  // states 0-3: only 0 and 1 are frightened
      EXPECT_EQ(s.rig.obj(uint16_t(slot_enemy0 + i), obj_flag), fright && i <= 1 ? 1 : 0) << i;
    if (fright) {
      EXPECT_EQ(g_cpu.a[4], ram_player_obj(0).addr);
    }
  }
}

TEST(Unit14Frame, APowerDotGivesTheOtherPlayerTheLookInModeTwelveOnly) {
  // In mode 12 the eaten power dot sets player 2's flag to 1 and copies that player's obj_attr,
  // 0x2480, into obj_frame; in mode 16 neither changes. The eater's own flag stays 0 in both.
  for (const uint16_t mode : {kModeTogether, kModeTogetherSum}) {
    FrameRig s(cell_power);
    s.rig.set(ram_game_mode, mode);
    s.rig.set_obj(slot_player2, obj_hidden, 1);  // player 2 stands still this frame
    s.rig.set_obj(slot_player2, obj_attr, 0x2480);
    s.rig.set_obj(slot_player2, obj_frame, 0x0000);
    s.frame();
    const bool look = mode == kModeTogether;
    EXPECT_EQ(s.rig.get(ram_player_flags.at(1)), look ? 1u : 0u) << mode;
    EXPECT_EQ(s.rig.obj(slot_player2, obj_frame), look ? 0x2480 : 0) << mode;
    EXPECT_EQ(s.rig.get(ram_player_flags.at(0)), 0u) << mode;
  }
}

TEST(Unit14Frame, TheChangedLookEatsNothingAndHidesTheCompanion) {
  FrameRig s(cell_dot);
  s.rig.set(ram_game_mode, kModeTogether);
  s.rig.set_obj(slot_player2, obj_hidden, 1);
  s.rig.set(ram_player_flags.at(0), 1);
  // Class 1 ahead would by itself give kBase - 8, as TheNextSpeed shows; the flag set above has to
  // prevent it.
  s.rig.set(ram_ahead_class, 1);
  s.frame();
  EXPECT_TRUE(s.sound->commands.empty());
  EXPECT_EQ(s.rig.obj(slot_player1, obj_attr), 0x21CA);
  EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_hidden), 1);
  EXPECT_EQ(s.rig.get(ram_player_speed.at(0)), kBase) << "no slowdown with the changed look";
}

TEST(Unit14Frame, TheNextSpeed) {
  struct Case {
    uint16_t ahead, fright, speed;
  };
  // A nonzero class ahead takes 8 off the base speed, a running fright timer adds 8, and both
  // together cancel out to the base.
  for (const Case& c : {Case{0, 0, kBase}, Case{1, 0, kBase - 8}, Case{2, 0, kBase - 8}, Case{1, 9, kBase}, Case{0, 9, kBase + 8}}) {
    FrameRig s;
    s.rig.set(ram_ahead_class, c.ahead);
    s.rig.set(ram_fright_timer, c.fright);
    s.frame();
    EXPECT_EQ(s.rig.get(ram_player_speed.at(0)), c.speed) << c.ahead << " " << c.fright;
  }
}

TEST(Unit14Frame, TheBoostTable) {
  struct Case {
    const char* what;
    uint16_t option;
    uint8_t pad, before, after;
    int added;
  };
  // A works as a switch: a press gives 2, the release adds 4 (6), the next press adds 8 (14) and
  // stops the boost, and the last release clears it all. C sets bit 0 only while held. Option 12
  // forces 2 without a pad, and option 4 keeps 0 against either button.
  const Case cases[] = {
      {"option 12", kBoostAlways, 0, 0, 2, 0x10},      {"option 12, on", kBoostAlways, 0, 2, 2, 0x10},
      {"option 4, A", kBoostNever, btn_a, 0, 0, 0},    {"option 4, C", kBoostNever, btn_c, 0, 0, 0},
      {"C", 0, btn_c, 0, 1, 0x10},                     {"C and A", 0, btn_c | btn_a, 2, 3, 0x10},
      {"A on", 0, btn_a, 0, 2, 0x10},                  {"A held", 0, btn_a, 2, 2, 0x10},
      {"A released", 0, 0, 2, 6, 0x10},                {"released, on", 0, 0, 6, 6, 0x10},
      {"A again", 0, btn_a, 6, 14, 0},                 {"A let go", 0, 0, 14, 0, 0},
      {"C let go", 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    FrameRig s;
    s.rig.set(ram_boost_option, c.option);
    s.rig.set(ram_player_boost.at(0), c.before);
    // 0x20 plus at most 0x30 of movement stays well inside the tile, so x changes by exactly base
    // plus boost.
    s.rig.set(ram_player_progress.at(0), 0x20);
    GameRig::pad(0, c.pad);
    s.frame();
    EXPECT_EQ(s.rig.get(ram_player_boost.at(0)), c.after) << c.what;
    EXPECT_EQ(s.x(), uint16_t(cell_x(10) - kBase - c.added)) << c.what;
    // The companion shows while the boost byte is nonzero and bit 3 is clear, hence hidden at 14
    // although A is held.
    EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_hidden), c.after && !(c.after & 8) ? 0 : 1) << c.what;
  }
}

TEST(Unit14Frame, TheCompanionFollowsTheDirection) {
  struct Case {
    uint16_t dir;
    uint8_t pad;
    int dx, dy;
    uint16_t attr;
  };
  // Offsets are in 1/32 pixel and place the companion behind the direction of travel: -0x80 is 4
  // pixels left when heading right, 0x180 is 12 pixels right when heading left. Each axis shares
  // one tile and flips it: 0x29C8 and 0x21C8 differ in bit 11, 0x31C9 and 0x21C9 in bit 12.
  const Case cases[] = {{dir_right, btn_right, -0x80, 0, 0x29C8}, {dir_left, 0, 0x180, 0, 0x21C8},
                        {dir_up, 0, 0x100, 0x180, 0x21C9},        {dir_down, 0, 0x100, -0x80, 0x31C9}};
  for (const Case& c : cases) {
    FrameRig s;
    s.rig.set(ram_player_dir.at(0), c.dir);
    s.rig.set(ram_player_boost.at(0), 1);
    s.rig.set(ram_player_progress.at(0), 0x20);
    s.rig.set_obj(slot_player1 + 1, obj_hidden, 1);
    GameRig::pad(0, btn_c);
    s.frame();
    EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_x), uint16_t(s.x() + c.dx)) << c.dir;
    EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_y), uint16_t(s.y() + c.dy)) << c.dir;
    EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_attr), c.attr) << c.dir;
    EXPECT_EQ(s.rig.obj(slot_player1 + 1, obj_hidden), 0) << c.dir;
  }
}

TEST(Unit14Frame, TheDemoTakesOneByteAtEachBoundary) {
  FrameRig s;
  s.rig.set(ram_demo_flag, 1);
  s.rig.set(ram_demo_scripts.at(0), rom_demo_player_input);
  // A start on the boundary uses up the first script byte in frame 1; 8 steps of 0x20 fill the
  // tile, so frame 9 takes the second. Frames 10 to 12 take none, and both bytes read are up.
  s.rig.set(ram_player_progress.at(0), 0x100);
  for (int frame = 0; frame < 12; ++frame) s.frame();
  // Boundaries at the first frame and every 8 frames after it ($20 a frame).
  EXPECT_EQ(s.rig.get(ram_demo_scripts.at(0)), rom_demo_player_input + 2);
  EXPECT_EQ(s.dir(), dir_up);
  EXPECT_EQ(s.y(), uint16_t(cell_y(10) - 12 * kBase));
}

// ---- registers and rows ----

TEST(Unit14PlayersContract, RegistersAsTheirRowsSay) {
  const auto frame_inputs = [](GameRig& r) {
    r.fake_sound();
    r.fake_add_score();
    r.fake_eat_cell();
    r.fake_bus_request();
    r.fake(kReverse);
    pads_ready();
    r.set(ram_game_mode, kModeOnePlayer);
    r.set(ram_vscroll, kScrollHome);
    r.set(ram_maze_rows, kScrollHome);
    r.set(ram_base_speed, kBase);
    r.set(ram_pad_port, hw_pad1_data);
    r.set(ram_boost_ptr, ram_player_boost.at(0).addr);
    r.set_obj(slot_player1, obj_x, cell_x(10));
    r.set_obj(slot_player1, obj_y, cell_y(10));
    player1_frame_registers(dir_left, kBase);
  };
  // The rows differ in path: 0x40 + 0x20 stays within the tile, 0xF0 + 0x20 crosses into the next.
  // The power dot row lists A4 on top of the other frame rows, the register that EatingAPowerDot
  // finds holding player 1's object address.
  const ContractRow rows[] = {
      {"players, mode 12", kPlayers, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A0.l A1.l A2.l A3.l A4.l",
       [frame_inputs](GameRig& r) {
         frame_inputs(r);
         r.set(ram_game_mode, kModeTogether);
       }},
      {"frame, within a tile", kFrame, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A1.l",
       [frame_inputs](GameRig& r) {
         frame_inputs(r);
         r.set(ram_player_progress.at(0), 0x40);
       }},
      {"frame, boundary", kFrame, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A1.l",
       [frame_inputs](GameRig& r) {
         frame_inputs(r);
         r.set(ram_player_progress.at(0), 0xF0);
       }},
      {"frame, power dot", kFrame, "D0.l D1.l D2.l D3.l D4.l D5.l D6.l D7.l A1.l A4.l",
       [frame_inputs](GameRig& r) {
         frame_inputs(r);
         r.eat_d3 = cell_power;
         r.set(ram_level_seq, rom_fright_times);
       }},
  };
  for (const ContractRow& row : rows) expect_contract(row);
}

TEST(Unit14PlayersRows, DispatchToNativeCode) {
  expect_native_rows({{kPlayers, rom_003B88}, {kFrame, rom_003C5A}});
}

}  // namespace
