// What the translated routines take for granted about a cartridge's tables,
// checked over an image's bytes: the maze layouts (the walks to the door and
// the player's start end inside the maze, at most four side passages, rows
// of 15 bytes, dots the player can all reach, none under the panel) and the
// small tables the game trusts (fright times, roll-call records, the pause
// text, the speeds, the den counts, the player labels, the positions the
// cut-scenes wait for).
//
//   std::vector<std::string> broken = cart_rule_breaks(image);
//   EXPECT_TRUE(broken.empty()) << ...;   // one line per broken rule
//
// The rules are worked out here the way the routines work: the door and
// start walks and the side-passage scan step over the bytes as the game does.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "game/game_ram.h"
#include "tests/game/pack_reference.h"

namespace cart_rules {

constexpr int kRowBytes = 15;
constexpr int kPlaneCols = 32;
constexpr int kMaxRows = 64;        // the RAM copy of the plane
constexpr int kMinRows = 19;        // the pre-round scroll comes to rest within a few dozen frames
constexpr int kMaxPassages = 4;     // the side-passage tables' room
constexpr int kPanelRow = 17;       // layout row of the panel tiles the game draws (plane row 22)
constexpr uint8_t kDoor = 67;       // 'C'
constexpr int kPauseSlots = 5;      // message slots 16-20
constexpr int kDotThresholdGap = 0x32 + 0x6F;  // the later bonus threshold is the dot count less this
constexpr int kDenStep = 16;        // a den counter falls by this much per bob, tested for 0 between bobs
constexpr int kLabelBytes = 4;      // each player label's room, its zero included
constexpr int kSceneRunLimit = 4000;  // runs a cut-scene step may wait for its position

inline uint16_t be16(const std::vector<uint8_t>& v, uint32_t a) { return uint16_t(v[a] << 8 | v[a + 1]); }

// One maze as the game sees it.
struct Maze {
  int number = 0;
  uint16_t offset = 0, row_word = 0;  // row_word: n, drawn as n + 1 rows
  std::vector<uint8_t> bytes;         // (n + 1) x 15 bytes from the offset, when they lie in the block
};

// The maze numbers the four by-level tables give, without repeats.
inline std::vector<int> mazes_in_use(const std::vector<uint8_t>& image) {
  std::vector<int> out;
  const uint32_t ends[4] = {rom_maze_by_level[1], rom_maze_by_level[2], rom_maze_by_level[3], rom_bonus_points};
  for (int t = 0; t < 4; ++t)
    for (uint32_t a = rom_maze_by_level[t]; a + 1 < ends[t]; a += 2) {
      const int m = be16(image, a);
      bool seen = false;
      for (int x : out) seen = seen || x == m;
      if (!seen) out.push_back(m);
    }
  return out;
}

// The side passages rom_000C8A records for a layout of `rows` scanned rows
// (the maze's n), as a count; stepping over the bytes as the routine does.
inline int side_passages(const std::vector<uint8_t>& b, int scanned_rows) {
  auto at = [&b](int i) { return (i >= 0 && size_t(i) < b.size()) ? int8_t(b[size_t(i)]) : int8_t(0); };
  int found = 0;
  for (int r = 0; r < scanned_rows; ++r) {
    const int a0 = r * kRowBytes + 1;
    if (at(a0) > 2) continue;
    int a2 = a0 - kRowBytes, a3 = a0 + kRowBytes;
    if (at(a2) == 0 || at(a2) == 31 || at(a3) == 0 || at(a3) == 31) continue;
    int d2 = 11;
    for (int step = 0; step < 12; ++step) {
      ++a2;
      if (at(a2) <= 2 || at(a2) == 42) break;
      --d2;
    }
    int d4 = d2 + 1;
    d2 = 11;
    bool stopped = false;
    for (int step = 0; step < 12; ++step) {
      ++a3;
      if (at(a3) <= 2) {
        stopped = true;
        break;
      }
      if (at(a3) == 44) break;
      --d2;
    }
    if (!stopped && d4 == 0) continue;  // a 44 or no stop below, nothing measured above
    d4 -= 1;
    if (d4 < 0 || d4 < d2) d4 = d2;
    bool cancelled = false;
    for (int p = a0 + 12 - d2; p != a0; --p)
      if (at(p) == 47) {
        cancelled = true;
        break;
      }
    if (!cancelled) ++found;
  }
  return found;
}

// The maze plane as the game draws it: 32 cells a row, the left half, its
// mirror, and (in a game, not the demo) the panel tiles over row 17.
inline std::vector<uint16_t> plane(const Maze& m, bool game) {
  const int rows = int(m.bytes.size()) / kRowBytes;
  std::vector<uint16_t> p(size_t(rows * kPlaneCols), 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kRowBytes; ++c) {
      const uint8_t t = m.bytes[size_t(r * kRowBytes + c)];
      p[size_t(r * kPlaneCols + 1 + c)] = t;
      p[size_t(r * kPlaneCols + 30 - c)] = (t >= 34 && t <= 40) ? 0xFFFF : t;  // centre pieces: fixed tiles
    }
  if (game && rows > kPanelRow)
    for (int c = 11; c <= 20; ++c) p[size_t(kPanelRow * kPlaneCols + c)] = (c == 15 || c == 16) ? 0 : 0x1E2;
  return p;
}

// Cells the player can reach from its start, over tiles 0-2 (and the open
// tiles from 478 on), crossing the plane's edge in a row open at both ends.
inline std::vector<char> reachable(const std::vector<uint16_t>& p, int rows, int row, int col) {
  std::vector<char> seen(p.size(), 0);
  auto open = [&p](int r, int c) {
    const uint16_t t = p[size_t(r * kPlaneCols + c)];
    return t <= 2 || (t >= cell_open_first && t != 0xFFFF);
  };
  std::deque<int> q;
  if (!open(row, col)) return seen;
  seen[size_t(row * kPlaneCols + col)] = 1;
  q.push_back(row * kPlaneCols + col);
  while (!q.empty()) {
    const int at = q.front();
    q.pop_front();
    const int r = at / kPlaneCols, c = at % kPlaneCols;
    const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, (c + kPlaneCols - 1) % kPlaneCols}, {r, (c + 1) % kPlaneCols}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[0] >= rows || !open(n[0], n[1]) || seen[size_t(n[0] * kPlaneCols + n[1])]) continue;
      seen[size_t(n[0] * kPlaneCols + n[1])] = 1;
      q.push_back(n[0] * kPlaneCols + n[1]);
    }
  }
  return seen;
}

