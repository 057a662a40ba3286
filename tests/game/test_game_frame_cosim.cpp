// Co-simulation frame by frame, on the game's own image: a native run of the
// whole game from reset, scripted as a player would play it (the attract
// demo, Start on the title and the options screen, a one-player game that
// the autopilot plays through level 1, its end and cut-scene into level 2,
// then left alone until the game is over and the options screen is back),
// keeps the machine as it stands at the start of frames that begin at an
// idle loop: every eighth such frame and every one in which the round, level,
// cut-scene or game-over words changed. Each kept frame is then run again
// from that state, once natively and once under the 68000 interpreter (the
// vertical-blank handler entered as the interrupt enters it, through the
// per-routine co-simulation), and work RAM, VRAM, CRAM, VSRAM, D0-D7/A0-A7
// and SR must agree at the frame's end. The front-end screens (paced by the
// raster) and the Z80's progress are left out. Without an image of the
// configured identity the test says why and is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "game/game_qwimble.h"
#include "tests/game/game_cosim.h"
#include "tests/game/play_run.h"
#include "tests/game/synthetic_cart.h"

namespace {

constexpr uint32_t kHandler = 0x0014AA;
constexpr int kDemoFrames = 600;   // of the first demo
constexpr int kEvery = 16;         // frames kept without an event
constexpr int kMaxFrames = 30000;  // bounds each stage of the script

// The machine at the start of one frame.
struct FrameStart {
  int frame;
  std::vector<uint8_t> machine, ram;
  M68kState cpu;
  bool event;
};

// The words whose change marks a frame worth keeping.
uint64_t event_words(const PlayRun& run) {
  uint64_t e = 0;
  for (RamVar v : {ram_level_complete, ram_round_state, ram_scene_number, ram_game_over, ram_level, ram_p1_lives})
    e = e << 8 ^ run.word(v);
  return e;
}

// Runs the scripted game from reset natively and keeps frames that begin
// with the driver waiting at an idle loop (the demo's or the game's).
std::vector<FrameStart> native_frame_starts(const std::vector<uint8_t>& image) {
  std::vector<FrameStart> out;
  PlayRun run(image);
  int frame = 0;
  uint64_t events = event_words(run);
  run.before_frame = [&] {
    const uint64_t now = event_words(run);
    const bool event = now != events;
    events = now;
    const int at = frame++;
    if (!driver_state()->waiting || (!event && at % kEvery != 0)) return;
    const uint32_t idle = driver_state()->idle_pc;
    if (idle != 0x0008F6 && idle != 0x00F76E) return;
    FrameStart s;
    s.frame = at;
    s.event = event;
    s.machine.resize(kMachineSnapshotSize);
    if (machine_snapshot_save(s.machine.data(), s.machine.size()) == 0) return;
    s.ram.assign(g_work_ram, g_work_ram + kWorkRamSize);
    s.cpu = g_cpu;
    s.cpu.a[7] = driver_state()->resume_a7 ? driver_state()->resume_a7 : g_cpu.a[7];
    out.push_back(std::move(s));
  };
  // The attract cycle up to the demo, then the demo.
  while (frame < kMaxFrames && run.word(ram_demo_flag) != 2) run.frame(0);
  for (int i = 0; i < kDemoFrames && run.word(ram_demo_flag) == 2; ++i) run.frame(0);
  // The title again, Start there and on the options screen.
  while (frame < kMaxFrames && !cram_is(0, 48, 320)) run.frame(0);
  run.frames(2, btn_start);
  run.frames(60);
  run.frames(2, btn_start);
  // The autopilot's game into level 2 (the cut-scene between runs to its end).
  for (int f = 0; f < kMaxFrames && !run.playing_level(2); ++f) run.piloted();
  // Left alone: the enemies end the game and the options screen follows.
  while (frame < 3 * kMaxFrames && !(run.word(ram_game_over) != 0 && cram_is(12, 4, 0))) run.frame(0);
  return out;
}

TEST(FrameCosim, DemoAndPlayFramesAgreeWithTheInterpreter) {
  std::string why;
  const std::vector<uint8_t> image = cosim_image(&why);
  if (image.empty()) GTEST_SKIP() << "per-frame co-simulation not run: " << why;
  const std::vector<FrameStart> starts = native_frame_starts(image);
  ASSERT_FALSE(starts.empty()) << "no frame began at an idle loop";
  int compared = 0;
  for (const FrameStart& s : starts) {
    const std::vector<std::string> d = cosim_differences(
        image, kHandler,
        [&s](GameRig&) {
          machine_snapshot_load(s.machine.data(), s.machine.size());
          std::memcpy(g_work_ram, s.ram.data(), kWorkRamSize);
          g_cpu = s.cpu;
        },
        true, true);
    ++compared;
    if (!d.empty()) {
      std::string text = "frame " + std::to_string(s.frame) + " is the first that differs:";
      for (const std::string& line : d) text += "\n  " + line;
      FAIL() << text;
    }
  }
  RecordProperty("frames_compared", compared);
}

// The native half on the synthetic cartridge (whose image holds no 68000
// code for the interpreter): frames of the demo, of play, of the level's end
// and of the game's end are kept.
TEST(FrameCosim, TheNativeRunKeepsFramesFromTheWholeScriptedGame) {
  const std::vector<FrameStart> starts = native_frame_starts(synthetic_image(1));
  auto word = [](const FrameStart& s, RamVar v) { return uint16_t(s.ram[v.off] << 8 | s.ram[v.off + 1]); };
  int demo = 0, play = 0, level_end = 0, level2 = 0, game_over = 0, events = 0;
  for (const FrameStart& s : starts) {
    const uint16_t flag = word(s, ram_demo_flag);
    if (flag == 2) ++demo;
    if (flag != 0) continue;
    ++play;
    if (word(s, ram_level_complete) != 0) ++level_end;
    if (word(s, ram_level) == 2) ++level2;
    if (word(s, ram_game_over) != 0) ++game_over;
    if (s.event) ++events;
  }
  std::printf("kept %zu: demo %d, play %d, level end %d, level 2 %d, game over %d, events %d\n", starts.size(), demo,
              play, level_end, level2, game_over, events);
  EXPECT_GT(demo, kDemoFrames / kEvery / 2);
  EXPECT_GT(play, 200);
  EXPECT_GT(level_end, 0);
  EXPECT_GT(level2, 0);
  EXPECT_GT(game_over, 0);
  EXPECT_GT(events, 5);
}

}  // namespace
