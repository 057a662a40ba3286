// rom_0004E8's raster wait, run by the glue's wait-loop runner, against what
// it stands for: the loop written out turn by turn through the accessor, a
// run that is saved and loaded while the game waits in it, and runs across
// the wrap of the frame and cycle counters, with the skip on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "core/xlat.h"
#include "game/game_charge.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "host/rb_state.h"
#include "tests/game/run_trace.h"
#include "tests/game/synthetic_cart.h"
#include "tests/game/whole_game.h"

namespace {

constexpr uint32_t kRasterWait = 0x0004E8;

std::vector<uint8_t> synthetic_attract_image() {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart.build();
  EXPECT_TRUE(cart.error().empty()) << cart.error();
  return image;
}

const PadScript kNoPads = [](int) -> uint16_t { return 0; };

// Random pads (a fixed seed) held for random stretches: the title, the
// options screen with its raster-timed cursor bar, and games.
const PadScript kRandomPads = [](int f) -> uint16_t {
  static std::vector<uint16_t> pads;
  if (pads.empty()) {
    uint32_t seed = 0x13579BDFu;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    while (pads.size() < 100000) {
      const int hold = 1 + int(next() % 40);
      const uint16_t bits = uint16_t(next() & 0xFF);
      for (int i = 0; i < hold; ++i) pads.push_back(bits);
    }
  }
  return pads[size_t(f) % pads.size()];
};

int g_literal_calls = 0;

// rom_0004E8 as written before the glue ran its loops: every turn through
// the accessor, one instruction after another (the spin detector, the budget
// and the sync see each read and account as they come).
void literal_raster_wait() {
  ++g_literal_calls;
  for (const uint16_t line : {0xEE00, 0xEF00}) {
    do {
      // MOVE.W $C00008,D7
      xlat_put<16>(g_cpu.d[7], xlat_move<16>(glue_read16(hw_hv_counter)));
      xlat_account(kChMoveW_AbsL_Dn);
      // ANDI.W #$FF00,D7
      xlat_put<16>(g_cpu.d[7], xlat_and<16>(0xFF00, g_cpu.d[7]));
      xlat_account(kChImmW_Dn);
      // CMPI.W #line,D7
      xlat_cmp<16>(line, g_cpu.d[7]);
      xlat_account(kChCmpiW_Dn);
      // BNE.S back to the MOVE
    } while (xlat_bcc(kCcNe));
  }
  // RTS
  xlat_rts();
}

// The game's rom_0004E8, telling the test whether the fiber is inside it.
int g_in_raster_wait = 0;
void watched_raster_wait() {
  g_in_raster_wait = 1;
  rom_0004E8();
  g_in_raster_wait = 0;
}

// Whether the game fiber, between two frames, is suspended in rom_0004E8's
// line wait, the runner's loop (not the driver's idle wait, not the RTS
// after the loop): inside the routine, inside a loop the glue runs, its
// last bus access a read of the HV counter.
bool suspended_in_the_raster_loop() {
  const BusAccess last = g_bus_ring.entries[(g_bus_ring.index - 1) & 63];
  return g_in_raster_wait && glue_in_wait_loop() && last.address == hw_hv_counter && last.kind == 1;
}

// Frames ending with the fiber in the runner's loop, counted by before_frame.
int g_frames_in_loop = 0;
void count_frames_in_loop(int frame) {
  if (frame > 0 && glue_in_wait_loop()) ++g_frames_in_loop;
}

// The literal loop and the runner (the skip on, so the runner accounts turns
// at once and runs the fiber's suspended slices itself) from reset with the
// same pads: the whole state after every frame, every frame's pixels and
// chip writes alike.
TEST(RasterWait, TheRunnerGivesTheFramesOfTheLoopRunTurnByTurn) {
  const std::vector<uint8_t> image = synthetic_attract_image();
  struct Row {
    const char* what;
    PadScript pads;
    int frames;
    int least_in_loop;  // frames that end in the runner's loop at least
  };
  // The attract screens wait for the raster between most frames; games wait
  // in the driver's idle wait instead, and the options screen and the scene
  // changes for the raster.
  const Row rows[] = {{"the attract cycle", kNoPads, 5000, 2500}, {"random pads", kRandomPads, 5000, 50}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TraceSetup literal;
    literal.digest_every = 1;
    literal.replaced = {{kRasterWait, literal_raster_wait}};
    g_literal_calls = 0;
    const RunTrace turns = traced_run(image, row.frames, row.pads, literal);
    TraceSetup runner;
    runner.digest_every = 1;
    runner.before_frame = count_frames_in_loop;
    g_frames_in_loop = 0;
    const RunTrace run = traced_run(image, row.frames, row.pads, runner);
    expect_alike(turns, run);
    std::printf("%s: %d raster waits, %d frames ended in the runner's loop\n", row.what, g_literal_calls,
                g_frames_in_loop);
    EXPECT_GE(g_literal_calls, row.least_in_loop) << "the literal loop ran";
    EXPECT_GE(g_frames_in_loop, row.least_in_loop) << "the scheduler ran the loop's slices";
  }
}

// A state saved between two frames while the game is suspended in the
// raster loop, then loaded after the run went on: the frames that follow the
// load are those of the uninterrupted run, with the skip on and off. The
// loop is saved as the spin detector's yield left it and as a spent budget
// left it, whichever of them the run shows.
TEST(RasterWait, AStateSavedInTheRasterLoopAndLoadedGivesTheUninterruptedFrames) {
  const std::vector<uint8_t> image = synthetic_attract_image();
  constexpr int kFrames = 700, kFrom = 100;
  for (const int skip : {1, 0}) {
    SCOPED_TRACE(skip ? "skip on" : "skip off");
    glue_set_wait_skip(skip);
    // The uninterrupted run, and for each yield reason the first frame from
    // kFrom on whose end finds the fiber in the raster loop so suspended.
    RunTrace whole;
    std::vector<int> save_points;
    {
      WholeGame g(image, {{kRasterWait, watched_raster_wait}});
      trace_fresh_outputs();
      bool spin = false, budget = false;
      for (int f = 0; f < kFrames - 100; ++f) {
        trace_frame(whole, f, kFrames, kNoPads, 1);
        if (f < kFrom || !suspended_in_the_raster_loop()) continue;
        bool& seen = g_sched.yield_reason == kYieldSpinRead ? spin : budget;
        if (!seen) save_points.push_back(f);
        seen = true;
      }
      for (int f = kFrames - 100; f < kFrames; ++f) trace_frame(whole, f, kFrames, kNoPads, 1);
    }
    ASSERT_FALSE(save_points.empty()) << "no frame from " << kFrom << " on ended in the raster loop";
    for (const int save_after : save_points) {
      // The run again up to that frame, saved there, on for 60 frames and
      // loaded.
      WholeGame g(image, {{kRasterWait, watched_raster_wait}});
      trace_fresh_outputs();
      RunTrace again;
      for (int f = 0; f <= save_after; ++f) trace_frame(again, f, kFrames, kNoPads, 1);
      ASSERT_TRUE(suspended_in_the_raster_loop()) << "saved in the raster loop";
      const uint32_t reason = g_sched.yield_reason;
      std::vector<uint8_t> blob(rb_state_size());
      ASSERT_EQ(rb_state_save(blob.data(), blob.size()), blob.size());
      for (int f = save_after + 1; f < save_after + 61; ++f) trace_frame(again, f, kFrames, kNoPads, 1);
      ASSERT_EQ(rb_state_load(blob.data(), blob.size()), 1);
      RbDigest loaded{};
      rb_state_digest(&loaded);
      ASSERT_EQ(loaded.combined, whole.states[size_t(save_after)].combined) << "the saved frame";
      audio_queue_clear();
      RunTrace after;
      for (int f = save_after + 1; f < kFrames; ++f) trace_frame(after, f, kFrames, kNoPads, 1);
      // The uninterrupted run's frames after the save.
      RunTrace tail;
      const size_t from = size_t(save_after) + 1;
      tail.states.assign(whole.states.begin() + long(from), whole.states.end());
      tail.state_frames.assign(whole.state_frames.begin() + long(from), whole.state_frames.end());
      tail.frame_pixels.assign(whole.frame_pixels.begin() + long(from), whole.frame_pixels.end());
      tail.frame_chips.assign(whole.frame_chips.begin() + long(from), whole.frame_chips.end());
      tail.pixels = after.pixels;  // hashed from the load on only
      tail.chip_writes = after.chip_writes;
      tail.chip_write_count = after.chip_write_count;
      tail.lines = after.lines;
      std::printf("%s: saved after frame %d in the raster loop (yield reason %u)\n", skip ? "skip on" : "skip off",
                  save_after + 1, reason);
      expect_alike(tail, after);
    }
    glue_set_wait_skip(-1);
  }
}

// The counters set near their wrap a few frames into the run: the frame
// count, the cycle count the sync and the skip compare (not cleared while
// the game waits in its own loops, so it runs on for hours) and the master
// clock. The cycle count wraps within a few frames of raster waits, or some
// dozens of frames of play. Within a slice the runner stops short of the
// wrap; the core's wait-loop tests compare those slices turn by turn.
constexpr int kWrapSetAt = 300;
struct WrapSeen {
  uint32_t frame_cycles_before = 0, frame_cycles_after = 0;
  uint32_t machine_frame_before = 0, machine_frame_after = 0;
  int in_loop = 0;  // frames around the wrap that ended in the runner's loop
};
WrapSeen g_wrap;

void counters_near_their_wrap(int frame) {
  if (frame == kWrapSetAt) {
    frame_cycles = UINT32_MAX - 300000;
    machine_frame = UINT32_MAX - 20;
    g_machine.master_clock = UINT32_MAX - 30 * 262 * kMachineMclkPerLine;
    g_wrap.frame_cycles_before = frame_cycles;
    g_wrap.machine_frame_before = machine_frame;
  }
  if (frame > kWrapSetAt && frame <= kWrapSetAt + 100 && glue_in_wait_loop()) ++g_wrap.in_loop;
  if (frame == kWrapSetAt + 100) {
    g_wrap.frame_cycles_after = frame_cycles;
    g_wrap.machine_frame_after = machine_frame;
  }
}

TEST(RasterWait, RunsAcrossTheCountersWrapAreAlikeWithTheSkipOnAndOff) {
  const std::vector<uint8_t> image = synthetic_attract_image();
  struct Row {
    const char* what;
    PadScript pads;
    bool in_raster_waits;  // the run waits in the raster loop around the wrap
  };
  const Row rows[] = {{"the attract cycle", kNoPads, true}, {"random pads", kRandomPads, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    constexpr int kFrames = 1000;
    TraceSetup setup;
    setup.digest_every = 1;
    setup.before_frame = counters_near_their_wrap;
    setup.skip = 1;
    g_wrap = WrapSeen{};
    const RunTrace on = traced_run(image, kFrames, row.pads, setup);
    const WrapSeen seen = g_wrap;
    setup.skip = 0;
    const RunTrace off = traced_run(image, kFrames, row.pads, setup);
    expect_alike(on, off);
    EXPECT_LT(seen.frame_cycles_after, seen.frame_cycles_before) << "the cycle count wrapped";
    EXPECT_LT(seen.machine_frame_after, seen.machine_frame_before) << "the frame count wrapped";
    // Nothing the player sees or hears changes with the wrap: the run
    // without it shows the same pictures and writes the chips in the same
    // frames.
    setup.skip = 1;
    setup.before_frame = nullptr;
    const RunTrace plain = traced_run(image, kFrames, row.pads, setup);
    EXPECT_TRUE(plain.frame_pixels == on.frame_pixels);
    auto frames_with_writes = [](const RunTrace& t) {
      std::vector<bool> out;
      for (const uint64_t h : t.frame_chips) out.push_back(h != 0xCBF29CE484222325ull);
      return out;
    };
    EXPECT_TRUE(frames_with_writes(plain) == frames_with_writes(on));
    EXPECT_EQ(plain.chip_write_count, on.chip_write_count);
    if (row.in_raster_waits) {
      EXPECT_GT(seen.in_loop, 50) << "frames around the wrap in the raster loop";
    }
  }
}

}  // namespace
