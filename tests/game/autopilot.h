// A test-only player for whole-game runs: each frame it finds the player's
// cell from its object record and the scroll, and the dots from the maze's
// name table (the game eats a dot by rewriting its cell there), and presses
// the pad toward the nearest dot by a breadth-first search over the maze.
// The bonus item while it can be taken comes first, then frightened enemies,
// then the dots. Cells next to an enemy that is not frightened count as
// blocked while another way exists (unless the pilot is told to be
// careless), so the player lives long enough to clear a level. The power
// dots can be saved (walked round) and later sought before any other dot,
// so a test can choose when a fright starts.
//
//   Autopilot pilot;
//   uint8_t pad = pilot.choose(slot_player1);   // btn_up .. btn_right, or 0
//
// It reads the machine only (work RAM and VRAM), so a run it drives can be
// written down as an input script and played again by the real program.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "core/machine.h"
#include "game/game_ram.h"

class Autopilot {
 public:
  // Whether cells next to an enemy count as blocked (a careless pilot runs
  // into the enemies sooner or later).
  bool careful = true;
  // What the pilot does with power dots: eats them like any dot, saves them
  // (never steps on one while another way exists), or heads for the nearest
  // one before any other dot.
  enum class PowerDots { kEat, kSave, kSeek };
  PowerDots power_dots = PowerDots::kEat;

  static constexpr int kCols = 32;
  static constexpr int kRows = 64;
  static constexpr int kFirstRow = 5;  // the maze's first plane row
  // Columns of the side tunnels (x below 148 or above 348 pixels).
  static constexpr int kTunnelLeft = 2;
  static constexpr int kTunnelRight = 29;

  // Actors turn where x >> 5 and (y + scroll) >> 5 are 124 + 8k: then they
  // stand on column k and plane row k of the name table. Between two such
  // places the cell is the one they are heading for (dir: the direction
  // word), or the nearer one.
  static int cell_of(int pixels, int dir_less, int dir_more, uint16_t dir) {
    const int rel = pixels - 124;
    if (dir & dir_less) return rel >> 3;
    if (dir & dir_more) return (rel + 7) >> 3;
    return (rel + 4) >> 3;
  }
  static int col_of(uint16_t x, uint16_t dir = 0) { return cell_of(x >> 5, dir_left, dir_right, dir); }
  static int row_of(uint16_t y, uint16_t vscroll, uint16_t dir = 0) {
    return cell_of((y >> 5) + (vscroll >> 5), dir_up, dir_down, dir);
  }

  static uint16_t ram16(RamVar v) { return uint16_t(g_work_ram[v.off] << 8 | g_work_ram[v.off + 1]); }
  static uint16_t cell(int row, int col) {
    const uint32_t a = vram_name_entry(uint32_t((col + kCols) % kCols), uint32_t(row)) & 0xFFFF;
    return uint16_t((g_machine.vdp.vram[a] << 8 | g_machine.vdp.vram[a + 1]) & kCellPatternMask);
  }
  static bool open(uint16_t t) { return t <= cell_power || (t >= cell_open_first && t < cell_readback_zero); }

