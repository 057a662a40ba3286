// Z80 core: interrupts, HALT, R, flag order, block-instruction timing, the
// undocumented indexed CB copies, the logged failures and the bus order,
// as a table of small programs run step by step on a RAM bus.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chips/z80_cpu.h"

namespace {

// Runs short Z80 programs on a flat 64 KiB RAM bus and compares registers, memory, port traffic
// and T-states with fixed expectations. A table case gets a fresh machine, has its code loaded at
// address 0, is then set up, stepped, and checked from the state copies and step lengths recorded
// along the way. The core reaches the bus through its `user` pointer, so bus and CPU record sit
// together in one object. The separate tests after the table cover power-on values, flag
// conversion, bus order, messages printed once, counter wrap and the HALT shortcut.
struct RamBus {
  uint8_t mem[65536];
  // The same byte answers any port read until a case changes it; the port number only goes into
  // `ins`.
  uint8_t port_value = 0xFF;
  std::vector<std::pair<uint8_t, uint8_t>> outs;  // port byte, value
  std::vector<uint8_t> ins;                       // port bytes read
  bool log_access = false;
  std::vector<std::string> log;                   // "r 0001", "w 7FFE"
};

// Logging appends the address in decimal, so a read of $9001 is recorded as "r 36865". Expected
// logs have to be written the same way.
uint8_t ram_read(void* user, uint16_t a) {
  RamBus* b = static_cast<RamBus*>(user);
  if (b->log_access) b->log.push_back("r " + std::to_string(a));
  return b->mem[a];
}
void ram_write(void* user, uint16_t a, uint8_t v) {
  RamBus* b = static_cast<RamBus*>(user);
  if (b->log_access) b->log.push_back("w " + std::to_string(a));
  b->mem[a] = v;
}
uint8_t ram_in(Z80State* s, uint8_t port) {
  RamBus* b = static_cast<RamBus*>(s->user);
  b->ins.push_back(port);
  return b->port_value;
}
void ram_out(Z80State* s, uint8_t port, uint8_t v) {
  static_cast<RamBus*>(s->user)->outs.push_back({port, v});
}

// `cpu.user` points at the `bus` member of the same object, so a copied Machine would still drive
// the RAM of its source. Build it where it is used and pass it by reference. Entry k of `step_t`
// and of `after` both belong to step k, counted from 0.
struct Machine {
  Z80State cpu;
  RamBus bus;
  std::vector<uint32_t> step_t;     // T-states of each step
  std::vector<Z80State> after;      // the record after each step

  Machine() {
    // Clear the whole record before init: init leaves the reserved bytes and the upper state bits
    // alone, and the bytewise comparisons further down need them to be defined.
    std::memset(&cpu, 0, sizeof cpu);
    // Zero is the NOP opcode, so a program that runs past its last byte goes on with harmless 4-T
    // steps.
    std::memset(bus.mem, 0, sizeof bus.mem);
    z80_cpu_init(&cpu);
    // The callbacks go in after init, because init sets all of them and `user` to null.
    cpu.read = ram_read;
    cpu.write = ram_write;
    cpu.port_in = ram_in;
    cpu.port_out = ram_out;
    cpu.user = &bus;
  }
  void load(uint16_t at, const std::vector<uint8_t>& bytes) {
    // The cast wraps the address, so bytes loaded past $FFFF continue at $0000 instead of leaving
    // the array.
    for (size_t k = 0; k < bytes.size(); ++k) bus.mem[uint16_t(at + k)] = bytes[k];
  }
  void step() {
    uint32_t before = cpu.cycles;
    z80_cpu_step(&cpu);
    // Unsigned subtraction keeps the length right across a counter wrap: from $FFFFFFFE to 2 is
    // still 4.
    step_t.push_back(cpu.cycles - before);
    after.push_back(cpu);
  }
};

// `b` is a mask such as kZ80Iff1, not a bit number.
bool bit(const Z80State& s, uint8_t b) { return (s.state_bits & b) != 0; }
// Low byte first, as the Z80 stores words; the second address wraps from $FFFF to $0000. With SP
// at $8000 a single push lands at $7FFE and $7FFF, which is why so many checks read the word at
// $7FFE.
uint16_t word_at(const Machine& m, uint16_t a) { return uint16_t(m.bus.mem[a] | m.bus.mem[uint16_t(a + 1)] << 8); }

// The callbacks are plain function pointers, so the lambdas in the table cannot capture anything.
// `setup` runs after `code` is loaded and may add or replace bytes. `before_step` gets the 0-based
// index of the step about to run, so what it triggers shows up in `after[k]`.
struct EdgeCase {
  const char* name;
  std::vector<uint8_t> code;  // at address 0
  void (*setup)(Machine&);
  int steps;
  void (*before_step)(Machine&, int k);  // may be null
  void (*check)(const Machine&);
};

// Registers compared by the "everything else unchanged" checks.
void expect_same_registers(const Z80State& a, const Z80State& b) {
  // PC, flags, R, WZ and the cycle count are left out, since the instruction under test may change
  // them; a caller checks those itself.
  EXPECT_EQ(a.a, b.a);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.e, b.e);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.ix, b.ix);
  EXPECT_EQ(a.iy, b.iy);
  EXPECT_EQ(a.sp, b.sp);
  EXPECT_EQ(a.i, b.i);
}

