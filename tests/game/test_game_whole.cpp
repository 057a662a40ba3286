// The whole translated game from reset on the synthetic cartridge, in
// process: the real frame loop and tick runner with the game's spec and
// entry table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/interp_floor.h"
#include "game/game_qwimble.h"
#include "game/game_routines.h"
#include "host/rb_state.h"
#include "platform/file_atomic.h"
#include "tests/core/xlat_harness.h"
#include "tests/game/pack_reference.h"
#include "tests/game/play_run.h"
#include "tests/game/run_trace.h"
#include "tests/game/synthetic_cart.h"
#include "tests/game/whole_game.h"

namespace {

std::vector<uint8_t> cart_image(SyntheticCart& cart) {
  const std::vector<uint8_t> image = cart.build();
  EXPECT_TRUE(cart.error().empty()) << cart.error();
  return image;
}

TEST(SyntheticCart, RegionsDoNotOverlapAndTheBlocksUnpack) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  ASSERT_EQ(image.size(), SyntheticCart::kSize);
  ASSERT_FALSE(cart.unpacked.empty());
  for (const auto& [end, data] : cart.unpacked) {
    const PackDecoded d = pack_reference_decode(image.data(), end);
    ASSERT_TRUE(d.ok) << std::hex << end;
    EXPECT_EQ(d.out, data) << std::hex << end;
  }
  EXPECT_EQ(image[rom_z80_program], 0xF3) << "the sound program's DI";
  EXPECT_EQ(cart.regions().count("RAM image"), 1u);
}

TEST(SyntheticCart, RefusesOverlappingRegions) {
  SyntheticCart cart;
  cart.add("stray", rom_maze_table + 2, {1, 2, 3});
  EXPECT_TRUE(cart.build().empty());
  EXPECT_NE(cart.error().find("stray at $01A2E2 overlaps"), std::string::npos) << cart.error();
}

// Writes the image where the README says (build/fixtures/), for the binary's runs.
TEST(SyntheticCart, WritesTheImageIntoTheFixtureFolder) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  const std::string path = std::string(TVX_FIXTURE_DIR) + "/qwimble_synthetic.bin";
  // Another test program may write the same image at once and a window test
  // may be reading it: a temporary of this writer's own, renamed over it.
  ASSERT_EQ(file_write_atomic(path.c_str(), image.data(), image.size()), 1) << std::strerror(errno);
}

// What one frame showed.
struct FrameMark {
  uint16_t demo = 0, seconds = 0;
  uint32_t idle_pc = 0;
  bool first_screen = false, title = false, attract = false;
};
FrameMark mark_frame(const XlatHarness& h) {
  FrameMark m;
  m.demo = h.ram16(ram_demo_flag.addr);
  m.seconds = h.ram16(ram_seconds.addr);
  m.idle_pc = driver_state()->waiting ? driver_state()->idle_pc : 0;
  m.first_screen = g_machine.vdp.cram[1] == 0x0EEE && g_machine.vdp.cram[2] == 0x000C;
  m.title = cram_is(0, 48, 320);
  m.attract = cram_is(0, 16, 300);
  return m;
}
int first_frame(const std::vector<FrameMark>& marks, bool (*pred)(const FrameMark&), int from = 0) {
  for (size_t f = size_t(from); f < marks.size(); ++f)
    if (pred(marks[f])) return int(f);
  return -1;
}

