// Zilog Z80 core: instruction-level, one instruction per step, against four
// bus callbacks. It knows nothing of the console; the memory map, the bank
// window and the sound-chip ports are the callbacks' business.
//
// Z80State is part of the machine block and so of the save-state format:
// its layout is fixed (80 bytes, little-endian fields). The callback and user
// pointers mean something only in memory; snapshots store them as zero and
// every loader installs them again.
#pragma once
#include <cstddef>
#include <cstdint>

struct Z80State;

// Memory callbacks receive the user pointer; port callbacks receive the CPU
// record itself (the port byte only: forming a 16-bit port address from B or
// A is the callback's business, and it finds its context in state->user).
typedef uint8_t (*Z80ReadFn)(void* user, uint16_t address);
typedef void (*Z80WriteFn)(void* user, uint16_t address, uint8_t value);
typedef uint8_t (*Z80PortInFn)(Z80State* state, uint8_t port);
typedef void (*Z80PortOutFn)(Z80State* state, uint8_t port, uint8_t value);

// `flags` holds one flag per bit in the core's own order: bit i of `flags` is
// bit 7 - i of the standard F register.
constexpr uint8_t kZ80FlagS = 0x01;
constexpr uint8_t kZ80FlagZ = 0x02;
constexpr uint8_t kZ80FlagY = 0x04;  // copy of result bit 5 (F bit 5)
constexpr uint8_t kZ80FlagH = 0x08;
constexpr uint8_t kZ80FlagX = 0x10;  // copy of result bit 3 (F bit 3)
constexpr uint8_t kZ80FlagPV = 0x20;
constexpr uint8_t kZ80FlagN = 0x40;
constexpr uint8_t kZ80FlagC = 0x80;

// `state_bits`: bits 5-7 are reserved and kept as they are.
constexpr uint8_t kZ80Iff1 = 0x01;
constexpr uint8_t kZ80Iff2 = 0x02;
constexpr uint8_t kZ80Halted = 0x04;
constexpr uint8_t kZ80IntPending = 0x08;
constexpr uint8_t kZ80NmiPending = 0x10;
constexpr uint8_t kZ80StateMask = 0x1F;  // bits 0-4, cleared by init and reset

struct Z80State {
  Z80ReadFn read;
  Z80WriteFn write;
  Z80PortInFn port_in;
  Z80PortOutFn port_out;
  void* user;          // passed to read and write
  uint32_t cycles;     // T-states, wrapping at 2^32
  uint16_t pc;
  uint16_t sp;
  uint16_t ix;         // IXL at the lower address, IXH above (little-endian)
  uint16_t iy;
  uint16_t wz;         // internal memory pointer (MEMPTR)
  uint8_t a, b, c, d, e, h, l;          // pairs stored high byte first
  uint8_t a_alt, b_alt, c_alt, d_alt, e_alt, h_alt, l_alt;
  uint8_t f_alt;       // alternate flags, standard F bit order
  uint8_t i;
  uint8_t r;
  uint8_t flags;       // current flags, the core's own bit order
  uint8_t ei_delay;    // set to 1 by EI, counts down in the step
  uint8_t im;          // interrupt mode 0, 1 or 2
  uint8_t int_data;    // byte the interrupting device puts on the data bus
  uint8_t state_bits;  // kZ80Iff1 ... kZ80NmiPending
  uint8_t reserved[4];
};
static_assert(sizeof(Z80State) == 80, "Z80State is a save-state record");
static_assert(offsetof(Z80State, read) == 0);
static_assert(offsetof(Z80State, write) == 8);
static_assert(offsetof(Z80State, port_in) == 16);
static_assert(offsetof(Z80State, port_out) == 24);
static_assert(offsetof(Z80State, user) == 32);
static_assert(offsetof(Z80State, cycles) == 40);
static_assert(offsetof(Z80State, pc) == 44);
static_assert(offsetof(Z80State, sp) == 46);
static_assert(offsetof(Z80State, ix) == 48);
static_assert(offsetof(Z80State, iy) == 50);
static_assert(offsetof(Z80State, wz) == 52);
static_assert(offsetof(Z80State, a) == 54);
static_assert(offsetof(Z80State, b) == 55);
static_assert(offsetof(Z80State, c) == 56);
static_assert(offsetof(Z80State, d) == 57);
static_assert(offsetof(Z80State, e) == 58);
static_assert(offsetof(Z80State, h) == 59);
static_assert(offsetof(Z80State, l) == 60);
static_assert(offsetof(Z80State, a_alt) == 61);
static_assert(offsetof(Z80State, b_alt) == 62);
static_assert(offsetof(Z80State, c_alt) == 63);
static_assert(offsetof(Z80State, d_alt) == 64);
static_assert(offsetof(Z80State, e_alt) == 65);
static_assert(offsetof(Z80State, h_alt) == 66);
static_assert(offsetof(Z80State, l_alt) == 67);
static_assert(offsetof(Z80State, f_alt) == 68);
static_assert(offsetof(Z80State, i) == 69);
static_assert(offsetof(Z80State, r) == 70);
static_assert(offsetof(Z80State, flags) == 71);
static_assert(offsetof(Z80State, ei_delay) == 72);
static_assert(offsetof(Z80State, im) == 73);
static_assert(offsetof(Z80State, int_data) == 74);
static_assert(offsetof(Z80State, state_bits) == 75);
static_assert(offsetof(Z80State, reserved) == 76);