inline std::string maze_name(const Maze& m) { return "maze " + std::to_string(m.number); }

// The broken rules of one maze, one line each.
inline void check_maze(const Maze& m, size_t block_size, std::vector<std::string>& out) {
  const std::string name = maze_name(m);
  const int rows = int(m.row_word) + 1;
  if (m.offset % kRowBytes != 0) out.push_back(name + ": its layout does not begin on a 15-byte row");
  if (rows > kMaxRows) out.push_back(name + ": more rows than the 64-row plane copy holds");
  if (rows < kMinRows) out.push_back(name + ": fewer than 19 rows, so the pre-round scroll does not come to rest");
  if (size_t(m.offset) + size_t(rows) * kRowBytes > block_size) {
    out.push_back(name + ": its rows run past the end of the layouts");
    return;
  }
  const std::vector<uint8_t>& b = m.bytes;
  for (int r = 0; r < rows; ++r) {
    const uint8_t t = b[size_t(r * kRowBytes + 14)];
    if (t >= 34 && t <= 40) out.push_back(name + ": a centre piece in column 14 of row " + std::to_string(r));
  }
  // The door walk, then the start walk from six rows below it.
  int door = -1;
  for (int r = 0; r < rows && door < 0; ++r)
    if (b[size_t(r * kRowBytes + 14)] == kDoor) door = r;
  if (door < 0) {
    out.push_back(name + ": no 'C' in column 14, so the walk to the enemies' start has no end");
    return;
  }
  int start = -1;
  for (int r = door + 6; r < rows && start < 0; ++r)
    if (b[size_t(r * kRowBytes + 14)] == 0) start = r;
  if (start < 0) {
    out.push_back(name +
                  ": no zero in column 14 six or more rows below the 'C', so the player's start is off the maze");
    return;
  }
  if (m.number == 20 || m.number == 34) start += 5;  // those two mazes place the players five rows lower
  if (start >= rows) {
    out.push_back(name + ": the player's start lies below the maze");
    return;
  }
  if (door == 0 || b[size_t((door - 1) * kRowBytes + 14)] > 2)
    out.push_back(name + ": the row above the door, where the enemies start, is not open in column 14");
  const int passages = side_passages(b, int(m.row_word));
  if (passages > kMaxPassages)
    out.push_back(name + ": " + std::to_string(passages) + " side passages, more than the tables' four");
  // The dots: every one reachable from the player's start, enough for both bonus thresholds.
  const std::vector<uint16_t> p = plane(m, true);
  const std::vector<char> seen = reachable(p, rows, start, 15);
  int dots = 0, power = 0, stranded = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != 1 && p[i] != 2) continue;
    (p[i] == 1 ? dots : power) += 1;
    if (!seen[i]) ++stranded;
  }
  if (stranded) out.push_back(name + ": " + std::to_string(stranded) + " dots the player cannot reach");
  // The panel is drawn over row 17 on screen only; dots beneath it stay in
  // the plane's RAM copy, come back at a player switch and are never eaten.
  if (rows > kPanelRow) {
    const std::vector<uint16_t> bare = plane(m, false);
    int hidden = 0;
    for (int c = 11; c <= 20; ++c) {
      const uint16_t t = bare[size_t(kPanelRow * kPlaneCols + c)];
      if (c != 15 && c != 16 && (t == 1 || t == 2)) ++hidden;
    }
    if (hidden) out.push_back(name + ": " + std::to_string(hidden) + " dots under the panel of row 17");
  }
  if (power == 0) out.push_back(name + ": no power dot");
  if (dots + power <= kDotThresholdGap)
    out.push_back(name + ": " + std::to_string(dots + power) + " dots, too few for the bonus item's second threshold");
}