// `steps` must be larger than the highest index a check uses on `after` or `step_t`, because those
// vectors are indexed without a bounds check.
const EdgeCase kEdgeCases[] = {
    {"EI then NOP with INT pending: the NOP runs first",
     {0xFB, 0x00, 0x00},
     [](Machine& m) {
       m.cpu.im = 1;
       m.cpu.sp = 0x8000;
       z80_cpu_set_int(&m.cpu, 0xFF);
     },
     2, nullptr,
     [](const Machine& m) {
       const Z80State& s1 = m.after[0];
       EXPECT_EQ(s1.pc, 1);
       EXPECT_TRUE(bit(s1, kZ80Iff1) && bit(s1, kZ80Iff2));
       EXPECT_TRUE(bit(s1, kZ80IntPending));
       EXPECT_EQ(m.step_t[0], 4u);
       // A step runs its instruction first and accepts an interrupt at its end. So step 1 is the
       // NOP (4 T) plus the IM 1 acceptance (13 T), and the pushed address is 2, just behind the
       // NOP.
       const Z80State& s2 = m.after[1];
       EXPECT_EQ(s2.pc, 0x38);
       EXPECT_EQ(word_at(m, 0x7FFE), 0x0002);  // after the NOP
       EXPECT_FALSE(bit(s2, kZ80Iff1) || bit(s2, kZ80Iff2) || bit(s2, kZ80IntPending));
       EXPECT_EQ(m.step_t[1], 4u + 13u);
     }},
    {"EI then DI: no interrupt",
     {0xFB, 0xF3, 0x00, 0x00},
     [](Machine& m) {
       m.cpu.im = 1;
       z80_cpu_set_int(&m.cpu, 0xFF);
     },
     3, nullptr,
     [](const Machine& m) {
       // DI has cleared IFF1 before the delay of EI could let the request through, so the third
       // step is a plain NOP ending at 3, with the request still waiting.
       EXPECT_EQ(m.after[2].pc, 3);
       EXPECT_TRUE(bit(m.after[2], kZ80IntPending));
       EXPECT_FALSE(bit(m.after[2], kZ80Iff1));
     }},
    {"INT with IFF1 clear waits for the step after the next EI",
     {0x00, 0x00, 0xFB, 0x00, 0x00},
     [](Machine& m) {
       m.cpu.im = 1;
       m.cpu.sp = 0x8000;
       z80_cpu_set_int(&m.cpu, 0xFF);
     },
     4, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].pc, 1);
       EXPECT_EQ(m.after[1].pc, 2);
       EXPECT_EQ(m.after[2].pc, 3);
       EXPECT_EQ(m.after[3].pc, 0x38);
       // Two NOPs pass with the request held, EI is step 2, and the NOP at address 3 completes
       // before acceptance, hence return address 4.
       EXPECT_EQ(word_at(m, 0x7FFE), 0x0004);
     }},
    {"NMI during HALT, then RETN restores IFF1 from IFF2",
     {0x76, 0x00},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.state_bits |= kZ80Iff1 | kZ80Iff2;
       m.load(0x66, {0xED, 0x45});  // RETN
     },
     5, [](Machine& m, int k) { if (k == 2) z80_cpu_nmi(&m.cpu); },
     [](const Machine& m) {
       // Step 0 is the HALT, step 1 a halted NOP, step 2 another halted NOP followed by the NMI,
       // step 3 the RETN at $66, and step 4 the NOP behind the HALT.
       EXPECT_TRUE(bit(m.after[0], kZ80Halted));
       EXPECT_EQ(m.after[1].pc, 1);  // halted: NOPs without moving
       EXPECT_EQ(m.step_t[1], 4u);
       const Z80State& nmi = m.after[2];
       EXPECT_EQ(nmi.pc, 0x66);
       EXPECT_EQ(nmi.wz, 0x66);
       EXPECT_EQ(m.step_t[2], 4u + 11u);
       EXPECT_FALSE(bit(nmi, kZ80Halted) || bit(nmi, kZ80Iff1) || bit(nmi, kZ80NmiPending));
       // IFF2 has to survive the NMI: it holds the earlier interrupt enable that RETN copies back
       // into IFF1.
       EXPECT_TRUE(bit(nmi, kZ80Iff2));
       EXPECT_EQ(word_at(m, 0x7FFE), 0x0001);
       const Z80State& ret = m.after[3];
       EXPECT_EQ(ret.pc, 1);
       EXPECT_EQ(ret.sp, 0x8000);
       EXPECT_TRUE(bit(ret, kZ80Iff1));
       EXPECT_EQ(m.step_t[3], 14u);
       EXPECT_EQ(m.after[4].pc, 2);
     }},
    {"NMI wins over INT and leaves INT pending",
     {0x00},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.im = 1;
       m.cpu.state_bits |= kZ80Iff1 | kZ80Iff2;
       z80_cpu_set_int(&m.cpu, 0xFF);
       z80_cpu_nmi(&m.cpu);
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].pc, 0x66);
       EXPECT_TRUE(bit(m.after[0], kZ80IntPending));
       EXPECT_TRUE(bit(m.after[0], kZ80Iff2));
       EXPECT_FALSE(bit(m.after[0], kZ80Iff1));
     }},
    {"IM 2 vector: i $12, data $34 -> word at $1234",
     {0x00},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.im = 2;
       m.cpu.i = 0x12;
       m.cpu.state_bits |= kZ80Iff1 | kZ80Iff2;
       m.load(0x1234, {0x78, 0x56});
       z80_cpu_set_int(&m.cpu, 0x34);
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].pc, 0x5678);
       EXPECT_EQ(m.after[0].wz, 0x5678);
       EXPECT_EQ(m.step_t[0], 4u + 19u);
       EXPECT_EQ(word_at(m, 0x7FFE), 0x0001);
       EXPECT_EQ(m.after[0].r, 2);  // the NOP's fetch and the acceptance
     }},
    {"IM 0 with $FF on the bus runs RST 38h",
     {0x00},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.im = 0;
       m.cpu.state_bits |= kZ80Iff1 | kZ80Iff2;
       z80_cpu_set_int(&m.cpu, 0xFF);
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].pc, 0x38);
       EXPECT_EQ(m.step_t[0], 4u + 11u + 11u);
       EXPECT_EQ(word_at(m, 0x7FFE), 0x0001);
     }},
    {"IM 1 from HALT pushes the address after the HALT",
     {0x76, 0x00},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.im = 1;
       m.cpu.state_bits |= kZ80Iff1 | kZ80Iff2;
     },
     2, [](Machine& m, int k) { if (k == 1) z80_cpu_set_int(&m.cpu, 0xFF); },
     [](const Machine& m) {
       EXPECT_EQ(m.after[1].pc, 0x38);
       EXPECT_FALSE(bit(m.after[1], kZ80Halted));
       EXPECT_EQ(word_at(m, 0x7FFE), 0x0001);
       EXPECT_EQ(m.step_t[1], 4u + 13u);
       EXPECT_EQ(m.after[1].r, 3);  // HALT fetch, one halted NOP, acceptance
     }},
    {"LD A,R after power-on and one NOP loads 3",
     {0x00, 0xED, 0x5F},
     [](Machine&) {},
     2, nullptr,
     [](const Machine& m) {
       // A receives R after the instruction's own two opcode fetches: one for the NOP, one for ED
       // and one for 5F make 3.
       EXPECT_EQ(m.after[1].a, 3);
       EXPECT_EQ(m.after[1].r, 3);
       EXPECT_EQ(m.step_t[1], 9u);
     }},
    {"R keeps bit 7 and LD R,A writes all 8 bits",
     {0xED, 0x4F, 0x00, 0xDD, 0x21, 0x00, 0x00},
     [](Machine& m) { m.cpu.a = 0xFE; },
     3, nullptr,
     [](const Machine& m) {
       // The write comes after the two fetches of ED 4F have been counted, so it replaces them and
       // R is exactly A. The NOP then gives $FF, and the two fetches of DD 21 take the low seven
       // bits from $7F to $00 to $01, giving $81.
       EXPECT_EQ(m.after[0].r, 0xFE);
       EXPECT_EQ(m.after[1].r, 0xFF);
       EXPECT_EQ(m.after[2].r, 0x81);  // 7-bit wrap, bit 7 kept
     }},
    {"PUSH AF with A $12 and only carry pushes $1201",
     {0xF5},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.a = 0x12;
       m.cpu.flags = kZ80FlagC;
     },
     1, nullptr,
     [](const Machine& m) {
       // `flags` uses the core's own bit order, so PUSH must convert it: carry alone becomes $01
       // in the low byte, below A in the high byte.
       EXPECT_EQ(word_at(m, 0x7FFE), 0x1201);
       EXPECT_EQ(m.after[0].sp, 0x7FFE);
       EXPECT_EQ(m.step_t[0], 11u);
     }},
    {"POP AF of $00FF sets every flag",
     {0xF1},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.flags = 0;
       m.load(0x8000, {0xFF, 0x00});
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].a, 0);
       EXPECT_EQ(m.after[0].flags, 0xFF);
       EXPECT_EQ(m.after[0].sp, 0x8002);
     }},
    {"EX AF,AF' converts between the two flag orders",
     {0x08, 0x08},
     [](Machine& m) {
       m.cpu.a = 0x11;
       m.cpu.flags = kZ80FlagS | kZ80FlagC;  // F = $81
       m.cpu.a_alt = 0x22;
       m.cpu.f_alt = 0x40;  // Z in standard order
     },
     2, nullptr,
     [](const Machine& m) {
       // `f_alt` is kept in the standard F order while `flags` is not, so the exchange converts in
       // both directions. Two exchanges must bring back the starting values, which a one-way
       // conversion would fail.
       EXPECT_EQ(m.after[0].a, 0x22);
       EXPECT_EQ(m.after[0].flags, kZ80FlagZ);
       EXPECT_EQ(m.after[0].a_alt, 0x11);
       EXPECT_EQ(m.after[0].f_alt, 0x81);
       EXPECT_EQ(m.after[1].flags, kZ80FlagS | kZ80FlagC);
       EXPECT_EQ(m.after[1].f_alt, 0x40);
     }},
    {"LDIR with BC 3 takes 21 + 21 + 16 and ends after the instruction",
     {0xED, 0xB0, 0x00},
     [](Machine& m) {
       m.cpu.h = 0x90; m.cpu.l = 0x00;
       m.cpu.d = 0xA0; m.cpu.e = 0x00;
       m.cpu.b = 0; m.cpu.c = 3;
       m.load(0x9000, {1, 2, 3});
     },
     3, nullptr,
     [](const Machine& m) {
       // One step is one iteration. While BC is not zero the PC goes back to the ED byte and the
       // step costs 21 T; the last one costs 16 T and moves on to address 2. P/V tells whether BC
       // is still non-zero: set at BC = 1, clear at 0.
       EXPECT_EQ(m.step_t, (std::vector<uint32_t>{21, 21, 16}));
       EXPECT_EQ(m.after[0].pc, 0);
       EXPECT_EQ(m.after[2].pc, 2);
       EXPECT_EQ(m.bus.mem[0xA000], 1);
       EXPECT_EQ(m.bus.mem[0xA002], 3);
       EXPECT_EQ(m.after[2].b << 8 | m.after[2].c, 0);
       EXPECT_FALSE(m.after[2].flags & kZ80FlagPV);
       EXPECT_TRUE(m.after[1].flags & kZ80FlagPV);
     }},
    {"OTDR with B 2 takes 21 + 16, last byte first",
     {0xED, 0xBB},
     [](Machine& m) {
       m.cpu.h = 0x90; m.cpu.l = 0x01;
       m.cpu.b = 2; m.cpu.c = 0x7F;
       m.load(0x9000, {0x11, 0x22});
     },
     2, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.step_t, (std::vector<uint32_t>{21, 16}));
       // HL starts at $9001 and counts down, so $22 leaves before $11 and HL ends one below the
       // buffer, at $8FFF.
       EXPECT_EQ(m.bus.outs, (std::vector<std::pair<uint8_t, uint8_t>>{{0x7F, 0x22}, {0x7F, 0x11}}));
       EXPECT_EQ(m.after[1].pc, 2);
       EXPECT_EQ(m.after[1].h << 8 | m.after[1].l, 0x8FFF);
       EXPECT_TRUE(m.after[1].flags & kZ80FlagZ);
       EXPECT_TRUE(m.after[1].flags & kZ80FlagN);
       EXPECT_FALSE(m.after[0].flags & kZ80FlagZ);
     }},
    {"INIR stops when B reaches 0 and changes only Z and N",
     {0xED, 0xB2},
     [](Machine& m) {
       m.cpu.h = 0x90; m.cpu.l = 0x00;
       m.cpu.b = 1; m.cpu.c = 0x40;
       m.cpu.flags = kZ80FlagC | kZ80FlagS;
       m.bus.port_value = 0x5A;
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.step_t[0], 16u);
       EXPECT_EQ(m.after[0].pc, 2);
       EXPECT_EQ(m.bus.mem[0x9000], 0x5A);
       EXPECT_EQ(m.bus.ins, std::vector<uint8_t>{0x40});
       // C and S were set beforehand and must come through; Z reflects B reaching 0.
       EXPECT_EQ(m.after[0].flags, kZ80FlagC | kZ80FlagS | kZ80FlagZ | kZ80FlagN);
     }},
    {"CPIR stops on a match with BC left",
     {0xED, 0xB1},
     [](Machine& m) {
       m.cpu.a = 0x33;
       m.cpu.h = 0x90; m.cpu.l = 0x00;
       m.cpu.b = 0; m.cpu.c = 5;
       m.load(0x9000, {0x11, 0x33});
     },
     2, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.step_t, (std::vector<uint32_t>{21, 16}));
       EXPECT_EQ(m.after[1].pc, 2);
       // $11 misses and $33 matches, so two bytes are consumed: HL ends one past the match at
       // $9002 and BC drops from 5 to 3. Z marks the match, P/V that BC is not used up.
       EXPECT_EQ(m.after[1].h << 8 | m.after[1].l, 0x9002);
       EXPECT_EQ(m.after[1].c, 3);
       EXPECT_TRUE(m.after[1].flags & kZ80FlagZ);
       EXPECT_TRUE(m.after[1].flags & kZ80FlagPV);
     }},
    {"DJNZ falls through when B reaches 0",
     {0x10, 0xFE},
     [](Machine& m) { m.cpu.b = 2; },
     2, nullptr,
     [](const Machine& m) {
       // Displacement $FE is -2, so the taken jump goes from 2 back to the DJNZ itself at 0. B
       // goes 2 to 1 (taken, 13 T), then 1 to 0 (not taken, 8 T).
       EXPECT_EQ(m.step_t, (std::vector<uint32_t>{13, 8}));
       EXPECT_EQ(m.after[0].pc, 0);
       EXPECT_EQ(m.after[1].pc, 2);
     }},
    {"DD CB 05 16: RL (IX+5) changes only the byte and F",
     {0xDD, 0xCB, 0x05, 0x16},
     [](Machine& m) {
       m.cpu.ix = 0x1000;
       m.cpu.a = 1; m.cpu.b = 2; m.cpu.c = 3; m.cpu.d = 4; m.cpu.e = 5; m.cpu.h = 6; m.cpu.l = 7;
       m.cpu.sp = 0x4000;
       m.cpu.flags = 0;
       m.load(0x1005, {0x81});
     },
     1, nullptr,
     [](const Machine& m) {
       // $81 rotated left with carry clear gives $02, and the old bit 7 goes to carry.
       EXPECT_EQ(m.bus.mem[0x1005], 0x02);
       EXPECT_TRUE(m.after[0].flags & kZ80FlagC);
       EXPECT_EQ(m.after[0].pc, 4);
       EXPECT_EQ(m.step_t[0], 23u);
       // Only DD and CB count in R; the displacement and the final opcode byte do not, although
       // the instruction is four bytes long.
       EXPECT_EQ(m.after[0].r, 2);
       // Start from the result so that fields outside this check agree, then put back the values
       // from the setup for the registers that must not have moved.
       Z80State want = m.after[0];
       want.a = 1; want.b = 2; want.c = 3; want.d = 4; want.e = 5; want.h = 6; want.l = 7;
       want.ix = 0x1000; want.sp = 0x4000; want.iy = 0; want.i = 0;
       expect_same_registers(m.after[0], want);
     }},
    {"DD CB 05 10: RL (IX+5) also copies the result into B",
     {0xDD, 0xCB, 0x05, 0x10},
     [](Machine& m) {
       m.cpu.ix = 0x1000;
       m.cpu.b = 0x77; m.cpu.c = 3;
       m.cpu.flags = kZ80FlagC;
       m.load(0x1005, {0x40});
     },
     1, nullptr,
     [](const Machine& m) {
       // $40 shifted left is $80, and the carry set beforehand enters bit 0, giving $81. The low
       // three bits of opcode $10 select B for the extra copy; in $16 they are 6, the plain memory
       // form.
       EXPECT_EQ(m.bus.mem[0x1005], 0x81);
       EXPECT_EQ(m.after[0].b, 0x81);
       EXPECT_EQ(m.after[0].c, 3);
       EXPECT_FALSE(m.after[0].flags & kZ80FlagC);
       EXPECT_EQ(m.step_t[0], 23u);
     }},
    {"FD CB d BIT takes 20 and X/Y from the address high byte",
     {0xFD, 0xCB, 0xFE, 0x46},
     [](Machine& m) {
       m.cpu.iy = 0x2802;  // address $2800: bits 5 and 3 set in $28
       m.load(0x2800, {0x00});
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.step_t[0], 20u);
       uint8_t f = m.after[0].flags;
       EXPECT_TRUE(f & kZ80FlagZ);
       // The tested byte is $00, so set X and Y bits can only come from the address.
       EXPECT_TRUE(f & kZ80FlagX);
       EXPECT_TRUE(f & kZ80FlagY);
     }},
    {"DD before an opcode without HL: a 4-T prefix, R counts two",
     {0xDD, 0x04, 0xDD, 0xEB},
     [](Machine& m) {
       m.cpu.b = 9;
       m.cpu.d = 0x12; m.cpu.e = 0x34;
       m.cpu.h = 0x56; m.cpu.l = 0x78;
       m.cpu.ix = 0xAAAA;
     },
     2, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].b, 10);
       EXPECT_EQ(m.step_t[0], 8u);
       EXPECT_EQ(m.after[0].r, 2);
       EXPECT_EQ(m.after[1].d << 8 | m.after[1].e, 0x5678);  // EX DE,HL never uses IX
       EXPECT_EQ(m.after[1].ix, 0xAAAA);
     }},
    {"IXH/IXL as 8-bit operands; (IX+d) forms keep the real H and L",
     {0xDD, 0x26, 0x12, 0xDD, 0x2E, 0x34, 0xDD, 0x66, 0x01, 0xDD, 0x84},
     [](Machine& m) {
       m.cpu.a = 0x01;
       m.load(0x1235, {0x9C});
     },
     4, nullptr,
     [](const Machine& m) {
       // The two immediate loads build IX as $12 and $34. The third instruction then reads $1235,
       // and the last adds $12 to 1.
       EXPECT_EQ(m.after[1].ix, 0x1234);
       EXPECT_EQ(m.step_t[1], 11u);
       EXPECT_EQ(m.after[2].h, 0x9C);  // LD H,(IX+1)
       EXPECT_EQ(m.after[2].ix, 0x1234);
       EXPECT_EQ(m.step_t[2], 19u);
       EXPECT_EQ(m.after[3].a, 0x13);  // ADD A,IXH
       EXPECT_EQ(m.step_t[3], 8u);
     }},
    {"A run of prefixes ends each step on the next prefix",
     {0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12},
     [](Machine&) {},
     3, nullptr,
     [](const Machine& m) {
       // A prefix followed by another prefix is a 4-T step of its own with no further effect. Only
       // the last DD applies to LD nn, so IX is loaded and IY stays 0; R counts DD, FD, DD and 21.
       EXPECT_EQ(m.after[0].pc, 1);
       EXPECT_EQ(m.after[1].pc, 2);
       EXPECT_EQ(m.after[2].pc, 6);
       EXPECT_EQ(m.after[2].ix, 0x1234);
       EXPECT_EQ(m.after[2].iy, 0);
       EXPECT_EQ(m.step_t, (std::vector<uint32_t>{4, 4, 14}));
       EXPECT_EQ(m.after[2].r, 4);
     }},
    {"SLL shifts a 1 into bit 0",
     {0xCB, 0x30},
     [](Machine& m) { m.cpu.b = 0x80; },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].b, 0x01);
       EXPECT_TRUE(m.after[0].flags & kZ80FlagC);
     }},
    {"ED mirrors: NEG at ED 4C, IM 2 at ED 7E, OUT (C),0 at ED 71",
     {0xED, 0x4C, 0xED, 0x7E, 0xED, 0x71, 0xED, 0x70},
     [](Machine& m) {
       m.cpu.a = 1;
       m.cpu.c = 0x22;
       m.cpu.b = 0x33;
       m.bus.port_value = 0x00;
     },
     4, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].a, 0xFF);
       EXPECT_EQ(m.after[1].im, 2);
       EXPECT_EQ(m.bus.outs, (std::vector<std::pair<uint8_t, uint8_t>>{{0x22, 0x00}}));
       EXPECT_EQ(m.step_t[2], 12u);
       EXPECT_EQ(m.after[3].b, 0x33);  // IN (C) stores nothing
       EXPECT_TRUE(m.after[3].flags & kZ80FlagZ);
     }},
    {"LD A,I copies IFF2 into P/V",
     {0xED, 0x57},
     [](Machine& m) {
       m.cpu.i = 0x80;
       m.cpu.state_bits |= kZ80Iff2;
       m.cpu.flags = kZ80FlagC | kZ80FlagH | kZ80FlagN;
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].a, 0x80);
       // S comes from $80 and P/V from IFF2; H and N are cleared and carry is kept.
       EXPECT_EQ(m.after[0].flags, kZ80FlagS | kZ80FlagPV | kZ80FlagC);
     }},
    {"RETI keeps IFF1",
     {0xED, 0x4D},
     [](Machine& m) {
       m.cpu.sp = 0x8000;
       m.cpu.state_bits |= kZ80Iff2;
       m.load(0x8000, {0x34, 0x12});
     },
     1, nullptr,
     [](const Machine& m) {
       EXPECT_EQ(m.after[0].pc, 0x1234);
       // The setup sets IFF2 with IFF1 clear, so a copy from IFF2, as RETN makes, would be visible
       // here.
       EXPECT_FALSE(bit(m.after[0], kZ80Iff1));
       EXPECT_EQ(m.step_t[0], 14u);
     }},
    {"DAA after adding BCD 15 + 27",
     {0x3E, 0x15, 0xC6, 0x27, 0x27, 0xD6, 0x43, 0x27},
     [](Machine&) {},
     5, nullptr,
     [](const Machine& m) {
       // $15 + $27 is $3C; the low digit is above 9, so adding 6 gives $42. Later $42 - $43 is $FF
       // with borrows from both digits, and subtracting $66 gives $99.
       EXPECT_EQ(m.after[2].a, 0x42);
       EXPECT_TRUE(m.after[2].flags & kZ80FlagPV);  // $42 has even parity
       EXPECT_EQ(m.after[4].a, 0x99);                // 42 - 43 = -1 -> 99, borrow
       EXPECT_TRUE(m.after[4].flags & kZ80FlagC);
     }},
    {"BIT n,(HL) takes X and Y from WZ",
     {0x3A, 0x00, 0x28, 0xCB, 0x46},  // LD A,($2800) leaves WZ $2801
     [](Machine& m) {
       m.cpu.h = 0x90;
       m.cpu.l = 0x00;
     },
     2, nullptr,
     [](const Machine& m) {
       // WZ has high byte $28, with bits 5 and 3 set, while H is $90 and the tested byte is 0,
       // both with those bits clear. Only WZ can therefore set X and Y.
       EXPECT_EQ(m.after[0].wz, 0x2801);
       EXPECT_EQ(m.step_t[1], 12u);
       uint8_t f = m.after[1].flags;
       EXPECT_TRUE((f & kZ80FlagX) && (f & kZ80FlagY));
     }},
};

