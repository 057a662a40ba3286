// The test rig of the translated game routines, on the ROM-free harness.
//
//   GameRig rig;                                // fresh machine, A5/A6 at the game's bases
//   rig.units({7, 12});                         // the rows of units 7 and 12 (or rig.all_units())
//   auto& sound = rig.fake_sound();             // the sound command, recording its bytes
//   XlatFake& f = rig.fake(0x002838);           // any other routine replaced by a fake
//   rig.draw_maze({"#####", "#.o #"});          // name table from VRAM $8140 (row 5) on
//   rig.set(ram_vscroll, 0x0100);               // game variables by name
//   rig.place(slot_player1, 1, 6);              // an object in a cell at the current scroll
//   g_cpu.d[0] = dir_right;
//   rig.install();                              // table, hook PCs, ROM image
//   GameRun r = rig.run(0x003AC6);              // on the game fiber, with an instruction cap
//   EXPECT_TRUE(r.finished);
//   EXPECT_EQ(sound.commands, (std::vector<uint8_t>{snd_dot}));
//
// A run that does not return within its instruction cap fails the test with
// the entry's name; an address with neither a row nor a fake fails it with
// the address (the interpreter floor is not asked). Either way the next run
// and the next test start from a fresh fiber.
//
// One rig at a time (it owns the harness and with it the process-wide
// machine).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/interp_floor.h"
#include "core/machine.h"
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "tests/core/xlat_harness.h"

// What one rig run did.
struct GameRun {
  bool finished = false;  // returned within the cap
  uint64_t insns = 0;
  uint32_t cycles = 0;
  int32_t unwind = 0;  // the active unwind counter when the run ended
};

// The name of an entry as the routines are named.
inline std::string game_entry_name(uint32_t entry) {
  char text[16];
  std::snprintf(text, sizeof text, "rom_%06X", unsigned(entry & 0xFFFFFF));
  return text;
}

// BCD addition of two eight-digit values, digit by digit from the lowest with
// decimal carry; a carry out of the eighth digit is dropped.
inline uint32_t game_bcd_add8(uint32_t a, uint32_t b) {
  uint32_t r = 0, carry = 0;
  for (int i = 0; i < 8; ++i) {
    uint32_t d = ((a >> (4 * i)) & 15) + ((b >> (4 * i)) & 15) + carry;
    carry = d > 9;
    if (carry) d -= 10;
    r |= (d & 15) << (4 * i);
  }
  return r;
}

class GameRig {
 public:
  // Instructions a routine may run before the rig calls it endless. Far
  // above any one routine of the game (the maze drawing is the longest, at
  // some tens of thousands).
  static constexpr uint64_t kDefaultInsnCap = 2000000;

  // Addresses of the neighbours the standard fakes replace.
  static constexpr uint32_t kBusRequest = 0x0004CA;
  static constexpr uint32_t kLevelPalette = 0x0010EE;
  static constexpr uint32_t kAddScore = 0x001310;
  static constexpr uint32_t kSoundCommand = 0x00454C;
  static constexpr uint32_t kEatCell = 0x004464;

  GameRig() {
    current() = this;
    h_.spec().miss_hook = &GameRig::on_miss;
    glue_floor_reset();
    // The VDP as the game leaves it: auto-increment 2, 32 x 64 planes.
    vdp_reg(0x8F02);
    vdp_reg(0x9010);
  }
  ~GameRig() { current() = nullptr; }
  GameRig(const GameRig&) = delete;
  GameRig& operator=(const GameRig&) = delete;

  XlatHarness& harness() { return h_; }
  SyntheticRom& rom() { return h_.rom(); }

  // ---- rows and fakes ----
  // The rows of the given units (1 to 19).
  void units(std::initializer_list<int> list) {
    for (int u : list) add_unit(u);
  }
  void all_units() {
    for (int u = 1; u <= kGameUnitCount; ++u) add_unit(u);
  }
  // One routine at its address (a test's own routine, or a single row).
  void routine(uint32_t address, RoutineFn fn) { rows_[address & 0xFFFFFF] = fn; }
  // A fake at address, replacing any row there. The body runs, then an RTS
  // charging rts_charge (0: the body returns itself, e.g. with xlat_rts_k).
  XlatFake& fake(uint32_t address, std::function<void()> body = {}, uint32_t rts_charge = kXlatRts) {
    rows_.erase(address & 0xFFFFFF);
    faked_.insert(address & 0xFFFFFF);
    return h_.fake(address, std::move(body), rts_charge);
  }

