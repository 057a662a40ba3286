// Co-simulation frame by frame, on the game's own image: a native run of the
// whole game from reset (the attract demo, then a one-player game) keeps the
// machine as it stands at the start of every frame that begins at an idle
// loop; each such frame is then run again from that state, once natively and
// once under the 68000 interpreter (the vertical-blank handler entered as
// the interrupt enters it, through the per-routine co-simulation), and work
// RAM, VRAM, CRAM, VSRAM and D0-D7/A0-A7 must agree at the frame's end. The
// front-end screens (paced by the raster) and the Z80's progress are left
// out. Without an image of the configured identity the test says why and is
// skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "game/game_qwimble.h"
#include "tests/game/game_cosim.h"
#include "tests/game/synthetic_cart.h"

namespace {

constexpr uint32_t kHandler = 0x0014AA;
constexpr int kDemoFrames = 600;   // from reset: the title and attract screens come first
constexpr int kAttractEnd = 1400;  // where the demo is under way
constexpr int kPlayFrames = 300;   // of the game after Start on the title and the options screen

// The machine at the start of one frame.
struct FrameStart {
  int frame;
  std::vector<uint8_t> machine, ram;
  M68kState cpu;
};

// Runs the game from reset natively and keeps the frames that begin with the
// driver waiting at an idle loop (the demo's or the game's).
std::vector<FrameStart> native_frame_starts(const std::vector<uint8_t>& image) {
  std::vector<FrameStart> out;
  XlatHarness h(game_qwimble_spec(), game_qwimble_profile());
  h.rom().put_bytes(0, image.data(), image.size());
  size_t count = 0;
  const DispatchEntry* table = game_qwimble_entries(&count);
  for (size_t i = 0; i < count; ++i) h.routine(table[i].address, table[i].routine);
  h.install();
  auto keep = [&out](int frame) {
    if (!driver_state()->waiting) return;
    const uint32_t idle = driver_state()->idle_pc;
    if (idle != 0x0008F6 && idle != 0x00F76E) return;
    FrameStart s;
    s.frame = frame;
    s.machine.resize(kMachineSnapshotSize);
    if (machine_snapshot_save(s.machine.data(), s.machine.size()) == 0) return;
    s.ram.assign(g_work_ram, g_work_ram + kWorkRamSize);
    s.cpu = g_cpu;
    s.cpu.a[7] = driver_state()->resume_a7 ? driver_state()->resume_a7 : g_cpu.a[7];
    out.push_back(std::move(s));
  };
  int frame = 0;
  for (; frame < kAttractEnd; ++frame) XlatHarness::tick();
  for (int i = 0; i < kDemoFrames; ++i, ++frame) {
    keep(frame);
    XlatHarness::tick();
  }
  // Start on the attract screen's successor, the options screen, and play.
  for (int press = 0; press < 2; ++press) {
    machine_set_pad_bits(0, btn_start);
    for (int i = 0; i < 2; ++i, ++frame) XlatHarness::tick();
    machine_set_pad_bits(0, 0);
    for (int i = 0; i < 120; ++i, ++frame) XlatHarness::tick();
  }
  for (int i = 0; i < kPlayFrames; ++i, ++frame) {
    keep(frame);
    XlatHarness::tick();
  }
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
        true);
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
// code for the interpreter): frames of the demo and of the game are kept.
TEST(FrameCosim, TheNativeRunKeepsDemoAndPlayFrames) {
  SyntheticCart cart(synthetic_cart_z80(TVX_FIXTURE_DIR));
  const std::vector<uint8_t> image = cart.build();
  ASSERT_TRUE(cart.error().empty()) << cart.error();
  const std::vector<FrameStart> starts = native_frame_starts(image);
  int demo = 0, play = 0;
  for (const FrameStart& s : starts) {
    const uint16_t flag = uint16_t(s.ram[ram_demo_flag.off] << 8 | s.ram[ram_demo_flag.off + 1]);
    if (flag == 2) ++demo;
    if (flag == 0) ++play;
  }
  EXPECT_GT(demo, kDemoFrames / 2);
  EXPECT_GT(play, kPlayFrames / 2);
}

}  // namespace