TEST(Z80Edge, Table) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    // A new machine per case keeps registers, RAM and logs of one case out of the next.
    Machine m;
    m.load(0, c.code);
    c.setup(m);
    for (int k = 0; k < c.steps; ++k) {
      if (c.before_step) c.before_step(m, k);
      m.step();
    }
    c.check(m);
  }
}

TEST(Z80Cpu, InitPowerOnValues) {
  Z80State s;
  // A non-zero fill makes a field that init skips show up as $5C instead of passing as zero.
  std::memset(&s, 0x5C, sizeof s);
  // With all bits set, the expected $E0 shows that init clears the low five and keeps the upper
  // three.
  s.state_bits = 0xFF;
  z80_cpu_init(&s);
  EXPECT_EQ(s.read, nullptr);
  EXPECT_EQ(s.write, nullptr);
  EXPECT_EQ(s.port_in, nullptr);
  EXPECT_EQ(s.port_out, nullptr);
  EXPECT_EQ(s.user, nullptr);
  EXPECT_EQ(s.cycles, 0u);
  EXPECT_EQ(s.pc, 0);
  EXPECT_EQ(s.sp, 0xFFFF);
  EXPECT_EQ(s.ix, 0);
  EXPECT_EQ(s.iy, 0);
  EXPECT_EQ(s.wz, 0);
  EXPECT_EQ(s.a, 0xFF);
  EXPECT_EQ(s.flags, 0xFF);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&s);
  // These raw offsets follow the layout of Z80State; adding or moving a field ahead of them means
  // adjusting the range.
  for (int off = 55; off <= 70; ++off) EXPECT_EQ(raw[off], 0) << "offset " << off;  // B..L, alternates, F', i, r
  EXPECT_EQ(s.ei_delay, 0);
  EXPECT_EQ(s.im, 0);
  EXPECT_EQ(s.int_data, 0);
  EXPECT_EQ(s.state_bits, 0xE0);  // reserved bits kept
  for (uint8_t r : s.reserved) EXPECT_EQ(r, 0x5C);
}

