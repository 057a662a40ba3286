// A test harness for translated routines that needs no ROM image.
//
//   XlatHarness h;                         // fresh machine, counters, glue
//   h.rom().put16(0x1000, 0x1234);         // tables where the routine expects them
//   h.routine(0x0004CA, rom_0004CA);       // the routine under test
//   auto& f = h.fake(0x000498);            // a callee not written yet
//   h.ram16(0xFF2A5C, 3);                  // RAM and registers
//   g_cpu.d[0] = 7;
//   h.install();                           // dispatch table and hook PCs
//   XlatRun r = h.run_on_fiber(0x0004CA);  // on the game fiber, in slices
//   EXPECT_EQ(f.calls, 1);
//   EXPECT_EQ(h.ram16(0xFF0100), 8);
//   EXPECT_EQ(r.cycles, 48u);
//
// Routines run either directly on the calling thread (run_direct: no slices,
// no yields) or on the game fiber inside 488-cycle slices (run_on_fiber), as
// the frame loop would run them. Fakes are routines of their own: they count
// their calls, keep the registers they were entered with, run an optional
// body and return like a translated RTS (16 cycles unless told otherwise).
//
// The harness owns process-wide state (the machine, g_cpu, the counters, the
// glue and the installed game spec); one harness at a time: a new one takes
// that state over from any still alive.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "chips/vdp.h"
#include "core/driver.h"
#include "core/fiber.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "core/xlat.h"

// ---- a ROM image built in the test ---------------------------------------------------

class SyntheticRom {
 public:
  explicit SyntheticRom(size_t size = 0x20000) : bytes_(size, 0) {}
  void put8(uint32_t a, uint8_t v) { at(a, 1)[0] = v; }
  void put16(uint32_t a, uint16_t v) {
    uint8_t* p = at(a, 2);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
  }
  void put32(uint32_t a, uint32_t v) {
    put16(a, uint16_t(v >> 16));
    put16(a + 2, uint16_t(v));
  }
  void put_words(uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      put16(a, w);
      a += 2;
    }
  }
  void put_bytes(uint32_t a, const void* data, size_t n) { std::memcpy(at(a, n), data, n); }
  // The reset vectors: initial A7 at 0, reset PC at 4.
  void set_vectors(uint32_t initial_sp, uint32_t reset_pc) {
    put32(0, initial_sp);
    put32(4, reset_pc);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Copies the image into the machine's ROM buffer.
  void load() const { machine_rom_load(bytes_.data(), bytes_.size()); }

 private:
  uint8_t* at(uint32_t a, size_t n) {
    if (a + n > bytes_.size()) bytes_.resize(a + n, 0);
    return bytes_.data() + a;
  }
  std::vector<uint8_t> bytes_;
};

// ---- fakes ------------------------------------------------------------------------------

struct XlatFake {
  uint32_t address = 0;
  std::function<void()> body;  // may be empty
  uint32_t rts_charge = kXlatRts;
  int calls = 0;
  M68kState at_entry{};  // registers of the latest call
};

// What one run did.
struct XlatRun {
  bool finished = false;   // the routine returned (run_on_fiber: within the slice limit)
  int slices = 0;          // slices the run took
  uint64_t insns = 0;      // instructions counted
  uint32_t cycles = 0;     // frame cycles charged
  uint32_t tick = 0;       // tick cycles charged (with DMA stalls)
};

class XlatHarness {
 public:
  static constexpr int kMaxFakes = 64;
  static constexpr int kSliceCycles = 488;

  // A neutral game spec whose start entry runs the routine under test; pass
  // a spec and profile to run under a game's own records instead (its PC
  // hook and driver included).
  explicit XlatHarness(const GameSpec* spec = nullptr, const GameProfile* profile = nullptr) {
    current() = this;
    if (spec) {
      spec_ = *spec;
    } else {
      spec_ = GameSpec{};
      spec_.title = "Harness";
      spec_.game_id = "XLATH";
    }
    if (profile) {
      profile_ = *profile;
    } else {
      profile_ = GameProfile{};
      profile_.stack_top = 0x1000000;
      profile_.service_sp = 0x1000000;
    }
    own_start_ = spec_.start_entry == nullptr;
    if (own_start_) spec_.start_entry = &XlatHarness::fiber_start;
    game_spec_install(&spec_, &profile_);
    reset_state();
    rom_.set_vectors(0x00FFFF00, 0x000200);
    rom_.load();
    // A harness built while another lives takes the glue over: the other's
    // game fiber goes now (its own teardown then finds none), not lost.
    if (g_sched.game_fiber) glue_shutdown();
    glue_ready_ = glue_init(rom_.bytes().data(), rom_.bytes().size()) == 1;
    EXPECT_TRUE(glue_ready_) << "glue_init failed";
  }
  ~XlatHarness() {
    glue_shutdown();
    dispatch_install_table(nullptr, 0);
    dispatch_install_hook_pcs(nullptr, 0);
    game_spec_install(nullptr, nullptr);
    driver_reset();
    current() = nullptr;
  }
  XlatHarness(const XlatHarness&) = delete;
  XlatHarness& operator=(const XlatHarness&) = delete;