TEST(WholeGame, AttractRunFromReset) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  WholeGame g(image);
  testing::internal::CaptureStderr();
  std::vector<FrameMark> marks;
  for (int f = 0; f < 5000; ++f) {
    XlatHarness::tick();
    marks.push_back(mark_frame(g.h));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  const int first = first_frame(marks, [](const FrameMark& m) { return m.first_screen; });
  const int title = first_frame(marks, [](const FrameMark& m) { return m.title; });
  const int attract = first_frame(marks, [](const FrameMark& m) { return m.attract; });
  const int demo1 = first_frame(marks, [](const FrameMark& m) { return m.demo == 1; });
  const int demo2 = first_frame(marks, [](const FrameMark& m) { return m.demo == 2; });
  const int demo3 = first_frame(marks, [](const FrameMark& m) { return m.demo >= 3; });
  const int title2 = demo3 < 0 ? -1
                               : first_frame(
                                     marks, [](const FrameMark& m) { return m.title; }, demo3);
  std::printf("first %d title %d attract %d demo1 %d demo2 %d demo3 %d title2 %d\n", first, title, attract, demo1,
              demo2, demo3, title2);
  ASSERT_GE(first, 0);
  EXPECT_LT(first, title);
  EXPECT_LT(title, attract);
  EXPECT_LT(attract, demo1);
  EXPECT_LT(demo1, demo2);
  // The demo under the handler: once the maze has scrolled in, the driver
  // waits at the demo's idle loop and the handler runs once a frame (its
  // one-second count steps by one).
  int handler_frames = 0;
  for (int f = demo2 + 8; f < int(marks.size()) && marks[size_t(f)].demo == 2; ++f) {
    EXPECT_EQ(marks[size_t(f)].idle_pc, 0x00F76Eu) << "frame " << f;
    EXPECT_EQ(marks[size_t(f)].seconds, (marks[size_t(f) - 1].seconds + 1) % 60) << "frame " << f;
    ++handler_frames;
  }
  EXPECT_GT(handler_frames, 100);
  if (demo3 >= 0) {
    EXPECT_GT(title2, demo3) << "the end-of-demo screen, then the title";
  }
}
// Left alone for 20,000 frames the attract cycle goes round and round: in
// each demo an enemy catches the demo player, the end-of-demo screen
// follows (the demo flag passes 2) and then the title again.
TEST(WholeGame, AttractCycleRepeatsOverTwentyThousandFrames) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  WholeGame g(image);
  testing::internal::CaptureStderr();
  int demos = 0, caught = 0, ends = 0, titles_after_end = 0;
  bool in_demo = false, caught_now = false, ended = false;
  bool was_title = false;
  for (int f = 0; f < 20000; ++f) {
    XlatHarness::tick();
    const uint16_t demo = g.h.ram16(ram_demo_flag.addr);
    if (demo == 2 && !in_demo) in_demo = true, caught_now = false, ++demos;
    if (in_demo && demo == 2 && g.h.ram16(ram_round_state.addr) == 1 && !caught_now) caught_now = true, ++caught;
    if (in_demo && demo >= 3) in_demo = false, ended = true, ++ends;
    const bool title = cram_is(0, 48, 320);
    if (title && !was_title && ended) ended = false, ++titles_after_end;
    was_title = title;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
  std::printf("demos %d, caught %d, demo ends %d, titles after an end %d\n", demos, caught, ends, titles_after_end);
  EXPECT_GE(demos, 3) << "the cycle repeats";
  EXPECT_GE(caught, ends) << "every demo that ended had its player caught";
  EXPECT_GE(ends, demos - 1);
  EXPECT_GE(titles_after_end, ends - 1) << "the title follows each end-of-demo screen";
  EXPECT_GE(titles_after_end, 2);
}

std::vector<uint64_t> attract_digests(const std::vector<uint8_t>& image, int frames) {
  WholeGame g(image);
  std::vector<uint64_t> out;
  for (int f = 0; f < frames; ++f) {
    XlatHarness::tick();
    out.push_back(frame_digest());
  }
  return out;
}

TEST(WholeGame, TwoAttractRunsAgreeFrameByFrame) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  const std::vector<uint64_t> a = attract_digests(image, 1600);
  const std::vector<uint64_t> b = attract_digests(image, 1600);
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f) ASSERT_EQ(a[f], b[f]) << "frame " << f;
}

TEST(WholeGame, AStateSavedInTheDemoAndLoadedGivesTheUninterruptedFrames) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  constexpr int kSaveAt = 1450, kCompareTo = 1600;  // in the demo (it starts near frame 1310)
  const std::vector<uint64_t> whole = attract_digests(image, kCompareTo);
  WholeGame g(image);
  for (int f = 0; f < kSaveAt; ++f) XlatHarness::tick();
  ASSERT_EQ(g.h.ram16(ram_demo_flag.addr), 2u) << "saved in the demo";
  std::vector<uint8_t> blob(rb_state_size());
  ASSERT_EQ(rb_state_save(blob.data(), blob.size()), blob.size());
  // On a while, then back to the saved frame.
  for (int f = 0; f < 50; ++f) XlatHarness::tick();
  ASSERT_EQ(rb_state_load(blob.data(), blob.size()), 1);
  ASSERT_EQ(frame_digest(), whole[kSaveAt - 1]);
  for (int f = kSaveAt; f < kCompareTo; ++f) {
    XlatHarness::tick();
    ASSERT_EQ(frame_digest(), whole[size_t(f)]) << "frame " << f;
  }
}

// The same pads with the skip on and then off: alike, and every line run.
void expect_alike_with_the_skip_on_and_off(const std::vector<uint8_t>& image, int frames, const PadScript& pads) {
  const RunTrace on = traced_run(image, frames, pads, 1);
  const RunTrace off = traced_run(image, frames, pads, 0);
  expect_alike(on, off);
  EXPECT_EQ(on.lines, frames * 224);
}

// The attract cycle from reset, with the raster wait's turns skipped and run
// one by one: the whole machine alike every 10 frames, the same pictures.
TEST(WholeGame, AttractRunIsAlikeWithTheWaitSkipOnAndOff) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  constexpr int kFrames = 20000;
  const PadScript none = [](int) -> uint16_t { return 0; };
  expect_alike_with_the_skip_on_and_off(image, kFrames, none);
}

