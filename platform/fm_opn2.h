// Our own OPN2 (YM2612 / YM3438) FM synthesis core.
//
// One chip instance is created once and lives for the process; it is driven
// one output sample at a time at master clock / 144 (7,670,453 / 144 =
// 53,267 Hz), so every register write lands on its own sample.
#pragma once
#include <cstddef>
#include <cstdint>

struct Opn2Chip;

enum Opn2Variant : int {
  kOpn2Ym2612 = 0,  // discrete chip: 9-bit DAC with its ladder distortion
  kOpn2Ym3438 = 1,  // CMOS chip: the same synthesis without the ladder
};

// Creates a chip of the given variant in its reset state; null only when
// memory runs out.
Opn2Chip* opn2_create(int variant);
void opn2_destroy(Opn2Chip* chip);

// Power-on state: all registers cleared except the channels' left/right
// output enables (set, as on the chip) and the DAC data (its rest level
// $80), envelopes released, DAC off, LFO stopped. The output variant is kept.
void opn2_reset(Opn2Chip* chip);

// offset 0 address port 0, 1 data port 0, 2 address port 1, 3 data port 1.
void opn2_write(Opn2Chip* chip, unsigned offset, uint8_t data);

// Advances the chip by one sample period and writes the stereo output
// (left, right). Six channels together span the signed 16-bit range and the
// sum is clamped to it: one channel with a single carrier at total level 0
// peaks near +-5,460; a silent YM2612 reads +512 from its DAC ladder, a
// silent YM3438 reads 0.
void opn2_generate(Opn2Chip* chip, int32_t out[2]);
// n samples at once, exactly as n opn2_generate calls would give them:
// out holds 2n values, left and right of each sample in turn.
void opn2_generate_n(Opn2Chip* chip, uint32_t n, int32_t* out);
// When every operator is idle and silent (released to full attenuation,
// outputs and feedback at 0, no vibrato), advances the chip by n samples
// exactly as n opn2_generate calls would, puts in out the output each of
// them would give (the same for all), and answers 1; otherwise changes
// nothing and answers 0.
int opn2_idle_advance(Opn2Chip* chip, uint32_t n, int32_t out[2]);

// Output stage of the other variant on the same synthesis, for a chip that
// must sound like the CMOS part (or back).
void opn2_set_variant(Opn2Chip* chip, int variant);
int opn2_variant(const Opn2Chip* chip);

// Envelope output of one operator (channel 0-5, operator 0-3 for operators
// 1-4): 10-bit attenuation, 0 loudest, 1023 silent, after the SSG-EG
// inversion and before total level and tremolo; -1 for a bad index. For
// monitors and tests.
int opn2_envelope_level(const Opn2Chip* chip, int channel, int op);

// Complete state in a versioned byte format (the output variant is
// configuration and not part of it). Given a null buffer, returns
// the size needed; otherwise writes and returns the bytes written, 0 when
// capacity is too small.
size_t opn2_save(const Opn2Chip* chip, uint8_t* buffer, size_t capacity);
// Validates version, length and every field range first; returns 1 and
// installs the state, or 0 and leaves the chip untouched.
int opn2_restore(Opn2Chip* chip, const uint8_t* data, size_t length);