TEST(Z80Cpu, FlagOrderIsTheReverseOfF) {
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagS), 0x80);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagZ), 0x40);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagY), 0x20);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagH), 0x10);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagX), 0x08);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagPV), 0x04);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagN), 0x02);
  EXPECT_EQ(z80_cpu_flags_to_f(kZ80FlagC), 0x01);
  // The round trip over 256 values shows that the conversion loses nothing and that no two flag
  // bytes share an F.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(z80_cpu_f_to_flags(z80_cpu_flags_to_f(uint8_t(v))), v);
}

TEST(Z80Cpu, Add8SetsEveryFlag) {
  struct Case {
    uint8_t a, b;
    int carry;
    uint8_t sum;
    uint8_t f;  // standard order
  };
  const Case cases[] = {
      {0x00, 0x00, 0, 0x00, 0x40},  // Z
      {0x7F, 0x01, 0, 0x80, 0x94},  // S H V
      {0xFF, 0x01, 0, 0x00, 0x51},  // Z H C
      {0x80, 0x80, 0, 0x00, 0x45},  // Z V C
      {0x0F, 0x19, 1, 0x29, 0x38},  // Y H X
  };
  for (const Case& c : cases) {
    Z80State s{};
    // Starting with the flags set proves that the addition also clears those that do not apply. In
    // the last case $0F + $19 + 1 is $29: the low digits carry (H), and bits 5 and 3 of the sum
    // give Y and X, together $38.
    s.flags = 0xFF;
    EXPECT_EQ(z80_cpu_add8(&s, c.a, c.b, c.carry), c.sum);
    EXPECT_EQ(z80_cpu_flags_to_f(s.flags), c.f) << int(c.a) << "+" << int(c.b);
  }
}

