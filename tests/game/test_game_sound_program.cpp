// The synthetic cartridge's Z80 sound program, as the game runs it: the game
// boots from reset and uploads it, the frame loop runs it on the Z80 with the
// console's Z80 bus, and every tick's chip writes go through the write
// sequencer into the FM and PSG chips. Commands are queued in its ring the
// way the game's sound command does it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "chips/audio_init.h"
#include "chips/audio_out.h"
#include "chips/audio_queue.h"
#include "chips/fm.h"
#include "chips/fm_shadow.h"
#include "chips/mixer.h"
#include "chips/psg.h"
#include "core/interp_floor.h"
#include "core/machine.h"
#include "game/game_qwimble.h"
#include "game/game_ram.h"
#include "game/game_routines.h"
#include "host/host_run_bench.h"
#include "host/host_tick.h"
#include "tests/core/xlat_harness.h"
#include "tests/game/synthetic_cart.h"
#include "tests/game/whole_game.h"

namespace {

// The program's variables in Z80 RAM.
constexpr uint16_t kLast = 0x1F00, kCount = 0x1F01, kLoops = 0x1F02, kPaused = 0x1F03, kTunePos = 0x1F04;

// One register write as a chip took it: FM port 0 or 1 with its register,
// or the PSG (port 2) with the byte alone.
struct ChipWrite {
  int frame;
  int port;
  uint8_t reg;
  uint8_t value;
};

struct Recorder {
  std::vector<ChipWrite> writes;
  int frame = 0;
  uint8_t address[2] = {0, 0};
};
Recorder* g_rec = nullptr;

void rec_fm_clock(void*, uint32_t n) { fm_clock(n); }
void rec_fm_write(void*, unsigned kind, uint8_t v) {
  fm_write(kind, v);
  const unsigned port = kind >> 1;
  if (port > 1) return;
  if ((kind & 1) == 0)
    g_rec->address[port] = v;
  else
    g_rec->writes.push_back({g_rec->frame, int(port), g_rec->address[port], v});
}
void rec_shadow_clock(void*, uint32_t n) { fm_shadow_clock(n); }
void rec_shadow_write(void*, unsigned kind, uint8_t v) { fm_shadow_write(kind, v); }
void rec_psg_clock(void*, uint32_t n) { psg_clock(n); }
void rec_psg_write(void*, uint8_t v) {
  psg_write(v);
  g_rec->writes.push_back({g_rec->frame, 2, 0, v});
}
void rec_psg_drop_residual(void*) { psg_drop_residual(); }
constexpr MixerChipOps kRecordingChips = {rec_fm_clock,  rec_fm_write,  rec_shadow_clock,      rec_shadow_write,
                                          rec_psg_clock, rec_psg_write, rec_psg_drop_residual, nullptr};

// What a run of frames sounded like.
struct Heard {
  double fm_energy = 0, psg_energy = 0, mix_energy = 0;  // mean square per sample
  int fm_frames = 0;                     // frames with FM output
};

class SoundProgram : public testing::Test {
 protected:
  void SetUp() override {
    program_ = synthetic_cart_z80(TVX_FIXTURE_DIR);
    ASSERT_FALSE(program_.empty()) << "qwimble_sound.bin";
    SyntheticCart cart(program_);
    const std::vector<uint8_t> image = cart.build();
    ASSERT_TRUE(cart.error().empty()) << cart.error();
    install_whole_game(h_, image);
    audio_queue_clear();
    audio_init();
    g_rec = &rec_;
    mixer_set_chip_ops(&kRecordingChips);
    // From reset until the game has uploaded the program and it has set up
    // its tune.
    for (int f = 0; f < 300 && z80(kTunePos) == 0; ++f) frames(1);
    ASSERT_NE(z80(kTunePos), 0) << "the sound program never started";
  }
  void TearDown() override {
    mixer_set_chip_ops(nullptr);
    g_rec = nullptr;
  }

  static uint8_t z80(uint16_t a) { return g_machine.bus.z80_ram[a]; }
  static uint16_t z80_word(uint16_t a) { return uint16_t(z80(a) | z80(uint16_t(a + 1)) << 8); }