  // The pad byte that heads the player of `slot` toward the nearest goal; 0
  // while it is hidden, the last choice when no goal can be reached.
  uint8_t choose(uint16_t slot) {
    if (ram16(ram_obj_field(slot, obj_hidden)) != 0) return 0;
    const uint16_t scroll = ram16(ram_vscroll);
    const uint16_t dir = ram16(slot == slot_player2 ? ram_player_dir.at(1) : ram_player_dir.at(0));
    const int row = row_of(ram16(ram_obj_field(slot, obj_y)), scroll, dir);
    const int col = col_of(ram16(ram_obj_field(slot, obj_x)), dir);
    if (row < 0 || row >= kRows || col < 0 || col >= kCols) return 0;
    last_row_ = kFirstRow + (ram16(ram_maze_rows) >> 8) + 18;
    danger_.assign(size_t(kRows * kCols), 0);
    goal_.assign(size_t(kRows * kCols), 0);
    auto mark_goal = [this, scroll](uint16_t s, uint8_t kind) {
      const int r = row_of(ram16(ram_obj_field(s, obj_y)), scroll), c = col_of(ram16(ram_obj_field(s, obj_x)));
      if (r >= 0 && r < kRows && c >= 0 && c < kCols) goal_[size_t(r * kCols + c)] = kind;
    };
    const bool bonus = ram16(ram_bonus_active) != 0 && ram16(ram_obj_field(slot_bonus, obj_hidden)) == 0;
    if (bonus) mark_goal(slot_bonus, kBonusGoal);
    bool fright = false;
    for (uint16_t e = 0; e < 4; ++e) {
      const uint16_t s = uint16_t(slot_enemy0 + e);
      if (ram16(ram_obj_field(s, obj_hidden)) != 0) continue;
      if (ram16(ram_fright_timer) != 0 && ram16(ram_obj_field(s, obj_flag)) != 0) {
        mark_goal(s, kEnemyGoal);
        fright = true;
      } else {
        const int er = row_of(ram16(ram_obj_field(s, obj_y)), scroll);
        const int ec = col_of(ram16(ram_obj_field(s, obj_x)));
        for (int dr = -2; dr <= 2; ++dr)
          for (int dc = -2; dc <= 2; ++dc) {
            const int r = er + dr, c = (ec + dc + kCols) % kCols;
            const bool near = (dr < 0 ? -dr : dr) + (dc < 0 ? -dc : dc) <= 2;
            if (r >= 0 && r < kRows && near) danger_[size_t(r * kCols + c)] = 1;
          }
      }
    }
    // Still on the way to a dot: keep going (a search from the cell ahead
    // would count that dot as reached and turn back).
    const uint16_t here = cell(row, col);
    if (!bonus && !fright && (here == cell_dot || here == cell_power) && (dir & 0xF) != 0) return uint8_t(dir & 0xF);
    // The bonus item while it can be taken, then frightened enemies, before any dot.
    uint8_t way = bonus ? search(row, col, careful, kBonusGoal) : 0;
    if (way == 0 && fright) way = search(row, col, careful, kEnemyGoal);
    if (way == 0 && power_dots == PowerDots::kSeek) way = search(row, col, careful, kPowerGoal);
    if (way == 0) way = search(row, col, careful);
    if (way == 0) way = search(row, col, false);
    if (way != 0) last_ = way;
    return way != 0 ? way : last_;
  }

 private:
  // Breadth-first from (row, col) to the nearest dot; the first step's pad bit.
  static constexpr uint8_t kEnemyGoal = 1, kBonusGoal = 2, kPowerGoal = 3;
  // only: the one kind of goal sought (0: dots and every goal).
  uint8_t search(int row, int col, bool careful, uint8_t only = 0) {
    seen_.assign(size_t(kRows * kCols), 0);
    first_.assign(size_t(kRows * kCols), 0);
    std::deque<int> q;
    seen_[size_t(row * kCols + col)] = 1;
    q.push_back(row * kCols + col);
    static constexpr int kStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static constexpr uint8_t kPad[4] = {btn_up, btn_down, btn_left, btn_right};
    while (!q.empty()) {
      const int at = q.front();
      q.pop_front();
      const int r = at / kCols, c = at % kCols;
      const uint16_t t = cell(r, c);
      const bool power = t == cell_power && power_dots != PowerDots::kSave;
      const bool hit = only == kPowerGoal ? t == cell_power
                       : only             ? goal_[size_t(at)] == only
                                          : (t == cell_dot || power || goal_[size_t(at)] != 0);
      if (at != row * kCols + col && hit) return first_[size_t(at)];
      for (int k = 0; k < 4; ++k) {
        const int nr = r + kStep[k][0], nc = (c + kStep[k][1] + kCols) % kCols;
        if (nr < kFirstRow || nr > last_row_) continue;
        if (k < 2 && (c <= kTunnelLeft || c >= kTunnelRight)) continue;  // the tunnel runs left and right only
        const int n = nr * kCols + nc;
        if (seen_[size_t(n)] || !open(cell(nr, nc))) continue;
        if (careful && danger_[size_t(n)]) continue;
        if (careful && power_dots == PowerDots::kSave && cell(nr, nc) == cell_power) continue;
        seen_[size_t(n)] = 1;
        first_[size_t(n)] = at == row * kCols + col ? kPad[k] : first_[size_t(at)];
        q.push_back(n);
      }
    }
    return 0;
  }

  std::vector<uint8_t> seen_, first_, danger_, goal_;
  uint8_t last_ = 0;
  int last_row_ = kRows - 1;
};