TEST(Z80Cpu, WordAccessOrder) {
  // 16-bit reads ask for the high byte first; writes store the low byte first.
  Machine m;
  m.load(0, {0x2A, 0x00, 0x90, 0xE5});  // LD HL,($9000) / PUSH HL
  m.load(0x9000, {0xCD, 0xAB});
  m.cpu.sp = 0x8000;
  m.bus.log_access = true;
  m.step();
  m.step();
  EXPECT_EQ(m.after[0].h << 8 | m.after[0].l, 0xABCD);
  // Opcode at 0, operand bytes at 2 then 1, data at $9001 then $9000, the PUSH opcode at 3, then
  // the stack writes at $7FFE and $7FFF.
  EXPECT_EQ(m.bus.log, (std::vector<std::string>{"r 0", "r 2", "r 1", "r 36865", "r 36864", "r 3",
                                                  "w 32766", "w 32767"}));
  EXPECT_EQ(z80_cpu_read_word(&m.cpu, 0x9000), 0xABCD);
}

// The unknown-ED message is printed once per opcode value, and the opcode
// stays an 8-T no-op.
TEST(Z80Cpu, UnknownEdOpcodeWarnsOncePerValue) {
  // The memory of printed messages belongs to no machine, so a test that ran earlier in the
  // process could otherwise have used up a message expected here.
  z80_cpu_reset_log_once();
  Machine m;
  m.load(0, {0xED, 0x4E, 0xED, 0x4E, 0xED, 0x00, 0xED, 0xFF});
  m.cpu.im = 2;
  testing::internal::CaptureStderr();
  for (int k = 0; k < 4; ++k) m.step();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "unknown ED opcode: 4E\nunknown ED opcode: 00\nunknown ED opcode: FF\n");
  EXPECT_EQ(m.after[3].im, 2);
  EXPECT_EQ(m.after[3].pc, 8);
  EXPECT_EQ(m.step_t, (std::vector<uint32_t>{8, 8, 8, 8}));
  EXPECT_EQ(m.after[3].r, 8);
}

