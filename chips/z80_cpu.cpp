// Zilog Z80 core.
//
// One call of z80_cpu_step runs one whole instruction (prefixes included)
// and then looks at the interrupt lines. Timing is per instruction, with the
// T-state counts of the Zilog user manual; memory and port accesses go
// through the record's callbacks in the order the hardware issues them
// (a 16-bit read asks for the high byte first, a 16-bit write stores the low
// byte first).
//
// Quirks modelled because programs can observe them:
//  - the undocumented X and Y flags (F bits 3 and 5) of most instructions,
//    including the WZ ("MEMPTR") leak through BIT n,(HL);
//  - IXH/IXL/IYH/IYL as 8-bit operands, SLL, the DD CB register copies, the
//    ED mirrors of NEG/RETN/IM and IN (C) / OUT (C),0;
//  - R counts opcode fetches (M1 cycles) in its low 7 bits.
//
// Flags live in `flags` in the core's own (reversed) bit order; the standard
// F byte appears only at PUSH/POP AF and EX AF,AF'.
#include "chips/z80_cpu.h"

#include <bit>
#include <cstdio>

static_assert(std::endian::native == std::endian::little,
              "register byte offsets assume a little-endian host");

namespace {

constexpr uint8_t S = kZ80FlagS;
constexpr uint8_t Z = kZ80FlagZ;
constexpr uint8_t Y = kZ80FlagY;
constexpr uint8_t H = kZ80FlagH;
constexpr uint8_t X = kZ80FlagX;
constexpr uint8_t PV = kZ80FlagPV;
constexpr uint8_t N = kZ80FlagN;
constexpr uint8_t C = kZ80FlagC;
constexpr uint8_t XY = X | Y;

struct FlagTables {
  uint8_t sz[256];   // S, Z and the X/Y copies of a result byte
  uint8_t szp[256];  // the same plus P/V as even parity
  uint8_t rev[256];  // bit reversal: core order <-> standard F
};

constexpr FlagTables make_tables() {
  FlagTables t{};
  for (int v = 0; v < 256; ++v) {
    uint8_t f = 0;
    if (v & 0x80) f |= S;
    if (v == 0) f |= Z;
    if (v & 0x20) f |= Y;
    if (v & 0x08) f |= X;
    t.sz[v] = f;
    int ones = 0;
    for (int b = 0; b < 8; ++b) ones += (v >> b) & 1;
    t.szp[v] = uint8_t(f | ((ones & 1) ? 0 : PV));
    uint8_t r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= uint8_t(1 << (7 - b));
    t.rev[v] = r;
  }
  return t;
}

constexpr FlagTables kT = make_tables();

// Byte offsets of the 8-bit registers in Z80State by the opcode's 3-bit
// register field (6 = memory, never looked up), for HL, IX and IY mode.
constexpr uint8_t kRegOff[3][8] = {
    {55, 56, 57, 58, 59, 60, 0, 54},
    {55, 56, 57, 58, 49, 48, 0, 54},  // H/L -> IXH (49), IXL (48)
    {55, 56, 57, 58, 51, 50, 0, 54},  // H/L -> IYH (51), IYL (50)
};

template <int M>
inline uint8_t& reg8(Z80State* s, int idx) {
  return reinterpret_cast<uint8_t*>(s)[kRegOff[M][idx]];
}

inline uint16_t bc(const Z80State* s) { return uint16_t(s->b << 8 | s->c); }
inline uint16_t de(const Z80State* s) { return uint16_t(s->d << 8 | s->e); }
inline uint16_t hl(const Z80State* s) { return uint16_t(s->h << 8 | s->l); }
inline void set_bc(Z80State* s, uint16_t v) { s->b = uint8_t(v >> 8); s->c = uint8_t(v); }
inline void set_de(Z80State* s, uint16_t v) { s->d = uint8_t(v >> 8); s->e = uint8_t(v); }
inline void set_hl(Z80State* s, uint16_t v) { s->h = uint8_t(v >> 8); s->l = uint8_t(v); }

// HL, or the index register that replaces it in DD (M 1) / FD (M 2) mode.
template <int M>
inline uint16_t xhl(const Z80State* s) {
  if constexpr (M == 0) return hl(s);
  else if constexpr (M == 1) return s->ix;
  else return s->iy;
}
template <int M>
inline void set_xhl(Z80State* s, uint16_t v) {
  if constexpr (M == 0) set_hl(s, v);
  else if constexpr (M == 1) s->ix = v;
  else s->iy = v;
}

// Register pair by the opcode's 2-bit field: BC, DE, HL (or index), SP.
template <int M>
inline uint16_t rp(const Z80State* s, int p) {
  switch (p) {
    case 0: return bc(s);
    case 1: return de(s);
    case 2: return xhl<M>(s);
    default: return s->sp;
  }
}
template <int M>
inline void set_rp(Z80State* s, int p, uint16_t v) {
  switch (p) {
    case 0: set_bc(s, v); break;
    case 1: set_de(s, v); break;
    case 2: set_xhl<M>(s, v); break;
    default: s->sp = v; break;
  }
}

inline uint8_t rd(Z80State* s, uint16_t a) { return s->read(s->user, a); }
inline void wr(Z80State* s, uint16_t a, uint8_t v) { s->write(s->user, a, v); }
inline uint8_t fetch(Z80State* s) { return rd(s, s->pc++); }
inline void inc_r(Z80State* s) { s->r = uint8_t((s->r & 0x80) | ((s->r + 1) & 0x7F)); }
inline uint8_t fetch_m1(Z80State* s) {
  inc_r(s);
  return fetch(s);
}
inline uint16_t rd16(Z80State* s, uint16_t a) {
  uint8_t hi = rd(s, uint16_t(a + 1));
  uint8_t lo = rd(s, a);
  return uint16_t(hi << 8 | lo);
}
inline void wr16(Z80State* s, uint16_t a, uint16_t v) {
  wr(s, a, uint8_t(v));
  wr(s, uint16_t(a + 1), uint8_t(v >> 8));
}
inline uint16_t fetch16(Z80State* s) {
  uint16_t v = rd16(s, s->pc);
  s->pc = uint16_t(s->pc + 2);
  return v;
}
inline void push(Z80State* s, uint16_t v) {
  s->sp = uint16_t(s->sp - 2);
  wr16(s, s->sp, v);
}
inline uint16_t pop(Z80State* s) {
  uint16_t v = rd16(s, s->sp);
  s->sp = uint16_t(s->sp + 2);
  return v;
}

// Address of a memory operand: (HL), or (IX+d)/(IY+d) with the displacement
// fetched here; the indexed form costs 8 T-states more (displacement fetch
// and the address addition).
template <int M>
inline uint16_t mem_addr(Z80State* s) {
  if constexpr (M == 0) {
    return hl(s);
  } else {
    int8_t d = int8_t(fetch(s));
    uint16_t a = uint16_t(xhl<M>(s) + d);
    s->wz = a;
    s->cycles += 8;
    return a;
  }
}

// Condition codes NZ Z NC C PO PE P M.
inline bool cond(const Z80State* s, int cc) {
  static constexpr uint8_t kMask[4] = {Z, C, PV, S};
  bool set = (s->flags & kMask[cc >> 1]) != 0;
  return set == bool(cc & 1);
}

inline uint8_t add8(Z80State* s, uint8_t a, uint8_t b, int carry) {
  unsigned r = unsigned(a) + b + unsigned(carry);
  uint8_t res = uint8_t(r);
  s->flags = uint8_t(kT.sz[res] | (((a ^ b ^ res) & 0x10) >> 1) |
                     (((a ^ res) & (b ^ res) & 0x80) >> 2) | ((r & 0x100) >> 1));
  return res;
}

inline uint8_t sub8(Z80State* s, uint8_t a, uint8_t b, int carry) {
  unsigned r = unsigned(a) - b - unsigned(carry);
  uint8_t res = uint8_t(r);
  s->flags = uint8_t(kT.sz[res] | N | (((a ^ b ^ res) & 0x10) >> 1) |
                     (((a ^ b) & (a ^ res) & 0x80) >> 2) | ((r & 0x100) >> 1));
  return res;
}

inline void alu(Z80State* s, int op, uint8_t v) {
  switch (op) {
    case 0: s->a = add8(s, s->a, v, 0); break;
    case 1: s->a = add8(s, s->a, v, (s->flags & C) ? 1 : 0); break;
    case 2: s->a = sub8(s, s->a, v, 0); break;
    case 3: s->a = sub8(s, s->a, v, (s->flags & C) ? 1 : 0); break;
    case 4: s->a &= v; s->flags = uint8_t(kT.szp[s->a] | H); break;
    case 5: s->a ^= v; s->flags = kT.szp[s->a]; break;
    case 6: s->a |= v; s->flags = kT.szp[s->a]; break;
    default:  // CP: X and Y come from the operand, not the difference
      sub8(s, s->a, v, 0);
      s->flags = uint8_t((s->flags & ~XY) | (kT.sz[v] & XY));
      break;
  }
}

inline uint8_t inc8(Z80State* s, uint8_t v) {
  uint8_t r = uint8_t(v + 1);
  s->flags = uint8_t((s->flags & C) | kT.sz[r] | ((r & 0x0F) == 0 ? H : 0) | (v == 0x7F ? PV : 0));
  return r;
}

inline uint8_t dec8(Z80State* s, uint8_t v) {
  uint8_t r = uint8_t(v - 1);
  s->flags = uint8_t((s->flags & C) | N | kT.sz[r] | ((v & 0x0F) == 0 ? H : 0) | (v == 0x80 ? PV : 0));
  return r;
}

// ADD HL,rr (and IX/IY): S, Z and P/V kept; X and Y from the high byte.
inline uint16_t add16(Z80State* s, uint16_t a, uint16_t b) {
  uint32_t r = uint32_t(a) + b;
  s->wz = uint16_t(a + 1);
  s->flags = uint8_t((s->flags & (S | Z | PV)) | (((a ^ b ^ r) >> 9) & H) | ((r >> 9) & C) |
                     (kT.sz[(r >> 8) & 0xFF] & XY));
  return uint16_t(r);
}

inline uint16_t adc16(Z80State* s, uint16_t a, uint16_t b) {
  uint32_t r = uint32_t(a) + b + ((s->flags & C) ? 1 : 0);
  uint16_t res = uint16_t(r);
  s->wz = uint16_t(a + 1);
  s->flags = uint8_t((kT.sz[res >> 8] & (S | XY)) | (res == 0 ? Z : 0) | (((a ^ b ^ r) >> 9) & H) |
                     (((a ^ r) & (b ^ r) & 0x8000) >> 10) | ((r >> 9) & C));
  return res;
}

inline uint16_t sbc16(Z80State* s, uint16_t a, uint16_t b) {
  uint32_t r = uint32_t(a) - b - ((s->flags & C) ? 1 : 0);
  uint16_t res = uint16_t(r);
  s->wz = uint16_t(a + 1);
  s->flags = uint8_t((kT.sz[res >> 8] & (S | XY)) | (res == 0 ? Z : 0) | N | (((a ^ b ^ r) >> 9) & H) |
                     (((a ^ b) & (a ^ r) & 0x8000) >> 10) | ((r >> 9) & C));
  return res;
}

// CB rotate/shift group y on v; sets S Z P/V X Y C, clears H and N.
inline uint8_t rot(Z80State* s, int y, uint8_t v) {
  uint8_t r;
  uint8_t c;
  switch (y) {
    case 0: c = v >> 7; r = uint8_t(v << 1 | c); break;                          // RLC
    case 1: c = v & 1; r = uint8_t(v >> 1 | c << 7); break;                      // RRC
    case 2: c = v >> 7; r = uint8_t(v << 1 | ((s->flags & C) ? 1 : 0)); break;   // RL
    case 3: c = v & 1; r = uint8_t(v >> 1 | ((s->flags & C) ? 0x80 : 0)); break; // RR
    case 4: c = v >> 7; r = uint8_t(v << 1); break;                              // SLA
    case 5: c = v & 1; r = uint8_t(v >> 1 | (v & 0x80)); break;                  // SRA
    case 6: c = v >> 7; r = uint8_t(v << 1 | 1); break;                          // SLL
    default: c = v & 1; r = uint8_t(v >> 1); break;                              // SRL
  }
  s->flags = uint8_t(kT.szp[r] | (c ? C : 0));
  return r;
}

// BIT y,v: X and Y come from `xy`, which differs by addressing form.
inline void bit(Z80State* s, int y, uint8_t v, uint8_t xy) {
  uint8_t m = uint8_t(v & (1 << y));
  uint8_t f = uint8_t((s->flags & C) | H | (kT.sz[xy] & XY));
  if (!m) f |= Z | PV;
  if (m & 0x80) f |= S;
  s->flags = f;
}

// Rotate, shift, RES or SET (op's top two bits 0, 2, 3) applied to v.
inline uint8_t cb_modify(Z80State* s, uint8_t op, uint8_t v) {
  int y = (op >> 3) & 7;
  switch (op >> 6) {
    case 0: return rot(s, y, v);
    case 2: return uint8_t(v & ~(1 << y));
    default: return uint8_t(v | (1 << y));
  }
}

// DD CB d op / FD CB d op at address a: 23 T-states, 20 for BIT (the 4 of
// the DD/FD prefix already counted). A register field other than 6 also
// receives the result (undocumented).
inline void exec_index_cb(Z80State* s, uint16_t a, uint8_t op) {
  s->wz = a;
  uint8_t v = rd(s, a);
  if ((op >> 6) == 1) {
    bit(s, (op >> 3) & 7, v, uint8_t(a >> 8));
    s->cycles += 16;
    return;
  }
  uint8_t r = cb_modify(s, op, v);
  wr(s, a, r);
  if ((op & 7) != 6) reg8<0>(s, op & 7) = r;
  s->cycles += 19;
}

uint32_t g_warned_ed[8];
uint32_t g_warned_im[8];

inline bool once(uint32_t* bits, uint8_t v) {
  uint32_t m = 1u << (v & 31);
  if (bits[v >> 5] & m) return false;
  bits[v >> 5] |= m;
  return true;
}

void unknown_ed(Z80State* s, uint8_t op) {
  // A stray ED sequence in a running program would otherwise print on every
  // pass through it.
  if (once(g_warned_ed, op)) std::fprintf(stderr, "unknown ED opcode: %02X\n", op);
  s->cycles += 8;
}

// Main table, with HL (M 0), IX (M 1) or IY (M 2) in the HL role. In index
// mode the caller has already counted the prefix's 4 T-states; instructions
// that do not involve HL behave exactly as unprefixed. Returns 1 when the
// step must end now because a second DD/FD prefix follows (see below).
template <int M>
int exec_main(Z80State* s, uint8_t op) {
  switch (op) {
    case 0x00:  // NOP
      s->cycles += 4;
      break;
    case 0x01: case 0x11: case 0x21: case 0x31:  // LD rr,nn
      set_rp<M>(s, op >> 4, fetch16(s));
      s->cycles += 10;
      break;
    case 0x02: case 0x12: {  // LD (BC),A / LD (DE),A
      uint16_t a = op == 0x02 ? bc(s) : de(s);
      wr(s, a, s->a);
      s->wz = uint16_t(((a + 1) & 0xFF) | s->a << 8);
      s->cycles += 7;
      break;
    }
    case 0x0A: case 0x1A: {  // LD A,(BC) / LD A,(DE)
      uint16_t a = op == 0x0A ? bc(s) : de(s);
      s->a = rd(s, a);
      s->wz = uint16_t(a + 1);
      s->cycles += 7;
      break;
    }
    case 0x03: case 0x13: case 0x23: case 0x33:  // INC rr
      set_rp<M>(s, op >> 4, uint16_t(rp<M>(s, op >> 4) + 1));
      s->cycles += 6;
      break;
    case 0x0B: case 0x1B: case 0x2B: case 0x3B:  // DEC rr
      set_rp<M>(s, op >> 4, uint16_t(rp<M>(s, op >> 4) - 1));
      s->cycles += 6;
      break;
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C: {  // INC r
      uint8_t& r = reg8<M>(s, op >> 3);
      r = inc8(s, r);
      s->cycles += 4;
      break;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D: {  // DEC r
      uint8_t& r = reg8<M>(s, op >> 3);
      r = dec8(s, r);
      s->cycles += 4;
      break;
    }
    case 0x34: {  // INC (HL)
      uint16_t a = mem_addr<M>(s);
      wr(s, a, inc8(s, rd(s, a)));
      s->cycles += 11;
      break;
    }
    case 0x35: {  // DEC (HL)
      uint16_t a = mem_addr<M>(s);
      wr(s, a, dec8(s, rd(s, a)));
      s->cycles += 11;
      break;
    }
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:  // LD r,n
      reg8<M>(s, op >> 3) = fetch(s);
      s->cycles += 7;
      break;
    case 0x36:  // LD (HL),n; the indexed form overlaps the n fetch: 19 T
      if constexpr (M == 0) {
        uint8_t n = fetch(s);
        wr(s, hl(s), n);
        s->cycles += 10;
      } else {
        int8_t d = int8_t(fetch(s));
        uint8_t n = fetch(s);
        uint16_t a = uint16_t(xhl<M>(s) + d);
        s->wz = a;
        wr(s, a, n);
        s->cycles += 15;
      }
      break;
    case 0x07: {  // RLCA
      uint8_t c = s->a >> 7;
      s->a = uint8_t(s->a << 1 | c);
      s->flags = uint8_t((s->flags & (S | Z | PV)) | (kT.sz[s->a] & XY) | (c ? C : 0));
      s->cycles += 4;
      break;
    }
    case 0x0F: {  // RRCA
      uint8_t c = s->a & 1;
      s->a = uint8_t(s->a >> 1 | c << 7);
      s->flags = uint8_t((s->flags & (S | Z | PV)) | (kT.sz[s->a] & XY) | (c ? C : 0));
      s->cycles += 4;
      break;
    }
    case 0x17: {  // RLA
      uint8_t c = s->a >> 7;
      s->a = uint8_t(s->a << 1 | ((s->flags & C) ? 1 : 0));
      s->flags = uint8_t((s->flags & (S | Z | PV)) | (kT.sz[s->a] & XY) | (c ? C : 0));
      s->cycles += 4;
      break;
    }
    case 0x1F: {  // RRA
      uint8_t c = s->a & 1;
      s->a = uint8_t(s->a >> 1 | ((s->flags & C) ? 0x80 : 0));
      s->flags = uint8_t((s->flags & (S | Z | PV)) | (kT.sz[s->a] & XY) | (c ? C : 0));
      s->cycles += 4;
      break;
    }
    case 0x08: {  // EX AF,AF' (F' is kept in standard order)
      uint8_t a = s->a;
      uint8_t f = kT.rev[s->flags];
      s->a = s->a_alt;
      s->flags = kT.rev[s->f_alt];
      s->a_alt = a;
      s->f_alt = f;
      s->cycles += 4;
      break;
    }
    case 0x09: case 0x19: case 0x29: case 0x39:  // ADD HL,rr
      set_xhl<M>(s, add16(s, xhl<M>(s), rp<M>(s, op >> 4)));
      s->cycles += 11;
      break;
    case 0x10: {  // DJNZ e
      int8_t d = int8_t(fetch(s));
      s->cycles += 8;
      if (--s->b) {
        s->pc = uint16_t(s->pc + d);
        s->wz = s->pc;
        s->cycles += 5;
      }
      break;
    }
    case 0x18: {  // JR e
      int8_t d = int8_t(fetch(s));
      s->pc = uint16_t(s->pc + d);
      s->wz = s->pc;
      s->cycles += 12;
      break;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {  // JR cc,e
      int8_t d = int8_t(fetch(s));
      s->cycles += 7;
      if (cond(s, (op >> 3) & 3)) {
        s->pc = uint16_t(s->pc + d);
        s->wz = s->pc;
        s->cycles += 5;
      }
      break;
    }
    case 0x22: {  // LD (nn),HL
      uint16_t a = fetch16(s);
      wr16(s, a, xhl<M>(s));
      s->wz = uint16_t(a + 1);
      s->cycles += 16;
      break;
    }
    case 0x2A: {  // LD HL,(nn)
      uint16_t a = fetch16(s);
      set_xhl<M>(s, rd16(s, a));
      s->wz = uint16_t(a + 1);
      s->cycles += 16;
      break;
    }
    case 0x32: {  // LD (nn),A
      uint16_t a = fetch16(s);
      wr(s, a, s->a);
      s->wz = uint16_t(((a + 1) & 0xFF) | s->a << 8);
      s->cycles += 13;
      break;
    }
    case 0x3A: {  // LD A,(nn)
      uint16_t a = fetch16(s);
      s->a = rd(s, a);
      s->wz = uint16_t(a + 1);
      s->cycles += 13;
      break;
    }
    case 0x27: {  // DAA
      uint8_t a = s->a;
      uint8_t lo = a & 0x0F;
      uint8_t corr = 0;
      uint8_t c = s->flags & C;
      if (lo > 9 || (s->flags & H)) corr |= 0x06;
      if (a > 0x99 || c) {
        corr |= 0x60;
        c = C;
      }
      uint8_t h;
      if (s->flags & N) {
        h = ((s->flags & H) && lo < 6) ? H : 0;
        a = uint8_t(a - corr);
      } else {
        h = lo > 9 ? H : 0;
        a = uint8_t(a + corr);
      }
      s->a = a;
      s->flags = uint8_t(kT.szp[a] | (s->flags & N) | h | c);
      s->cycles += 4;
      break;
    }
    case 0x2F:  // CPL
      s->a = uint8_t(~s->a);
      s->flags = uint8_t((s->flags & (S | Z | PV | C)) | H | N | (kT.sz[s->a] & XY));
      s->cycles += 4;
      break;
    case 0x37:  // SCF: X and Y from A
      s->flags = uint8_t((s->flags & (S | Z | PV)) | C | (kT.sz[s->a] & XY));
      s->cycles += 4;
      break;
    case 0x3F:  // CCF: H takes the old carry
      s->flags = uint8_t((s->flags & (S | Z | PV)) | ((s->flags & C) ? H : C) | (kT.sz[s->a] & XY));
      s->cycles += 4;
      break;

    case 0x76:  // HALT: pc stays on the next instruction; NOPs run until an interrupt
      s->state_bits |= kZ80Halted;
      s->cycles += 4;
      break;
    case 0x40 ... 0x75:
    case 0x77 ... 0x7F: {  // LD r,r'
      int dst = (op >> 3) & 7;
      int src = op & 7;
      if (src == 6) {  // LD r,(HL): with (IX+d), H and L are the real ones
        uint16_t a = mem_addr<M>(s);
        reg8<0>(s, dst) = rd(s, a);
        s->cycles += 7;
      } else if (dst == 6) {
        uint16_t a = mem_addr<M>(s);
        wr(s, a, reg8<0>(s, src));
        s->cycles += 7;
      } else {
        reg8<M>(s, dst) = reg8<M>(s, src);
        s->cycles += 4;
      }
      break;
    }
    case 0x80 ... 0xBF: {  // ALU A,r
      int src = op & 7;
      uint8_t v;
      if (src == 6) {
        v = rd(s, mem_addr<M>(s));
        s->cycles += 7;
      } else {
        v = reg8<M>(s, src);
        s->cycles += 4;
      }
      alu(s, (op >> 3) & 7, v);
      break;
    }

    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:  // RET cc
      s->cycles += 5;
      if (cond(s, (op >> 3) & 7)) {
        s->pc = pop(s);
        s->wz = s->pc;
        s->cycles += 6;
      }
      break;
    case 0xC1: case 0xD1: case 0xE1:  // POP rr
      set_rp<M>(s, (op >> 4) & 3, pop(s));
      s->cycles += 10;
      break;
    case 0xF1: {  // POP AF
      uint16_t v = pop(s);
      s->a = uint8_t(v >> 8);
      s->flags = kT.rev[v & 0xFF];
      s->cycles += 10;
      break;
    }
    case 0xC5: case 0xD5: case 0xE5:  // PUSH rr
      push(s, rp<M>(s, (op >> 4) & 3));
      s->cycles += 11;
      break;
    case 0xF5:  // PUSH AF
      push(s, uint16_t(s->a << 8 | kT.rev[s->flags]));
      s->cycles += 11;
      break;
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {  // JP cc,nn
      uint16_t a = fetch16(s);
      s->wz = a;
      if (cond(s, (op >> 3) & 7)) s->pc = a;
      s->cycles += 10;
      break;
    }
    case 0xC3: {  // JP nn
      uint16_t a = fetch16(s);
      s->wz = a;
      s->pc = a;
      s->cycles += 10;
      break;
    }
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {  // CALL cc,nn
      uint16_t a = fetch16(s);
      s->wz = a;
      s->cycles += 10;
      if (cond(s, (op >> 3) & 7)) {
        push(s, s->pc);
        s->pc = a;
        s->cycles += 7;
      }
      break;
    }
    case 0xCD: {  // CALL nn
      uint16_t a = fetch16(s);
      s->wz = a;
      push(s, s->pc);
      s->pc = a;
      s->cycles += 17;
      break;
    }
    case 0xC9:  // RET
      s->pc = pop(s);
      s->wz = s->pc;
      s->cycles += 10;
      break;
    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:  // ALU A,n
      alu(s, (op >> 3) & 7, fetch(s));
      s->cycles += 7;
      break;
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:  // RST p
      push(s, s->pc);
      s->pc = op & 0x38;
      s->wz = s->pc;
      s->cycles += 11;
      break;
    case 0xCB:
      if constexpr (M == 0) {
        z80_cpu_exec_cb(s, fetch_m1(s));
      } else {
        int8_t d = int8_t(fetch(s));
        uint8_t op2 = fetch(s);  // not an opcode fetch: R does not count it
        exec_index_cb(s, uint16_t(xhl<M>(s) + d), op2);
      }
      break;
    case 0xD3: {  // OUT (n),A
      uint8_t n = fetch(s);
      s->port_out(s, n, s->a);
      s->wz = uint16_t(((n + 1) & 0xFF) | s->a << 8);
      s->cycles += 11;
      break;
    }
    case 0xDB: {  // IN A,(n)
      uint8_t n = fetch(s);
      s->wz = uint16_t((s->a << 8 | n) + 1);
      s->a = s->port_in(s, n);
      s->cycles += 11;
      break;
    }
    case 0xD9: {  // EXX
      uint8_t t;
      t = s->b; s->b = s->b_alt; s->b_alt = t;
      t = s->c; s->c = s->c_alt; s->c_alt = t;
      t = s->d; s->d = s->d_alt; s->d_alt = t;
      t = s->e; s->e = s->e_alt; s->e_alt = t;
      t = s->h; s->h = s->h_alt; s->h_alt = t;
      t = s->l; s->l = s->l_alt; s->l_alt = t;
      s->cycles += 4;
      break;
    }
    case 0xE3: {  // EX (SP),HL
      uint16_t v = rd16(s, s->sp);
      wr16(s, s->sp, xhl<M>(s));
      set_xhl<M>(s, v);
      s->wz = v;
      s->cycles += 19;
      break;
    }
    case 0xE9:  // JP (HL)
      s->pc = xhl<M>(s);
      s->cycles += 4;
      break;
    case 0xEB: {  // EX DE,HL (never the index register)
      uint16_t t = de(s);
      set_de(s, hl(s));
      set_hl(s, t);
      s->cycles += 4;
      break;
    }
    case 0xF9:  // LD SP,HL
      s->sp = xhl<M>(s);
      s->cycles += 6;
      break;
    case 0xF3:  // DI
      s->state_bits &= uint8_t(~(kZ80Iff1 | kZ80Iff2));
      s->cycles += 4;
      break;
    case 0xFB:  // EI: takes effect at the end of this step (see z80_cpu_step)
      s->ei_delay = 1;
      s->cycles += 4;
      break;
    case 0xED:
      z80_cpu_exec_ed(s, fetch_m1(s));
      break;
    case 0xDD:
    case 0xFD:
      if constexpr (M != 0) {
        // A prefix after a prefix: the first one was a 4-T no-op. End the
        // step here with pc on the new prefix, so that an endless run of
        // prefixes cannot hold the step forever; the next step re-reads it.
        s->pc = uint16_t(s->pc - 1);
        s->r = uint8_t((s->r & 0x80) | ((s->r - 1) & 0x7F));
        return 1;
      } else {
        uint8_t op2 = fetch_m1(s);
        s->cycles += 4;
        if (op2 == 0xDD || op2 == 0xFD) {
          s->pc = uint16_t(s->pc - 1);
          s->r = uint8_t((s->r & 0x80) | ((s->r - 1) & 0x7F));
          return 1;
        }
        return op == 0xDD ? exec_main<1>(s, op2) : exec_main<2>(s, op2);
      }
  }
  return 0;
}

// Returns 1 when the step ended on a redundant prefix (no interrupt check).
inline int exec_top(Z80State* s, uint8_t op) { return exec_main<0>(s, op); }

}  // namespace

void z80_cpu_init(Z80State* s) {
  s->read = nullptr;
  s->write = nullptr;
  s->port_in = nullptr;
  s->port_out = nullptr;
  s->user = nullptr;
  s->cycles = 0;
  s->pc = 0;
  s->sp = 0xFFFF;
  s->ix = 0;
  s->iy = 0;
  s->wz = 0;
  s->a = 0xFF;
  s->b = s->c = s->d = s->e = s->h = s->l = 0;
  s->a_alt = s->b_alt = s->c_alt = s->d_alt = s->e_alt = s->h_alt = s->l_alt = 0;
  s->f_alt = 0;
  s->i = 0;
  s->r = 0;
  s->flags = 0xFF;
  s->ei_delay = 0;
  s->im = 0;
  s->int_data = 0;
  s->state_bits &= uint8_t(~kZ80StateMask);
}

uint8_t z80_cpu_flags_to_f(uint8_t flags) { return kT.rev[flags]; }
uint8_t z80_cpu_f_to_flags(uint8_t f) { return kT.rev[f]; }

uint16_t z80_cpu_read_word(Z80State* s, uint16_t address) { return rd16(s, address); }

uint8_t z80_cpu_add8(Z80State* s, uint8_t a, uint8_t b, int carry) { return add8(s, a, b, carry ? 1 : 0); }

uint8_t z80_cpu_in_c(Z80State* s) {
  uint8_t v = s->port_in(s, s->c);
  s->flags = uint8_t((s->flags & (C | XY)) | (kT.szp[v] & (S | Z | PV)));
  return v;
}

void z80_cpu_ini_step(Z80State* s, int delta) {
  // The port address is formed with B before the decrement.
  uint16_t port = bc(s);
  s->wz = uint16_t(port + delta);
  uint8_t v = s->port_in(s, s->c);
  wr(s, hl(s), v);
  set_hl(s, uint16_t(hl(s) + delta));
  s->b = uint8_t(s->b - 1);
  s->flags = uint8_t((s->flags & ~(Z | N)) | N | (s->b == 0 ? Z : 0));
}

void z80_cpu_outi_step(Z80State* s, int delta) {
  // B is decremented before the byte goes out, so the port address sees it.
  uint8_t v = rd(s, hl(s));
  s->b = uint8_t(s->b - 1);
  s->wz = uint16_t(bc(s) + delta);
  s->port_out(s, s->c, v);
  set_hl(s, uint16_t(hl(s) + delta));
  s->flags = uint8_t((s->flags & ~(Z | N)) | N | (s->b == 0 ? Z : 0));
}

void z80_cpu_exec(Z80State* s, uint8_t op) { exec_main<0>(s, op); }

void z80_cpu_exec_index(Z80State* s, uint8_t op, int use_iy) {
  s->cycles += 4;
  if (use_iy)
    exec_main<2>(s, op);
  else
    exec_main<1>(s, op);
}

void z80_cpu_exec_cb(Z80State* s, uint8_t op) {
  int z = op & 7;
  if (z != 6) {
    uint8_t& r = reg8<0>(s, z);
    if ((op >> 6) == 1)
      bit(s, (op >> 3) & 7, r, r);
    else
      r = cb_modify(s, op, r);
    s->cycles += 8;
    return;
  }
  uint16_t a = hl(s);
  uint8_t v = rd(s, a);
  if ((op >> 6) == 1) {  // BIT n,(HL): X and Y leak from WZ
    bit(s, (op >> 3) & 7, v, uint8_t(s->wz >> 8));
    s->cycles += 12;
    return;
  }
  wr(s, a, cb_modify(s, op, v));
  s->cycles += 15;
}

void z80_cpu_exec_ed(Z80State* s, uint8_t op) {
  switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {  // IN r,(C)
      s->wz = uint16_t(bc(s) + 1);
      uint8_t v = z80_cpu_in_c(s);
      if (op != 0x70) reg8<0>(s, (op >> 3) & 7) = v;  // ED 70 only sets the flags
      s->cycles += 12;
      break;
    }
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79: {  // OUT (C),r
      uint8_t v = op == 0x71 ? 0 : reg8<0>(s, (op >> 3) & 7);
      s->port_out(s, s->c, v);
      s->wz = uint16_t(bc(s) + 1);
      s->cycles += 12;
      break;
    }
    case 0x42: case 0x52: case 0x62: case 0x72:  // SBC HL,rr
      set_hl(s, sbc16(s, hl(s), rp<0>(s, (op >> 4) & 3)));
      s->cycles += 15;
      break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:  // ADC HL,rr
      set_hl(s, adc16(s, hl(s), rp<0>(s, (op >> 4) & 3)));
      s->cycles += 15;
      break;
    case 0x43: case 0x53: case 0x63: case 0x73: {  // LD (nn),rr
      uint16_t a = fetch16(s);
      wr16(s, a, rp<0>(s, (op >> 4) & 3));
      s->wz = uint16_t(a + 1);
      s->cycles += 20;
      break;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {  // LD rr,(nn)
      uint16_t a = fetch16(s);
      set_rp<0>(s, (op >> 4) & 3, rd16(s, a));
      s->wz = uint16_t(a + 1);
      s->cycles += 20;
      break;
    }
    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C:  // NEG
      s->a = sub8(s, 0, s->a, 0);
      s->cycles += 8;
      break;
    case 0x45: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D:  // RETN
      s->state_bits = uint8_t((s->state_bits & ~kZ80Iff1) | ((s->state_bits & kZ80Iff2) ? kZ80Iff1 : 0));
      s->pc = pop(s);
      s->wz = s->pc;
      s->cycles += 14;
      break;
    case 0x4D:  // RETI
      s->pc = pop(s);
      s->wz = s->pc;
      s->cycles += 14;
      break;
    case 0x46: case 0x66:
      s->im = 0;
      s->cycles += 8;
      break;
    case 0x56: case 0x76:
      s->im = 1;
      s->cycles += 8;
      break;
    case 0x5E: case 0x7E:
      s->im = 2;
      s->cycles += 8;
      break;
    case 0x47:  // LD I,A
      s->i = s->a;
      s->cycles += 9;
      break;
    case 0x4F:  // LD R,A: all 8 bits
      s->r = s->a;
      s->cycles += 9;
      break;
    case 0x57: case 0x5F: {  // LD A,I / LD A,R: P/V = IFF2, X and Y kept
      s->a = op == 0x57 ? s->i : s->r;
      s->flags = uint8_t((s->flags & (C | XY)) | (kT.sz[s->a] & (S | Z)) |
                         ((s->state_bits & kZ80Iff2) ? PV : 0));
      s->cycles += 9;
      break;
    }
    case 0x67: case 0x6F: {  // RRD / RLD
      uint16_t a = hl(s);
      uint8_t v = rd(s, a);
      uint8_t nv;
      if (op == 0x67) {
        nv = uint8_t(s->a << 4 | v >> 4);
        s->a = uint8_t((s->a & 0xF0) | (v & 0x0F));
      } else {
        nv = uint8_t(v << 4 | (s->a & 0x0F));
        s->a = uint8_t((s->a & 0xF0) | v >> 4);
      }
      wr(s, a, nv);
      s->wz = uint16_t(a + 1);
      s->flags = uint8_t((s->flags & C) | kT.szp[s->a]);
      s->cycles += 18;
      break;
    }
    case 0xA0: case 0xA8: case 0xB0: case 0xB8: {  // LDI LDD LDIR LDDR
      int delta = (op & 0x08) ? -1 : 1;
      uint8_t v = rd(s, hl(s));
      wr(s, de(s), v);
      set_hl(s, uint16_t(hl(s) + delta));
      set_de(s, uint16_t(de(s) + delta));
      uint16_t count = uint16_t(bc(s) - 1);
      set_bc(s, count);
      uint8_t n = uint8_t(v + s->a);
      s->flags = uint8_t((s->flags & (S | Z | C)) | (count ? PV : 0) | ((n & 0x08) ? X : 0) |
                         ((n & 0x02) ? Y : 0));
      s->cycles += 16;
      if ((op & 0x10) && count) {
        s->pc = uint16_t(s->pc - 2);
        s->wz = uint16_t(s->pc + 1);
        s->cycles += 5;
      }
      break;
    }
    case 0xA1: case 0xA9: case 0xB1: case 0xB9: {  // CPI CPD CPIR CPDR
      int delta = (op & 0x08) ? -1 : 1;
      uint8_t v = rd(s, hl(s));
      uint8_t res = uint8_t(s->a - v);
      uint8_t h = uint8_t((s->a ^ v ^ res) & 0x10);
      uint8_t n = uint8_t(res - (h ? 1 : 0));
      set_hl(s, uint16_t(hl(s) + delta));
      uint16_t count = uint16_t(bc(s) - 1);
      set_bc(s, count);
      s->wz = uint16_t(s->wz + delta);
      s->flags = uint8_t((s->flags & C) | N | (kT.sz[res] & (S | Z)) | (h ? H : 0) | (count ? PV : 0) |
                         ((n & 0x08) ? X : 0) | ((n & 0x02) ? Y : 0));
      s->cycles += 16;
      if ((op & 0x10) && count && res) {
        s->pc = uint16_t(s->pc - 2);
        s->wz = uint16_t(s->pc + 1);
        s->cycles += 5;
      }
      break;
    }
    case 0xA2: case 0xAA: case 0xB2: case 0xBA:  // INI IND INIR INDR
      z80_cpu_ini_step(s, (op & 0x08) ? -1 : 1);
      s->cycles += 16;
      if ((op & 0x10) && s->b) {
        s->pc = uint16_t(s->pc - 2);
        s->wz = uint16_t(s->pc + 1);
        s->cycles += 5;
      }
      break;
    case 0xA3: case 0xAB: case 0xB3: case 0xBB:  // OUTI OUTD OTIR OTDR
      z80_cpu_outi_step(s, (op & 0x08) ? -1 : 1);
      s->cycles += 16;
      if ((op & 0x10) && s->b) {
        s->pc = uint16_t(s->pc - 2);
        s->wz = uint16_t(s->pc + 1);
        s->cycles += 5;
      }
      break;
    default:
      unknown_ed(s, op);
      break;
  }
}

void z80_cpu_reset_log_once() {
  for (int k = 0; k < 8; ++k) {
    g_warned_ed[k] = 0;
    g_warned_im[k] = 0;
  }
}

int z80_cpu_idle(Z80State* s, uint32_t n) {
  if (!(s->state_bits & kZ80Halted) || (s->state_bits & (kZ80NmiPending | kZ80IntPending)) || s->ei_delay) return 0;
  s->r = uint8_t((s->r & 0x80) | ((s->r + n) & 0x7F));
  s->cycles += 4 * n;
  return 1;
}

void z80_cpu_step(Z80State* s) {
  if (s->state_bits & kZ80Halted) {
    // HALT repeats NOPs without fetching; pc stays after the HALT.
    inc_r(s);
    s->cycles += 4;
  } else {
    if (exec_top(s, fetch_m1(s))) return;  // redundant prefix: no interrupt check
  }

  if (s->ei_delay) {
    if (--s->ei_delay == 0) s->state_bits |= kZ80Iff1 | kZ80Iff2;
    return;
  }

  uint8_t bits = s->state_bits;
  if (bits & kZ80NmiPending) {
    s->state_bits = uint8_t(bits & ~(kZ80Iff1 | kZ80Halted | kZ80NmiPending));
    inc_r(s);
    s->cycles += 11;
    push(s, s->pc);
    s->pc = 0x0066;
    s->wz = 0x0066;
    return;
  }
  if ((bits & (kZ80Iff1 | kZ80IntPending)) != (kZ80Iff1 | kZ80IntPending)) return;

  s->state_bits = uint8_t(bits & ~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending));
  inc_r(s);
  switch (s->im) {
    case 0:
      // The device's byte runs as an opcode (0xFF is RST 38h).
      s->cycles += 11;
      exec_top(s, s->int_data);
      break;
    case 1:
      s->cycles += 13;
      push(s, s->pc);
      s->pc = 0x0038;
      s->wz = 0x0038;
      break;
    case 2: {
      s->cycles += 19;
      uint16_t target = rd16(s, uint16_t(s->i << 8 | s->int_data));
      push(s, s->pc);
      s->pc = target;
      s->wz = target;
      break;
    }
    default:
      // Only a loaded state can hold this; the interrupt is consumed.
      if (once(g_warned_im, s->im)) std::fprintf(stderr, "unsupported interrupt mode %d\n", s->im);
      break;
  }
}