// Power-on values: callbacks and user null; cycles, pc, ix, iy, wz 0; sp
// 0xFFFF; A 0xFF and every flag set; the other registers, i, r, ei_delay, im
// and int_data 0; state bits 0-4 cleared (5-7 kept).
void z80_cpu_init(Z80State* s);

// Executes one instruction (a NOP while halted), then handles a pending NMI
// or INT. Takes no budget: the caller reads `cycles` before and after.
void z80_cpu_step(Z80State* s);
// A halted Z80 with no interrupt pending and no EI in flight runs only
// NOPs: runs n of them at once (exactly as n steps would: R and cycles
// advance) and answers 1; otherwise runs nothing and answers 0.
int z80_cpu_idle(Z80State* s, uint32_t n);

// Interrupt lines. INT stays pending until accepted; NMI is taken at the end
// of the next step that is not an EI's.
inline void z80_cpu_set_int(Z80State* s, uint8_t data) {
  s->int_data = data;
  s->state_bits |= kZ80IntPending;
}
inline void z80_cpu_clear_int(Z80State* s) { s->state_bits &= uint8_t(~kZ80IntPending); }
inline void z80_cpu_nmi(Z80State* s) { s->state_bits |= kZ80NmiPending; }

// Flag order conversions (core order <-> standard F); the reversal is its own
// inverse.
uint8_t z80_cpu_flags_to_f(uint8_t flags);
uint8_t z80_cpu_f_to_flags(uint8_t f);

// Building blocks of the step, exposed for tests.
// Little-endian word: the byte at address + 1 is read first.
uint16_t z80_cpu_read_word(Z80State* s, uint16_t address);
// 8-bit sum with carry in; sets S Z Y H X V, N = 0 and C.
uint8_t z80_cpu_add8(Z80State* s, uint8_t a, uint8_t b, int carry);
// IN r,(C): returns the byte read and sets the flags (X and Y unchanged).
uint8_t z80_cpu_in_c(Z80State* s);
// One step of INI/IND (delta +1/-1) and OUTI/OUTD.
void z80_cpu_ini_step(Z80State* s, int delta);
void z80_cpu_outi_step(Z80State* s, int delta);
// Table executors: a fetched main-table opcode, the byte after CB, after ED,
// and the byte after DD (use_iy 0) or FD (use_iy 1). The caller has fetched
// `op` (and its prefix) and counted their refresh increments; the executor
// fetches the rest and adds the instruction's full T-state count (for the
// indexed table including the prefix's 4).
void z80_cpu_exec(Z80State* s, uint8_t op);
void z80_cpu_exec_cb(Z80State* s, uint8_t op);
void z80_cpu_exec_ed(Z80State* s, uint8_t op);
void z80_cpu_exec_index(Z80State* s, uint8_t op, int use_iy);

// The unknown-ED and bad-interrupt-mode messages are printed once per value;
// this forgets which were printed (tests).
void z80_cpu_reset_log_once();