// A cut-scene actor as the scripts move it: speeds, directions, x, y.
struct SceneActor {
  uint8_t vs = 0, hs = 0, vd = 0, hd = 0;
  uint16_t x = 0, y = 0;
};
inline std::vector<SceneActor> scene_actors(const std::vector<uint8_t>& image, uint32_t ram_addr, int count) {
  std::vector<SceneActor> out;
  for (int i = 0; i < count; ++i) {
    const uint32_t a = rom_ram_image + (ram_addr - kGameRamBase) + 16u * uint32_t(i);
    out.push_back({image[a], image[a + 1], image[a + 2], image[a + 3], be16(image, a + 4), be16(image, a + 6)});
  }
  return out;
}
// One move of actors [0, n) by their speeds (16-bit wrap).
inline void scene_move(std::vector<SceneActor>& actors, size_t n) {
  for (size_t i = 0; i < n && i < actors.size(); ++i) {
    SceneActor& a = actors[i];
    if (a.vs) a.y = uint16_t(a.vd ? a.y - a.vs : a.y + a.vs);
    if (a.hs) a.x = uint16_t(a.hd ? a.x - a.hs : a.x + a.hs);
  }
}
inline void set_words(SceneActor& a, int w0, int w2) {
  if (w0 >= 0) a.vs = uint8_t(w0 >> 8), a.hs = uint8_t(w0);
  if (w2 >= 0) a.vd = uint8_t(w2 >> 8), a.hd = uint8_t(w2);
}

// Scene 1's steps 7 to 14 as the script runs them (the actors move, then
// the step tests its position for equality): the first step that never
// comes, or 0 when the script gets through them all.
inline int scene1_stuck_step(const std::vector<uint8_t>& image) {
  std::vector<SceneActor> actors = scene_actors(image, ram_scene1_actors_a.addr, 5);
  struct Wait {
    int actor;
    uint16_t x;
  };
  static const Wait kWaits[8] = {{0, 0x40}, {0, 0xF0}, {2, 0xF0}, {2, 0xEA}, {2, 0xE4}, {2, 0xE0}, {2, 0xDC}, {2, 0xCE}};
  for (int k = 0; k < 8; ++k) {
    int runs = 0;
    do scene_move(actors, 4);
    while (actors[size_t(kWaits[k].actor)].x != kWaits[k].x && ++runs < kSceneRunLimit);
    if (runs >= kSceneRunLimit) return 7 + k;
    switch (7 + k) {
      case 7: actors = scene_actors(image, ram_scene1_actors_b.addr, 5); break;
      case 8: set_words(actors[0], 0x0200, 0x0100), set_words(actors[1], 0x0200, 0x0100); break;
      case 9: set_words(actors[2], 0x0102, 0x0101), set_words(actors[3], 0x0102, 0x0100); break;
      case 10: set_words(actors[2], -1, 0x0001), set_words(actors[3], -1, 0x0000); break;
      case 11: set_words(actors[2], -1, 0x0101), set_words(actors[3], -1, 0x0100); break;
      case 12: set_words(actors[2], -1, 0x0001), set_words(actors[3], -1, 0x0000); break;
      case 13:
        set_words(actors[0], 0, -1), set_words(actors[1], 0, -1);
        set_words(actors[2], 0x0002, -1), set_words(actors[3], 0x0002, -1);
        break;
      default: break;
    }
  }
  return 0;
}

// Scene 2's legs (steps 7 to 10): actor 0 of each pair of actors runs to
// x $1E0 and $70 in turn; the first step that never comes, or 0.
inline int scene2_stuck_step(const std::vector<uint8_t>& image) {
  for (int leg = 0; leg < 5; ++leg) {
    std::vector<SceneActor> actors = scene_actors(image, ram_scene2_actors.at(uint16_t(leg)).addr, 2);
    const uint16_t want = leg % 2 ? 0x70 : 0x1E0;
    int runs = 0;
    do scene_move(actors, 2);
    while (actors[0].x != want && ++runs < kSceneRunLimit);
    if (runs >= kSceneRunLimit) return 7 + leg;
  }
  return 0;
}