  // Queues a command as the game's sound command does: with the Z80 bus
  // held, into the slot after the write index unless the ring is full.
  static bool queue(uint8_t command) {
    BusState* b = &g_machine.bus;
    bus_write16(b, hw_z80_busreq, 0x0100);
    const uint8_t next = uint8_t((bus_read8(b, hw_z80_ring_write) + 1) & 0x0F);
    const bool room = next != bus_read8(b, hw_z80_ring_read);
    if (room) {
      bus_write8(b, hw_z80_ring_slots + next, command);
      bus_write8(b, hw_z80_ring_write, next);
    }
    bus_write16(b, hw_z80_busreq, 0);
    return room;
  }

  Heard frames(int n) { return frames_with(InputState{}, n); }
  Heard frames_with(const InputState& input, int n) {
    Heard heard;
    size_t fm_n = 0, psg_n = 0;
    const TickAudioSink sink{fm_, kTickFmFrames, &fm_n, psg_, kTickPsgSamples, &psg_n};
    size_t fm_samples = 0, psg_samples = 0, mix_samples = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(run_one_tick(&input, &sink, nullptr), 1);
      ++rec_.frame;
      heard.fm_frames += host_bench_fm_audible(fm_, fm_n);
      for (size_t k = 0; k < fm_n; ++k)
        heard.fm_energy += double(fm_[k].left) * fm_[k].left + double(fm_[k].right) * fm_[k].right;
      for (size_t k = 0; k < psg_n; ++k) heard.psg_energy += double(psg_[k]) * psg_[k];
      fm_samples += 2 * fm_n;
      psg_samples += psg_n;
      // What the host hands the resampler: the two mixed at the PSG rate.
      const size_t mixed = audio_mix_tick(mix_, fm_, fm_n, psg_, psg_n, audio_psg_divisor());
      for (size_t k = 0; k < 2 * mixed; ++k) heard.mix_energy += double(mix_[k]) * mix_[k];
      mix_samples += 2 * mixed;
    }
    if (mix_samples) heard.mix_energy /= double(mix_samples);
    if (fm_samples) heard.fm_energy /= double(fm_samples);
    if (psg_samples) heard.psg_energy /= double(psg_samples);
    return heard;
  }

  // The writes of frames [from, to) that match.
  std::vector<ChipWrite> writes(int from, int to, bool (*match)(const ChipWrite&)) const {
    std::vector<ChipWrite> out;
    for (const ChipWrite& w : rec_.writes)
      if (w.frame >= from && w.frame < to && match(w)) out.push_back(w);
    return out;
  }

  XlatHarness h_{game_qwimble_spec(), game_qwimble_profile()};
  std::vector<uint8_t> program_;
  Recorder rec_;
  FmFrame fm_[kTickFmFrames];
  int16_t psg_[kTickPsgSamples];
  int16_t mix_[2 * kAudioMixFrames];
};

bool is_fm(const ChipWrite& w) { return w.port == 0 || w.port == 1; }
bool key_on_1(const ChipWrite& w) { return w.port == 0 && w.reg == 0x28 && w.value == 0xF0; }
bool key_on_6(const ChipWrite& w) { return w.port == 0 && w.reg == 0x28 && w.value == 0xF6; }
bool key_off_6(const ChipWrite& w) { return w.port == 0 && w.reg == 0x28 && w.value == 0x06; }
// PSG latch bytes: tone 0 and tone 2 periods, their attenuations.
bool tone_0(const ChipWrite& w) { return w.port == 2 && (w.value & 0xF0) == 0x80; }
bool loud_0(const ChipWrite& w) { return w.port == 2 && (w.value & 0xF0) == 0x90 && (w.value & 0x0F) != 0x0F; }
bool tone_2(const ChipWrite& w) { return w.port == 2 && (w.value & 0xF0) == 0xC0; }
bool loud_2(const ChipWrite& w) { return w.port == 2 && (w.value & 0xF0) == 0xD0 && (w.value & 0x0F) != 0x0F; }
bool quiet_2(const ChipWrite& w) { return w.port == 2 && w.value == 0xDF; }
bool effect_start(const ChipWrite& w) { return key_on_6(w) || loud_2(w); }

TEST_F(SoundProgram, FitsBelowItsStackAndVariables) {
  // The stack grows down from $1F00; the code must leave it room.
  EXPECT_LE(program_.size(), 0x1E00u);
}

