// A whole-game run traced for comparison with another: the full state
// digest, every rendered pixel and every sound-chip write, taken the same way
// in both runs, and the checks that two traces are alike.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "chips/audio_queue.h"
#include "chips/palette.h"
#include "chips/vdp.h"
#include "host/rb_state.h"
#include "tests/game/whole_game.h"

// What a whole run leaves: the full state digest every `digest_every` frames
// and at the end, a hash of each frame's pixels and of its chip writes, and
// one over every rendered line and every chip write.
struct RunTrace {
  std::vector<RbDigest> states;
  std::vector<int> state_frames;  // the frame each digest was taken after (1-based)
  std::vector<uint64_t> frame_pixels;
  std::vector<uint64_t> frame_chips;
  uint64_t frame_hash = 0;
  uint64_t pixels = 0xCBF29CE484222325ull;
  uint64_t chip_writes = 0xCBF29CE484222325ull;  // every sound-chip write with its time stamp
  size_t chip_write_count = 0;
  int lines = 0;
  int mismatched_lines = 0;  // lines the frame loop mapped differently from a fresh render
};

// The frame loop's line callback: hashes the line, and renders the line
// again through the renderer and the colour table on their own to check
// that the frame loop's pixels are theirs (the renderer only ever sets its
// sprite flags, so a second render changes nothing).
inline void trace_line(void* user, int line, const uint32_t* pixels, int count) {
  RunTrace* t = static_cast<RunTrace*>(user);
  for (int i = 0; i < count; ++i) {
    t->pixels = (t->pixels ^ pixels[i]) * 0x100000001B3ull;
    t->frame_hash = (t->frame_hash ^ pixels[i]) * 0x100000001B3ull;
  }
  ++t->lines;
  static uint8_t index[2048];
  static uint32_t mapped[2048];
  const int n = vdp_render_line(&g_machine.vdp, line, index);
  palette_map_line(index, n, mapped);
  if (n != count || !std::equal(mapped, mapped + n, pixels)) ++t->mismatched_lines;
}

// Pads for each frame; the run's input.
using PadScript = uint16_t (*)(int frame);

// How a traced run is made besides its pads.
struct TraceSetup {
  int skip = 1;                  // the wait skip's switch for the run
  int digest_every = 10;         // frames between state digests
  void (*before_frame)(int frame) = nullptr;  // called before each frame's tick
  std::vector<DispatchEntry> replaced;  // routines in place of the game's
};

// One frame of a traced run: its pads, the tick, the frame's chip writes
// (taken as the write sequencer would take them) and, when due, the digest.
inline void trace_frame(RunTrace& t, int f, int frames, PadScript pads, int digest_every) {
  machine_set_pad_bits(0, pads(f));
  t.frame_hash = 0xCBF29CE484222325ull;
  XlatHarness::tick(trace_line, &t);
  t.frame_pixels.push_back(t.frame_hash);
  AudioWrite w;
  uint64_t chips = 0xCBF29CE484222325ull;
  while (audio_queue_pop(&w)) {
    for (const uint32_t v : {w.stamp, uint32_t(w.kind), uint32_t(w.value)}) {
      t.chip_writes = (t.chip_writes ^ v) * 0x100000001B3ull;
      chips = (chips ^ v) * 0x100000001B3ull;
    }
    ++t.chip_write_count;
  }
  t.frame_chips.push_back(chips);
  if (f % digest_every == digest_every - 1 || f == frames - 1) {
    RbDigest d{};
    rb_state_digest(&d);
    t.states.push_back(d);
    t.state_frames.push_back(f + 1);
  }
}

// As in a fresh process: no chip write of an earlier run left queued, no
// colour of an earlier run left in the table before the first CRAM write.
inline void trace_fresh_outputs() {
  audio_queue_clear();
  std::fill(palette_table(), palette_table() + kVdpIndexBlack, 0u);
}

inline RunTrace traced_run(const std::vector<uint8_t>& image, int frames, PadScript pads, const TraceSetup& setup) {
  glue_set_wait_skip(setup.skip);
  RunTrace t;
  {
    WholeGame g(image, setup.replaced);
    trace_fresh_outputs();
    for (int f = 0; f < frames; ++f) {
      if (setup.before_frame) setup.before_frame(f);
      trace_frame(t, f, frames, pads, setup.digest_every);
    }
  }
  glue_set_wait_skip(-1);
  return t;
}

inline RunTrace traced_run(const std::vector<uint8_t>& image, int frames, PadScript pads, int skip) {
  TraceSetup setup;
  setup.skip = skip;
  return traced_run(image, frames, pads, setup);
}

// The same digests after the same frames, the same pixels frame by frame,
// the same chip writes, and every line rendered as the renderer renders it.
inline void expect_alike(const RunTrace& a, const RunTrace& b) {
  ASSERT_EQ(a.states.size(), b.states.size());
  for (size_t i = 0; i < a.states.size(); ++i) {
    std::string parts;
    for (uint32_t p = 0; p < kRbPartCount; ++p)
      if (a.states[i].part[p] != b.states[i].part[p]) parts += std::string(" ") + rb_part_name(p);
    ASSERT_EQ(a.states[i].combined, b.states[i].combined)
        << "state digest after frame " << a.state_frames[i] << ", parts that differ:" << parts;
  }
  ASSERT_EQ(a.frame_pixels.size(), b.frame_pixels.size());
  auto first_difference = [](const std::vector<uint64_t>& x, const std::vector<uint64_t>& y) {
    return std::mismatch(x.begin(), x.end(), y.begin(), y.end()).first - x.begin();
  };
  EXPECT_TRUE(a.frame_pixels == b.frame_pixels)
      << "pixels of frame " << first_difference(a.frame_pixels, b.frame_pixels) << " differ";
  EXPECT_TRUE(a.frame_chips == b.frame_chips)
      << "chip writes of frame " << first_difference(a.frame_chips, b.frame_chips) << " differ";
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.chip_writes, b.chip_writes);
  EXPECT_EQ(a.chip_write_count, b.chip_write_count);
  EXPECT_GT(a.chip_write_count, 0u);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.mismatched_lines, 0);
  EXPECT_EQ(b.mismatched_lines, 0);
}