  // rom_0004CA: requests the Z80 bus as the game does: writes $0100 to
  // $A11100 and to $A11200, then reads $A11100 into D0's low word until bit 8
  // is 0. Changes the low word of D0 and the condition codes.
  XlatFake& fake_bus_request() {
    return fake(kBusRequest, [] {
      glue_write16(hw_z80_busreq, 0x0100);
      xlat_account(20);  // MOVE.W #$0100,$A11100
      glue_write16(hw_z80_reset, 0x0100);
      xlat_account(20);  // MOVE.W #$0100,$A11200
      for (;;) {
        xlat_put<16>(g_cpu.d[0], xlat_move<16>(glue_read16(hw_z80_busreq)));
        xlat_account(16);  // MOVE.W $A11100,D0
        xlat_btst<32>(g_cpu.d[0], 8);
        xlat_account(10);  // BTST #8,D0
        if (!xlat_bcc(kCcNe)) break;
      }
    });
  }
  // rom_0010EE: the level palette, recorded only. No register changes; takes
  // the pending-unwind count over.
  XlatFake& fake_level_palette() {
    return fake(kLevelPalette, takeover([] {}), 0);
  }
  // rom_001310: D1 = D1 + D2 in BCD over eight digits (the score it does not
  // store; no high score, no extra life). Changes only D1 (and may change D2
  // and the condition codes); takes the pending-unwind count over.
  XlatFake& fake_add_score() {
    return fake(kAddScore, takeover([] { g_cpu.d[1] = game_bcd_add8(g_cpu.d[1], g_cpu.d[2]); }), 0);
  }
  // rom_00454C: records the low byte of D2, unless the demo flag RAM $2AEA is
  // non-zero. No register changes; takes the pending-unwind count over.
  struct SoundLog {
    XlatFake* fake = nullptr;
    std::vector<uint8_t> commands;
  };
  SoundLog& fake_sound() {
    sound_.commands.clear();
    sound_.fake = &fake(kSoundCommand, takeover([this] {
                          if (glue_read16(ram_demo_flag.addr) == 0) sound_.commands.push_back(uint8_t(g_cpu.d[2]));
                        }),
                        0);
    return sound_;
  }
  // rom_004464: answers D3 = eat_d3 (settable between calls). Changes D2, D3
  // and the condition codes; takes the pending-unwind count over.
  uint32_t eat_d3 = 0;
  XlatFake& fake_eat_cell() {
    return fake(kEatCell, takeover([this] { g_cpu.d[3] = eat_d3; }), 0);
  }

  // Builds the table (rows, then fakes) and installs it with the driver's
  // hook PCs; reloads the ROM image.
  void install() {
    for (const auto& [address, fn] : rows_)
      if (!faked_.count(address)) h_.routine(address, fn);
    rows_.clear();
    h_.install();
  }

  // ---- running ----
  // Runs the entry on the game fiber. Fails the test, naming the entry, when
  // it runs more than cap instructions without returning.
  GameRun run(uint32_t entry, uint64_t cap = kDefaultInsnCap) {
    miss_count_ = 0;
    const XlatRun r = h_.run_on_fiber(entry, 1 << 30, cap);
    GameRun g;
    g.finished = r.finished;
    g.insns = r.insns;
    g.cycles = r.cycles;
    g.unwind = *unwind_target;
    if (!r.finished) {
      ADD_FAILURE() << game_entry_name(entry) << " did not return within " << cap << " instructions";
      // Whatever the endless run left behind must not reach the next run.
      XlatHarness::restart_fiber();
      pending_unwind = 0;
      *unwind_target = 0;
    }
    return g;
  }
  int misses() const { return miss_count_; }
  // Lets the game's PC hook take the idle loops ($0008F6, $00F76E) and the
  // exception-return stubs as the interrupt driver would: the routine then
  // ends with the unwind counter at kUnwindAll (GameRun::unwind) and the
  // driver's resume PC and A7 recorded. Call clear_unwind() before the next run.
  void use_game_pc_hook() { h_.spec().pc_hook = &game_pc_hook; }
  static void clear_unwind() {
    *unwind_target = 0;
    pending_unwind = 0;
  }
  // Hands addresses without a row to the interpreter floor instead of failing
  // (the co-simulation runs untranslated callees there).
  void use_floor() {
    h_.spec().miss_hook = nullptr;
    h_.spec().floor_default = 1;
    glue_floor_reset();
  }

  // ---- game variables ----
  void set(RamVar v, uint32_t value) {
    if (v.width == 1)
      h_.ram8(v.addr, uint8_t(value));
    else if (v.width == 4)
      h_.ram32(v.addr, value);
    else
      h_.ram16(v.addr, uint16_t(value));
  }
  uint32_t get(RamVar v) const {
    if (v.width == 1) return h_.ram8(v.addr);
    if (v.width == 4) return h_.ram32(v.addr);
    return h_.ram16(v.addr);
  }
  void ram8(uint32_t a, uint8_t v) { h_.ram8(a, v); }
  void ram16(uint32_t a, uint16_t v) { h_.ram16(a, v); }
  void ram32(uint32_t a, uint32_t v) { h_.ram32(a, v); }
  uint8_t ram8(uint32_t a) const { return h_.ram8(a); }
  uint16_t ram16(uint32_t a) const { return h_.ram16(a); }
  uint32_t ram32(uint32_t a) const { return h_.ram32(a); }
  // A field of an object record.
  void set_obj(uint16_t slot, uint16_t field, uint16_t value) { h_.ram16(ram_obj_field(slot, field).addr, value); }
  uint16_t obj(uint16_t slot, uint16_t field) const { return h_.ram16(ram_obj_field(slot, field).addr); }