// The tune: channel 1 keyed on note after note, each after its F-number,
// with the PSG bass on tone 0; the same notes come round again at the same
// spacing, and the program counts each time round.
TEST_F(SoundProgram, TheTuneKeysFmAndPsgAndLoops) {
  const int start = rec_.frame;
  const uint8_t loops_before = z80(kLoops);
  frames(900);
  const std::vector<ChipWrite> ons = writes(start, rec_.frame, key_on_1);
  ASSERT_GE(ons.size(), 20u);
  // The F-number each key-on plays: the last $A4/$A0 pair written before it.
  std::vector<uint16_t> notes;
  std::vector<int> at;
  uint8_t hi = 0;
  uint16_t freq = 0;
  for (const ChipWrite& w : rec_.writes) {
    if (w.frame < start || w.port != 0) continue;
    if (w.reg == 0xA4) hi = w.value;
    if (w.reg == 0xA0) freq = uint16_t(hi << 8 | w.value);
    if (key_on_1(w)) {
      ASSERT_NE(freq, 0) << "a key-on before any frequency";
      notes.push_back(freq);
      at.push_back(w.frame);
    }
  }
  EXPECT_GT(std::set<uint16_t>(notes.begin(), notes.end()).size(), 3u) << "a tune, not one note";
  // The shortest period over which notes and spacing repeat.
  size_t period = 0;
  for (size_t p = 1; p <= notes.size() / 2 && !period; ++p) {
    bool same = true;
    for (size_t i = 0; i + p < notes.size() && same; ++i)
      same = notes[i] == notes[i + p] && (i == 0 || at[i + p] - at[i + p - 1] == at[i] - at[i - 1]);
    if (same) period = p;
  }
  ASSERT_GT(period, 3u) << "the notes never repeat";
  const int loop_frames = at[period] - at[0];
  const int rounds = int((notes.size() - 1) / period);
  EXPECT_GE(rounds, 2);
  EXPECT_GE(uint8_t(z80(kLoops) - loops_before), rounds - 1);
  EXPECT_LE(uint8_t(z80(kLoops) - loops_before), rounds + 1);
  EXPECT_GT(loop_frames, 30);
  // The bass: tone 0 periods with its channel audible.
  EXPECT_GE(writes(start, rec_.frame, tone_0).size(), size_t(rounds));
  EXPECT_GE(writes(start, rec_.frame, loud_0).size(), size_t(rounds));
}

TEST_F(SoundProgram, TheMixedOutputIsNotSilent) {
  const Heard tune = frames(300);
  // The tune rests only briefly before it goes round again.
  EXPECT_GT(tune.fm_frames, 240) << "FM output in most frames";
  // Both louder than 1,000 RMS, about 3 % of full scale.
  EXPECT_GT(tune.fm_energy, 1000.0 * 1000.0);
  EXPECT_GT(tune.psg_energy, 1000.0 * 1000.0) << "the PSG bass";
  EXPECT_GT(tune.mix_energy, 1000.0 * 1000.0) << "the mix";
}

// Every command the table has: its sound starts in the frame the command
// is taken (FM channel 6 keyed on, or PSG tone 2 given a level) and ends a
// few frames later (keyed off, or tone 2 silenced). The ring wraps four
// times on the way.
TEST_F(SoundProgram, EveryCommandGivesAShortSoundThatEnds) {
  for (int command = 0; command < 64; ++command) {
    if (command == snd_fright_end) continue;  // silent, below
    const uint8_t count = z80(kCount);
    ASSERT_TRUE(queue(uint8_t(command)));
    const int start = rec_.frame;
    frames(1);
    EXPECT_EQ(z80(kLast), command);
    EXPECT_EQ(uint8_t(z80(kCount) - count), 1);
    const bool fm = !writes(start, start + 1, key_on_6).empty();
    const bool psg = !writes(start, start + 1, loud_2).empty();
    ASSERT_NE(fm, psg) << "command $" << std::hex << command << ": one FM or one PSG sound";
    bool (*end)(const ChipWrite&) = fm ? key_off_6 : quiet_2;
    int end_frame = -1;
    for (int f = 0; f < 60 && end_frame < 0; ++f) {
      frames(1);
      const std::vector<ChipWrite> e = writes(rec_.frame - 1, rec_.frame, end);
      if (!e.empty()) end_frame = e.front().frame;
    }
    ASSERT_GE(end_frame, 0) << "command $" << std::hex << command << " never ends";
    EXPECT_GE(end_frame - start, 2) << "command $" << std::hex << command << " is a click, not a sound";
    // Nothing restarts it meanwhile.
    EXPECT_TRUE(writes(start + 1, rec_.frame, effect_start).empty()) << std::hex << command;
  }
}

