// A whole game from reset in process with the autopilot at the pad, and
// the same run written down as an input script for the real program.
//
//   PlayRun run(image);
//   run.start_game();
//   while (...) run.piloted();
//   std::string script = run.script();   // HOLD/RELEASE/WAIT lines, frame for frame
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.h"
#include "tests/game/autopilot.h"
#include "tests/game/whole_game.h"

// A run from reset: the pads of every frame, kept so the run can be played
// again (and written down as an input script).
struct PlayRun {
  explicit PlayRun(const std::vector<uint8_t>& image) : g(image) {}
  WholeGame g;
  Autopilot pilot;
  std::vector<uint8_t> pads[2];
  std::function<void()> before_frame;  // called before every frame's tick

  uint16_t word(RamVar v) const { return g.h.ram16(v.addr); }
  bool in_play() const {
    return word(ram_demo_flag) == 0 && word(ram_game_mode) != 0 && word(ram_scene_number) == 0 &&
           driver_state()->idle_pc == 0x0008F6;
  }
  void frame(uint8_t pad1, uint8_t pad2 = 0) {
    if (before_frame) before_frame();
    machine_set_pad_bits(0, pad1);
    machine_set_pad_bits(1, pad2);
    pads[0].push_back(pad1);
    pads[1].push_back(pad2);
    XlatHarness::tick();
  }
  void frames(int n, uint8_t pad1 = 0) {
    for (int i = 0; i < n; ++i) frame(pad1);
  }
  // The pilot's choice on the pad of the player whose turn it is.
  void piloted() {
    const uint8_t pad = in_play() ? pilot.choose(slot_player1) : 0;
    if (word(ram_game_mode) == kModeAlternate && word(ram_current_player) == 1)
      frame(0, pad);
    else
      frame(pad);
  }
  // The pads over frames [first, end) as input-script lines: each run of
  // frames with the same buttons held is a WAIT, after a PLAYER line, a
  // RELEASE and a HOLD per button for each pad that changed (both pads at
  // the first run).
  std::string script(size_t first = 0, size_t end = SIZE_MAX) const {
    static const char* const kNames[8] = {"UP", "DOWN", "LEFT", "RIGHT", "B", "C", "A", "START"};
    std::string out;
    end = std::min(end, pads[0].size());
    size_t i = first;
    while (i < end) {
      size_t j = i;
      while (j < end && pads[0][j] == pads[0][i] && pads[1][j] == pads[1][i]) ++j;
      for (int p = 0; p < 2; ++p) {
        if (i != first && pads[p][i] == pads[p][i - 1]) continue;
        out += "PLAYER " + std::to_string(p + 1) + "\nRELEASE\n";
        for (int b = 0; b < 8; ++b)
          if (pads[p][i] & (1u << b)) out += std::string("HOLD ") + kNames[b] + "\n";
      }
      out += "WAIT " + std::to_string(j - i) + "\n";
      i = j;
    }
    return out;
  }
  // Level `level` under way, no cut-scene running.
  bool playing_level(uint16_t level) const { return word(ram_level) == level && word(ram_scene_number) == 0; }
  // Start on the title, then `presses` on the options screen, then Start.
  void start_game(const std::vector<uint8_t>& presses = {}) {
    frames(300);
    frames(2, btn_start);
    frames(60);
    for (uint8_t b : presses) {
      frames(2, b);
      frames(14);
    }
    frames(2, btn_start);
    frames(10);
  }
};

// The synthetic cartridge's image, with cut-scene `scene` after level 1 (0: none).
inline std::vector<uint8_t> synthetic_image(uint8_t scene = 0) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  cart.scene_after_level(1, scene);
  std::vector<uint8_t> image = cart.build();
  EXPECT_TRUE(cart.error().empty()) << cart.error();
  return image;
}