// Every broken rule of the image, one line each; empty when all hold.
inline std::vector<std::string> cart_rule_breaks(const std::vector<uint8_t>& image) {
  std::vector<std::string> out;
  if (image.size() < 0x20000) return {"the image is shorter than 128 KiB"};
  const PackDecoded layouts = pack_reference_decode(image.data(), rom_pack_mazes_end);
  if (!layouts.ok) return {"the maze layouts do not unpack: " + layouts.error};
  if (layouts.out.size() % kRowBytes != 0) out.push_back("the maze layouts are not whole rows of 15 bytes");
  for (int number : mazes_in_use(image)) {
    Maze m;
    m.number = number;
    const uint32_t entry = rom_maze_table + 4u * uint32_t(number);
    if (entry + 4 > rom_maze_by_level[0]) {
      out.push_back("maze " + std::to_string(number) + " lies past the maze table");
      continue;
    }
    m.offset = be16(image, entry);
    m.row_word = be16(image, entry + 2);
    const size_t end = size_t(m.offset) + (size_t(m.row_word) + 1) * kRowBytes;
    if (end <= layouts.out.size()) m.bytes.assign(layouts.out.begin() + m.offset, layouts.out.begin() + long(end));
    check_maze(m, layouts.out.size(), out);
  }
  // Fright times: positive words, ended by a negative one within the table.
  bool ended = false;
  for (uint32_t a = rom_fright_times; a < rom_level_speed && !ended; a += 2) ended = int16_t(be16(image, a)) < 0;
  if (!ended) out.push_back("the fright-time table has no negative word to end it");
  // Roll-call: each walker a whole number of 64-unit steps short of its target.
  const uint32_t roll = 0x01A7EA;
  for (int k = 0; k < 6; ++k) {
    const uint16_t x = be16(image, roll + 16u * uint32_t(k) + 4), y = be16(image, roll + 16u * uint32_t(k) + 6);
    const int tx = k < 4 ? 0x18C0 : k == 4 ? 0x2140 : 0x2440;
    const int dx = int(x) - tx;
    bool ok = dx > 0 && dx % 64 == 0;
    if (k < 4) {
      const int dy = int(y) - (0x1C80 + 0x200 * k);
      ok = ok && dy >= 0 && dy % 64 == 0;
    }
    if (!ok) out.push_back("roll-call record " + std::to_string(k) + " never stands on its target");
  }
  // The pause message: no longer than the slots its clearing covers.
  int len = 0;
  while (image[rom_pause_text + uint32_t(len)] != 0 && len <= kPauseSlots) ++len;
  if (len > kPauseSlots) out.push_back("the pause text is longer than the five slots that clear it");
  // Den counts: enemies 1-3 leave the den only when theirs reaches 0 exactly.
  for (int t = 0; t < 3; ++t)
    for (int l = 0; l < 4; ++l) {
      const int count = int16_t(be16(image, rom_den_counters[t] + 2u * uint32_t(l)));
      if (count < 0 || count % kDenStep != 0)
        out.push_back("enemy " + std::to_string(t + 1) + "'s den count " + std::to_string(count) + " (level entry " +
                      std::to_string(l + 1) + ") never reaches 0 in steps of 16, so it never leaves the den");
    }
  // The third label is printed in turn over each player's: at least as long.
  auto label_len = [&image](int k) {
    int n = 0;
    while (n < kLabelBytes && image[rom_player_labels + uint32_t(kLabelBytes * k + n)] != 0) ++n;
    return n;
  };
  for (int k = 0; k < 3; ++k)
    if (label_len(k) == kLabelBytes) out.push_back("player label " + std::to_string(k + 1) + " has no end in its room");
  for (int k = 0; k < 2; ++k)
    if (label_len(2) < label_len(k))
      out.push_back("the third label is shorter than player " + std::to_string(k + 1) +
                    "'s, so a letter of that one stays on screen");
  // The cut-scenes' steps that wait for an actor at an exact position.
  if (const int step = scene1_stuck_step(image))
    out.push_back("cut-scene 1 never gets past step " + std::to_string(step) + ": its actor misses the position");
  if (const int step = scene2_stuck_step(image))
    out.push_back("cut-scene 2 never gets past step " + std::to_string(step) + ": its actor misses the position");
  // Level 1: the player faster than the fastest enemy under every speed setting.
  const int player = int16_t(be16(image, rom_level_speed)), enemy = int16_t(be16(image, rom_enemy_speed)) + 3;
  const int adjust[4][2] = {{0, 0}, {-4, -8}, {12, 16}, {32, 40}};
  for (const auto& a : adjust)
    if (player + a[0] <= enemy + a[1]) {
      char text[120];
      std::snprintf(text, sizeof text, "level 1: the player's speed %d is not above the enemies' %d", player + a[0],
                    enemy + a[1]);
      out.push_back(text);
    }
  return out;
}

}  // namespace cart_rules