// Random pads from reset (a fixed seed): Start, the directions and the
// buttons pressed and held for random stretches take the game through the
// title, the options screen and games; alike with the skip on and off.
TEST(WholeGame, RandomInputRunIsAlikeWithTheWaitSkipOnAndOff) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart_image(cart);
  constexpr int kFrames = 8000;
  static std::vector<uint16_t> pads;
  pads.assign(kFrames, 0);
  uint32_t seed = 0x2468ACE1u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int f = 0; f < kFrames;) {
    const int hold = 1 + int(next() % 40);
    const uint16_t bits = uint16_t(next() & 0xFF);
    for (int i = 0; i < hold && f < kFrames; ++i) pads[size_t(f++)] = bits;
  }
  const PadScript script = [](int f) { return pads[size_t(f)]; };
  expect_alike_with_the_skip_on_and_off(image, kFrames, script);
}

// The autopilot's one-player game (level 1 eaten, its cut-scene, level 2
// begun), played with the skip on; its pads then drive a run with the skip
// on and one with it off, which must agree throughout.
TEST(WholeGame, AutopilotGameIsAlikeWithTheWaitSkipOnAndOff) {
  const std::vector<uint8_t> image = synthetic_image(1);
  static std::vector<uint16_t> pads;
  pads.clear();
  glue_set_wait_skip(1);
  {
    PlayRun run(image);
    run.start_game();
    ASSERT_EQ(run.word(ram_game_mode), kModeOnePlayer);
    int level2 = -1;
    for (int f = 0; f < 20000 && level2 < 0; ++f) {
      run.piloted();
      if (run.playing_level(2)) level2 = f;
    }
    run.frames(100);
    ASSERT_GE(level2, 0) << "the pilot reached level 2";
    std::printf("level 2 from frame %d of the game, %zu frames in all\n", level2, run.pads[0].size());
    EXPECT_TRUE(std::all_of(run.pads[1].begin(), run.pads[1].end(), [](uint8_t b) { return b == 0; }));
    pads.assign(run.pads[0].begin(), run.pads[0].end());
  }
  glue_set_wait_skip(-1);
  const PadScript script = [](int f) { return pads[size_t(f)]; };
  const int frames = int(pads.size());
  expect_alike_with_the_skip_on_and_off(image, frames, script);
}

TEST(WholeGame, GameRunFromTheTitleThroughLevelOneAndItsCutScene) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  cart.scene_after_level(1, 1);
  const std::vector<uint8_t> image = cart_image(cart);
  WholeGame g(image);
  testing::internal::CaptureStderr();
  auto ticks = [](uint8_t pad, int n) {
    machine_set_pad_bits(0, pad);
    for (int i = 0; i < n; ++i) XlatHarness::tick();
  };
  auto word = [&g](RamVar v) { return g.h.ram16(v.addr); };
  ticks(0, 300);
  ASSERT_TRUE(cram_is(0, 48, 320)) << "the title";
  ticks(btn_start, 2);  // Start on the title: the options screen
  ticks(0, 60);
  EXPECT_EQ(word(ram_game_mode), 0u) << "not yet set";
  ticks(btn_start, 2);  // Start on the options screen: a one-player game
  ticks(0, 10);
  EXPECT_EQ(word(ram_game_mode), kModeOnePlayer);
  EXPECT_EQ(word(ram_level), 1u);
  EXPECT_EQ(word(ram_demo_flag), 0u);
  // 1,500 frames of play: the maze scrolls, the player moves, a pause and its end.
  std::vector<uint16_t> scrolls, xs;
  int paused_frames = 0;
  for (int f = 0; f < 1500; ++f) {
    const uint8_t pad = (f >= 700 && f < 702) || (f >= 800 && f < 802) ? btn_start : 0;
    ticks(pad, 1);
    scrolls.push_back(word(ram_vscroll));
    xs.push_back(word(ram_obj_field(slot_player1, obj_x)));
    if (word(ram_pause_state) != 0) ++paused_frames;
    EXPECT_EQ(driver_state()->idle_pc, 0x0008F6u) << "frame " << f;
  }
  EXPECT_NE(std::count(scrolls.begin(), scrolls.end(), scrolls.front()), long(scrolls.size())) << "the maze scrolled";
  EXPECT_NE(std::count(xs.begin(), xs.end(), xs.front()), long(xs.size())) << "the player moved";
  EXPECT_GT(paused_frames, 10) << "Start paused the game";
  EXPECT_EQ(word(ram_pause_state), 0u) << "and Start again ended the pause";
  // Every dot eaten: level 1 ends, cut-scene 1 plays until Start.
  g.h.ram16(ram_dots_eaten.addr, word(ram_dot_count));
  int scene_frames = 0;
  for (int f = 0; f < 600 && scene_frames < 200; ++f) {
    ticks(0, 1);
    if (word(ram_scene_number) == 1) ++scene_frames;
  }
  EXPECT_EQ(scene_frames, 200) << "cut-scene 1 running";
  EXPECT_GE(word(ram_scene_step), 2u);
  ticks(btn_start, 2);
  ticks(0, 30);
  EXPECT_EQ(word(ram_scene_number), 0u);
  EXPECT_EQ(word(ram_level), 2u) << "Start leads to level 2";
  ticks(0, 200);
  const std::string err = testing::internal::GetCapturedStderr();
  expect_clean_run(err);
}

}  // namespace