  // ---- the maze picture ----
  // Cell characters: ' ' empty, '.' dot, 'o' power dot, '#' wall (pattern
  // kWallPattern), '=' passable for the players only ($1DE), 'X' a pattern
  // the tile read-back answers 0 for (482). Row i of rows goes to name-table
  // row first_row + i, column j to column j; attr is ORed into every entry.
  static constexpr uint16_t kWallPattern = 0x0010;
  void draw_maze(const std::vector<std::string>& rows, int first_row = 5, uint16_t attr = 0) {
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t j = 0; j < rows[i].size(); ++j) {
        uint16_t pattern = 0;
        switch (rows[i][j]) {
          case ' ':
            pattern = cell_empty;
            break;
          case '.':
            pattern = cell_dot;
            break;
          case 'o':
            pattern = cell_power;
            break;
          case '#':
            pattern = kWallPattern;
            break;
          case '=':
            pattern = cell_open_first;
            break;
          case 'X':
            pattern = cell_readback_zero;
            break;
          default:
            ADD_FAILURE() << "unknown maze cell '" << rows[i][j] << "'";
            break;
        }
        set_name(int(j), first_row + int(i), uint16_t(pattern | attr));
      }
    }
  }
  static void set_name(int col, int row, uint16_t entry) {
    vram_put16(vram_name_entry(uint32_t(col), uint32_t(row)), entry);
  }
  static uint16_t name(int col, int row) { return XlatHarness::vram16(vram_name_entry(uint32_t(col), uint32_t(row))); }

  // ---- objects by cell ----
  // The position whose probe point, as the tile read-back computes it for a
  // horizontal move (column from the vertical probe's h = 8, row from the
  // horizontal probe's v = 8), lies in the given name-table cell at the
  // scroll vscroll. x >> 5 = 128 + 8 col; y >> 5 = 120 + 8 (row - vscroll >> 8).
  static uint16_t obj_x_for_col(int col) { return uint16_t((128 + 8 * col) << 5); }
  static uint16_t obj_y_for_row(int row, uint16_t vscroll) {
    return uint16_t((120 + 8 * (row - int(vscroll >> 8))) << 5);
  }
  // Puts object slot at (col, row) at the scroll now in RAM $000E.
  void place(uint16_t slot, int col, int row) {
    set_obj(slot, obj_x, obj_x_for_col(col));
    set_obj(slot, obj_y, obj_y_for_row(row, uint16_t(get(ram_vscroll))));
  }

  // ---- hardware ----
  // The HV counter word at $C00008: the high byte is the line, bit 7 is set
  // outside horizontal blank; the other bits read as 0.
  static void set_hv(uint16_t word) {
    g_machine.vdp.line = uint16_t(word >> 8);
    g_machine.vdp.hblank = (word & 0x80) ? 0 : 1;
  }
  // Buttons held on pad 1 (port 0) or pad 2 (port 1), in the pad byte's
  // encoding (btn_*).
  static void pad(int port, uint8_t buttons) { machine_set_pad_bits(port, buttons); }
  static void vdp_reg(uint16_t command) { glue_write16(hw_vdp_ctrl, command); }
  static uint16_t vram16(uint32_t a) { return XlatHarness::vram16(a); }
  static void vram_put16(uint32_t a, uint16_t v) {
    g_machine.vdp.vram[a & 0xFFFF] = uint8_t(v >> 8);
    g_machine.vdp.vram[(a + 1) & 0xFFFF] = uint8_t(v);
  }
  static uint16_t cram(int i) { return XlatHarness::cram(i); }
  static uint16_t vsram(int i) { return XlatHarness::vsram(i); }
  static uint8_t z80_ram(uint32_t a) { return g_machine.bus.z80_ram[a & 0x1FFF]; }

 private:
  static GameRig*& current() {
    static GameRig* r = nullptr;
    return r;
  }
  static int on_miss(uint32_t address) {
    GameRig* r = current();
    if (r) ++r->miss_count_;
    char text[8];
    std::snprintf(text, sizeof text, "$%06X", unsigned(address & 0xFFFFFF));
    ADD_FAILURE() << "dispatch miss at " << text << ": no routine or fake at that address";
    return 1;  // handled: carry on as if a routine there had returned
  }
  void add_unit(int u) {
    const GameUnitRows rows = game_unit_rows(u);
    EXPECT_TRUE(u >= 1 && u <= kGameUnitCount) << "no unit " << u;
    for (size_t i = 0; i < rows.count; ++i) rows_[rows.rows[i].address] = rows.rows[i].routine;
  }
  // A fake body that takes the pending-unwind count over and returns with it.
  static std::function<void()> takeover(std::function<void()> body) {
    return [body = std::move(body)] {
      const int32_t k = xlat_take_unwind();
      body();
      xlat_rts_k(k);
    };
  }

  XlatHarness h_;
  std::map<uint32_t, RoutineFn> rows_;
  std::set<uint32_t> faked_;
  SoundLog sound_;
  int miss_count_ = 0;
};