  // Everything a test starts from: a fresh machine, zeroed registers (A5 and
  // A6 at the game's bases, A7 at $FFFF00), zeroed counters and unwind state.
  static void reset_state() {
    machine_init();
    std::memset(g_work_ram, 0, kWorkRamSize);
    g_cpu = M68kState{};
    g_cpu.sr = 0x2700;
    g_cpu.a[5] = 0xFF0000;
    g_cpu.a[6] = 0xC00000;
    g_cpu.a[7] = 0xFFFF00;
    insn_count = 0;
    frame_cycles = 0;
    tick_cycles = 0;
    vblank_deadline = kVblankDeadlineDefault;
    m68k_clock_base = 0;
    glue_frame = 0;
    machine_frame = 0;
    pending_unwind = 0;
    unwind_normal = 0;
    unwind_service = 0;
    unwind_target = &unwind_normal;
    set_dispatch_frame(nullptr);
    driver_reset();
    Fiber* thread = g_sched.thread_fiber;
    Fiber* game = g_sched.game_fiber;
    g_sched = GlueSched{};
    g_sched.cycle_divisor = 1;
    g_sched.thread_fiber = thread;
    g_sched.game_fiber = game;
    g_sched.fiber_alive = game ? 1 : 0;
  }

  SyntheticRom& rom() { return rom_; }
  GameSpec& spec() { return spec_; }
  GameProfile& profile() { return profile_; }

  // ---- routines and fakes ----
  void routine(uint32_t address, RoutineFn fn) { table_.push_back({address & 0xFFFFFF, fn}); }
  XlatFake& fake(uint32_t address, std::function<void()> body = {}, uint32_t rts_charge = kXlatRts) {
    EXPECT_LT(fake_count_, kMaxFakes) << "too many fakes";
    const int i = fake_count_++;
    fakes_[i] = XlatFake{};
    fakes_[i].address = address & 0xFFFFFF;
    fakes_[i].body = std::move(body);
    fakes_[i].rts_charge = rts_charge;
    table_.push_back({address & 0xFFFFFF, trampolines()[i]});
    return fakes_[i];
  }
  // The routine a fake answers with (for direct calls through xlat_call).
  RoutineFn fake_fn(const XlatFake& f) const { return trampolines()[&f - fakes_.data()]; }
  // Builds the sorted table and installs it, with the driver's hook PCs
  // (unless told otherwise); reloads the ROM image.
  void install(const uint32_t* hooks = kDriverHookPcs, size_t hook_count = 5) {
    std::sort(table_.begin(), table_.end(),
              [](const DispatchEntry& a, const DispatchEntry& b) { return a.address < b.address; });
    for (size_t i = 1; i < table_.size(); ++i)
      EXPECT_NE(table_[i - 1].address, table_[i].address) << "two routines at one address";
    dispatch_install_table(table_.data(), table_.size());
    dispatch_install_hook_pcs(hooks, hooks ? hook_count : 0);
    rom_.load();
  }

  // ---- memory ----
  void ram8(uint32_t a, uint8_t v) { g_work_ram[a & 0xFFFF] = v; }
  void ram16(uint32_t a, uint16_t v) {
    g_work_ram[a & 0xFFFF] = uint8_t(v >> 8);
    g_work_ram[(a + 1) & 0xFFFF] = uint8_t(v);
  }
  void ram32(uint32_t a, uint32_t v) {
    ram16(a, uint16_t(v >> 16));
    ram16(a + 2, uint16_t(v));
  }
  uint8_t ram8(uint32_t a) const { return g_work_ram[a & 0xFFFF]; }
  uint16_t ram16(uint32_t a) const { return uint16_t(g_work_ram[a & 0xFFFF] << 8 | g_work_ram[(a + 1) & 0xFFFF]); }
  uint32_t ram32(uint32_t a) const { return uint32_t(ram16(a)) << 16 | ram16(a + 2); }
  static VdpState& vdp() { return g_machine.vdp; }
  static uint16_t vram16(uint32_t a) {
    const VdpState& v = g_machine.vdp;
    return uint16_t(v.vram[a & 0xFFFF] << 8 | v.vram[(a + 1) & 0xFFFF]);
  }
  static uint16_t cram(int i) { return g_machine.vdp.cram[i & 63]; }
  static uint16_t vsram(int i) { return g_machine.vdp.vsram[i % 40]; }

