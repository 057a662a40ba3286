// One second of FM audio (53,267 samples) with all six channels sounding:
// the chip's share of real time. The bar is under 6 ms (about 170x real
// time), with room to spare on a machine busy with other work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/fm_opn2.h"

namespace {

constexpr int kFramesPerSecond = 53267;

void reg(Opn2Chip* chip, int port, int addr, int data) {
  opn2_write(chip, static_cast<unsigned>(port * 2), static_cast<uint8_t>(addr));
  opn2_write(chip, static_cast<unsigned>(port * 2 + 1), static_cast<uint8_t>(data));
}

// Six channels, each a different algorithm with feedback, all four
// operators audible, slow envelopes so the notes last; LFO vibrato and
// tremolo on half the channels, SSG-EG on one operator.
void play_six_channels(Opn2Chip* chip) {
  static const int slot[4] = {0, 8, 4, 12};
  reg(chip, 0, 0x22, 0x0A);
  for (int ch = 0; ch < 6; ++ch) {
    int port = ch / 3, sub = ch % 3;
    reg(chip, port, 0xB0 + sub, ((ch + 1) << 3) | (ch + 2) % 8);
    reg(chip, port, 0xB4 + sub, 0xC0 | ((ch & 1) ? 0x33 : 0));
    for (int op = 0; op < 4; ++op) {
      int base = slot[op] + sub;
      reg(chip, port, 0x30 + base, ((op + ch) & 7) << 4 | (op + 1));
      reg(chip, port, 0x40 + base, op == 3 ? 4 : 16 + 4 * op);
      reg(chip, port, 0x50 + base, 0x9F);
      reg(chip, port, 0x60 + base, 0x80 | 2);
      reg(chip, port, 0x70 + base, 1);
      reg(chip, port, 0x80 + base, 0x24);
      reg(chip, port, 0x90 + base, ch == 2 && op == 1 ? 0x0A : 0);
    }
    reg(chip, port, 0xA4 + sub, (4 << 3) | ((600 + 97 * ch) >> 8));
    reg(chip, port, 0xA0 + sub, (600 + 97 * ch) & 0xFF);
    reg(chip, 0, 0x28, 0xF0 | (ch < 3 ? ch : ch + 1));
  }
}

// The engine's path: chips/fm.cpp asks for its samples in runs.
void BM_Opn2OneSecondSixChannels(benchmark::State& state) {
  Opn2Chip* chip = opn2_create(static_cast<int>(state.range(0)));
  if (!chip) {
    state.SkipWithError("opn2_create failed");
    return;
  }
  play_six_channels(chip);
  constexpr int kRun = 512;
  int32_t out[2 * kRun];
  int64_t sink = 0;
  for (auto _ : state) {
    for (int done = 0; done < kFramesPerSecond; done += kRun) {
      int n = kFramesPerSecond - done < kRun ? kFramesPerSecond - done : kRun;
      opn2_generate_n(chip, static_cast<uint32_t>(n), out);
      for (int i = 0; i < n; ++i) sink += out[2 * i] ^ out[2 * i + 1];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerSecond);
  opn2_destroy(chip);
}
BENCHMARK(BM_Opn2OneSecondSixChannels)->Arg(kOpn2Ym2612)->Arg(kOpn2Ym3438)->Unit(benchmark::kMillisecond);

// The same second one call a sample, for comparison.
void BM_Opn2OneSecondSixChannelsPerCall(benchmark::State& state) {
  Opn2Chip* chip = opn2_create(static_cast<int>(state.range(0)));
  if (!chip) {
    state.SkipWithError("opn2_create failed");
    return;
  }
  play_six_channels(chip);
  int32_t out[2];
  int64_t sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFramesPerSecond; ++i) {
      opn2_generate(chip, out);
      sink += out[0] ^ out[1];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerSecond);
  opn2_destroy(chip);
}
BENCHMARK(BM_Opn2OneSecondSixChannelsPerCall)->Arg(kOpn2Ym2612)->Arg(kOpn2Ym3438)->Unit(benchmark::kMillisecond);

// One save of a sounding chip's state with its checksum: what every save
// state and rewind capture pays for the FM chip.
void BM_Opn2SaveState(benchmark::State& state) {
  Opn2Chip* chip = opn2_create(kOpn2Ym2612);
  if (!chip) {
    state.SkipWithError("opn2_create failed");
    return;
  }
  play_six_channels(chip);
  std::vector<uint8_t> blob(opn2_save(chip, nullptr, 0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(opn2_save(chip, blob.data(), blob.size()));
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(blob.size());
  opn2_destroy(chip);
}
BENCHMARK(BM_Opn2SaveState)->Unit(benchmark::kMicrosecond);

}  // namespace