// Commands past the table, and the fright's end that the game sends in
// every frame with no fright under way, are taken off the ring and make no
// sound.
TEST_F(SoundProgram, SilentCommandsAreTakenWithoutASound) {
  const uint8_t count = z80(kCount);
  const int start = rec_.frame;
  for (uint8_t command : {uint8_t(0x40), uint8_t(0x7F), uint8_t(0xFF)}) ASSERT_TRUE(queue(command));
  frames(1);
  EXPECT_EQ(z80(kLast), 0xFF);
  for (int f = 0; f < 30; ++f) {
    ASSERT_TRUE(queue(snd_fright_end));
    frames(1);
  }
  EXPECT_EQ(uint8_t(z80(kCount) - count), 33);
  EXPECT_EQ(z80(kLast), snd_fright_end);
  EXPECT_TRUE(writes(start, rec_.frame, effect_start).empty());
  EXPECT_TRUE(writes(start, rec_.frame, tone_2).empty());
}

// A full ring (15 commands: the game keeps one slot free) is taken whole
// by the next service (which may run on past the frame's end); the 16th is
// refused by the game's rule and never heard of.
TEST_F(SoundProgram, AFullRingIsTakenWhole) {
  const uint8_t count = z80(kCount);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(queue(uint8_t(0x30 + i))) << i;
  EXPECT_FALSE(queue(0x3F));
  frames(2);
  EXPECT_EQ(uint8_t(z80(kCount) - count), 15);
  EXPECT_EQ(z80(kLast), 0x30 + 14);
  EXPECT_EQ(z80(0x1F80), z80(0x1F81)) << "read index caught up";
}

// Pause holds the tune where it is, with its note and bass silenced; the
// pause's end lets it go on from there.
TEST_F(SoundProgram, PauseHoldsTheTuneAndItsEndResumesIt) {
  frames(40);
  ASSERT_TRUE(queue(snd_pause));
  int start = rec_.frame;
  frames(1);
  const uint16_t held = z80_word(kTunePos);
  EXPECT_FALSE(writes(start, rec_.frame, [](const ChipWrite& w) {
                 return w.port == 0 && w.reg == 0x28 && w.value == 0x00;
               }).empty())
      << "the note keyed off";
  EXPECT_FALSE(writes(start, rec_.frame, [](const ChipWrite& w) { return w.port == 2 && w.value == 0x9F; }).empty())
      << "the bass silenced";
  start = rec_.frame;
  const Heard paused = frames(200);
  EXPECT_TRUE(writes(start, rec_.frame, key_on_1).empty());
  EXPECT_TRUE(writes(start, rec_.frame, loud_0).empty());
  EXPECT_EQ(z80_word(kTunePos), held);
  // The held note has died away: the channel's release has run out.
  EXPECT_LT(paused.fm_frames, 60) << paused.fm_energy;
  ASSERT_TRUE(queue(snd_unpause));
  start = rec_.frame;
  frames(40);
  EXPECT_FALSE(writes(start, rec_.frame, key_on_1).empty());
  EXPECT_NE(z80_word(kTunePos), held);
  EXPECT_FALSE(writes(start, rec_.frame, is_fm).empty());
}

// The game's own commands: a one-player game started from the title sends
// its sounds through its sound command, and the pause it sends on Start
// holds the tune until Start again ends it.
TEST_F(SoundProgram, TheGamesOwnCommandsAreAnswered) {
  InputState input{};
  auto press = [&](uint16_t buttons, int n) {
    input.buttons[0] = buttons;
    frames_with(input, n);
  };
  press(0, 300);
  press(btn_start, 2);  // the options screen
  press(0, 60);
  press(btn_start, 2);  // a one-player game
  const uint8_t count = z80(kCount);
  press(0, 600);  // the maze scrolls in, then play
  EXPECT_NE(z80(kCount), count) << "the game sent commands";
  press(btn_start, 2);  // pause
  press(0, 10);
  EXPECT_EQ(z80(kLast), snd_pause);
  EXPECT_EQ(z80(kPaused), 1);
  const uint16_t held = z80_word(kTunePos);
  int start = rec_.frame;
  press(0, 100);
  EXPECT_TRUE(writes(start, rec_.frame, key_on_1).empty());
  EXPECT_EQ(z80_word(kTunePos), held);
  press(btn_start, 2);  // the pause ends
  start = rec_.frame;
  press(0, 40);
  EXPECT_EQ(z80(kPaused), 0);
  EXPECT_FALSE(writes(start, rec_.frame, key_on_1).empty());
}

}  // namespace