  // ---- running ----
  // Runs the entry at address through the dispatcher on the calling thread.
  XlatRun run_direct(uint32_t address) {
    const Mark m = mark();
    dispatch_address(address);
    XlatRun r = since(m);
    r.finished = true;
    return r;
  }
  // Runs the entry at address on the game fiber in slices until it returns
  // (or max_slices pass, or more than insn_cap instructions when it is not
  // 0). Registers, RAM and counters are taken as they are.
  XlatRun run_on_fiber(uint32_t address, int max_slices = 10000, uint64_t insn_cap = 0) {
    XlatRun r;
    if (!glue_ready_ || !own_start_) {
      ADD_FAILURE() << "run_on_fiber needs the harness's own start entry";
      return r;
    }
    target_ = address & 0xFFFFFF;
    done_ = false;
    entry_cpu_ = g_cpu;
    restart_fiber();
    const Mark m = mark();
    while (!done_ && r.slices < max_slices && (insn_cap == 0 || insn_count - m.insns <= insn_cap)) {
      glue_run_slice(kSliceCycles);
      ++r.slices;
    }
    const int slices = r.slices;
    r = since(m);
    r.slices = slices;
    r.finished = done_;
    return r;
  }
  // Restarts the game fiber at a cold start (the game spec's start entry).
  static void restart_fiber() {
    ASSERT_NE(g_sched.game_fiber, nullptr);
    ASSERT_EQ(fiber_reset(g_sched.game_fiber, glue_game_fiber_entry, nullptr), 0);
    g_sched.restart_pc = 0;
    g_sched.resume_entry = 0;
    g_sched.fiber_alive = 1;
    g_sched.in_wait = 0;
    g_sched.boundary_reached = 0;
    set_dispatch_frame(nullptr);
  }
  // One tick as the tick runner does it.
  static void tick(LineCallback cb = nullptr, void* user = nullptr) {
    glue_reset_bus_cost();
    glue_reset_spin_detectors();
    glue_tick_begin();
    machine_run_frame(cb, user);
    glue_frame_end();
    glue_tick_end();
  }
  static void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }

 private:
  struct Mark {
    uint64_t insns;
    uint32_t cycles, tick;
  };
  static Mark mark() { return {insn_count, frame_cycles, tick_cycles}; }
  static XlatRun since(const Mark& m) {
    XlatRun r;
    r.insns = insn_count - m.insns;
    r.cycles = frame_cycles - m.cycles;
    r.tick = tick_cycles - m.tick;
    return r;
  }

  static XlatHarness*& current() {
    static XlatHarness* h = nullptr;
    return h;
  }

  // The game fiber's start entry under the harness's own spec: the
  // registers the test set up, the routine, then parking.
  static void fiber_start() {
    XlatHarness* h = current();
    g_cpu = h->entry_cpu_;
    dispatch_address(h->target_);
    h->done_ = true;
    for (;;) glue_yield(kYieldParked, nullptr);
  }

  void call_fake(int i) {
    XlatFake& f = fakes_[i];
    f.calls++;
    f.at_entry = g_cpu;
    if (f.body) f.body();
    if (f.rts_charge) {
      xlat_rts();
      // A fake that charges other than 16 adjusts the RTS's charge.
      if (f.rts_charge != kXlatRts) {
        frame_cycles += f.rts_charge - kXlatRts;
        tick_cycles += f.rts_charge - kXlatRts;
      }
    }
  }
  template <int I>
  static void trampoline() {
    current()->call_fake(I);
  }
  template <size_t... I>
  static std::array<RoutineFn, kMaxFakes> make_trampolines(std::index_sequence<I...>) {
    return {&XlatHarness::trampoline<int(I)>...};
  }
  static const std::array<RoutineFn, kMaxFakes>& trampolines() {
    static const std::array<RoutineFn, kMaxFakes> t = make_trampolines(std::make_index_sequence<kMaxFakes>{});
    return t;
  }

  GameSpec spec_{};
  GameProfile profile_{};
  bool own_start_ = false;
  bool glue_ready_ = false;
  SyntheticRom rom_;
  std::vector<DispatchEntry> table_;
  std::array<XlatFake, kMaxFakes> fakes_{};
  int fake_count_ = 0;
  uint32_t target_ = 0;
  bool done_ = false;
  M68kState entry_cpu_{};
};