TEST(Z80Cpu, EveryUnlistedEdOpcodeIsAnEightStateNoOp) {
  // Lists the ED opcodes the core executes; an opcode added to or removed from the core has to
  // change here too, along with the count at the end.
  auto implemented = [](int op) {
    if (op >= 0x40 && op <= 0x7F) return op != 0x4E && op != 0x6E && op != 0x77 && op != 0x7F;
    return (op >= 0xA0 && op <= 0xA3) || (op >= 0xA8 && op <= 0xAB) || (op >= 0xB0 && op <= 0xB3) ||
           (op >= 0xB8 && op <= 0xBB);
  };
  // The no-ops print their message to stderr; capturing it keeps the test output short, and the
  // text is dropped.
  testing::internal::CaptureStderr();
  int unknown = 0;
  for (int op = 0; op < 256; ++op) {
    if (implemented(op)) continue;
    ++unknown;
    Machine m;
    m.load(0, {0xED, uint8_t(op)});
    Z80State before = m.cpu;
    m.step();
    EXPECT_EQ(m.step_t[0], 8u) << op;
    EXPECT_EQ(m.cpu.pc, 2) << op;
    // Comparing the entire record catches a side effect in any field. Only PC, R (two fetches) and
    // the cycle count may differ.
    Z80State want = before;
    want.pc = 2;
    want.r = 2;
    want.cycles = 8;
    EXPECT_EQ(std::memcmp(&m.cpu, &want, sizeof want), 0) << op;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(unknown, 256 - 60 - 16);  // $40-$7F less 4 holes, and 16 block instructions
}

TEST(Z80Cpu, UnsupportedInterruptModeIsConsumedAndReportedOnce) {
  z80_cpu_reset_log_once();
  Machine m;
  m.load(0, {0x00, 0x00});
  m.cpu.im = 3;  // only a loaded state can hold this
  m.cpu.state_bits |= kZ80Iff1 | kZ80Iff2;
  testing::internal::CaptureStderr();
  z80_cpu_set_int(&m.cpu, 0xFF);
  m.step();
  // Accepting the first request cleared IFF1, so it must be set again or the second request would
  // stay pending and prove nothing about the single message.
  m.cpu.state_bits |= kZ80Iff1;
  z80_cpu_set_int(&m.cpu, 0xFF);
  m.step();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unsupported interrupt mode 3\n");
  // The request is dropped without a jump or a change of PC, so only the two NOPs move it.
  EXPECT_EQ(m.cpu.pc, 2);
  EXPECT_FALSE(bit(m.cpu, kZ80IntPending));
  EXPECT_FALSE(bit(m.cpu, kZ80Iff1));
}

TEST(Z80Cpu, MemoryFullOfPrefixesNeverHoldsTheStep) {
  Machine m;
  std::memset(m.bus.mem, 0xFD, sizeof m.bus.mem);
  for (int k = 0; k < 70000; ++k) m.step();  // wraps pc past $FFFF
  // ASSERT stops at the first wrong length; EXPECT could print up to 70000 failures.
  for (uint32_t t : m.step_t) ASSERT_EQ(t, 4u);
  // 70000 one-byte steps wrap the 16-bit PC once: 70000 - 65536 = 4464.
  EXPECT_EQ(m.cpu.pc, uint16_t(70000));
}

TEST(Z80Cpu, CyclesWrapAt32Bits) {
  Machine m;
  m.cpu.cycles = 0xFFFFFFFE;
  m.step();  // NOP
  EXPECT_EQ(m.cpu.cycles, 2u);
}

// A halted Z80 run n NOPs at once ends exactly where n steps end; with an
// interrupt pending, or not halted, nothing runs.
TEST(Z80Cpu, IdleRunsTheHaltNopsOfNSteps) {
  Machine a, b;
  for (Machine* m : {&a, &b}) {
    // The JR displacement $FD is -3, counted from address 4, so it lands on the HALT at 1. EI
    // comes first so that interrupts are enabled when the request is made at the end.
    m->load(0, {0xFB, 0x76, 0x18, 0xFD});  // EI; HALT; JR to the HALT
    // Starting near the top of the seven counting bits with bit 7 set makes R wrap during the run,
    // which the shortcut has to reproduce.
    m->cpu.r = 0xFE;
    m->step();
    EXPECT_EQ(z80_cpu_idle(&m->cpu, 5), 0) << "not halted yet";
    m->step();
  }
  for (int i = 0; i < 300; ++i) a.step();
  ASSERT_EQ(z80_cpu_idle(&b.cpu, 300), 1);
  // The two machines have their own buses, so their `user` pointers differ and would fail a
  // comparison of the full record.
  constexpr size_t kFrom = offsetof(Z80State, cycles);  // past the callbacks and the bus pointer
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a.cpu);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b.cpu);
  EXPECT_EQ(std::memcmp(pa + kFrom, pb + kFrom, sizeof a.cpu - kFrom), 0);
  // EI and HALT add 2 and the idle NOPs 300: $FE + 302 is 556, whose low seven bits are $2C, and
  // the kept bit 7 makes $AC.
  EXPECT_EQ(b.cpu.r, uint8_t(0x80 | ((0xFE + 2 + 300) & 0x7F)));
  z80_cpu_set_int(&b.cpu, 0xFF);
  const uint32_t cycles = b.cpu.cycles;
  EXPECT_EQ(z80_cpu_idle(&b.cpu, 10), 0) << "an interrupt is pending";
  // A refused call must leave the counter alone, since the caller still has to run those steps one
  // by one.
  EXPECT_EQ(b.cpu.cycles, cycles);
}

}  // namespace
