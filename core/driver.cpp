// The interrupt driver. One vertical interrupt runs the handler once, from
// the driver's dispatch to the handler's exception return, spread over as
// many slices as its cycles need; the interrupted idle loop is never run
// natively, since the driver simply waits at it again.
#include "core/driver.h"

#include <cstdio>
#include <cstring>

#include "core/glue.h"

namespace {

DriverState g_driver{};

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool is_rte_stub(uint32_t address) {
  for (uint32_t a : kDriverRteStubs)
    if (a == address) return true;
  return false;
}

int interrupt_ready() { return g_driver.irq_pending && !g_driver.irq_hold; }

// Wait until an interrupt is pending and not held. Each poll gives the rest
// of the slice back to the scheduler.
void wait_for_interrupt() {
  g_driver.waiting = 1;
  glue_idle_until(interrupt_ready);
}

// The 68000's exception entry for the level-6 interrupt, then the handler.
void take_interrupt() {
  g_driver.waiting = 0;
  g_driver.irq_pending = 0;
  const uint16_t s = g_cpu.sr;
  g_cpu.a[7] -= 4;
  glue_write32(g_cpu.a[7], g_driver.idle_pc);
  g_cpu.a[7] -= 2;
  glue_write16(g_cpu.a[7], s);
  // Supervisor, trace off, mask 6, condition codes kept.
  g_cpu.sr = uint16_t((s & 0x58FF) | 0x2600);
  dispatch_address(kDriverVblankHandler);
}

}  // namespace

DriverState* driver_state() { return &g_driver; }

void driver_reset() { g_driver = DriverState{}; }

int driver_is_idle_pc(uint32_t address) {
  return address == kDriverIdlePcMain || address == kDriverIdlePcFront;
}

void driver_loop(int wait_first) {
  if (wait_first) {
    wait_for_interrupt();
    take_interrupt();
  }
  for (;;) {
    // Back from the handler (or the start code): whatever unwinding brought
    // control here is finished.
    *unwind_target = 0;
    pending_unwind = 0;
    if (!g_driver.resume_pc) break;
    g_driver.idle_pc = g_driver.resume_pc;
    g_cpu.a[7] = g_driver.resume_a7;
    g_cpu.pc = g_driver.resume_pc;
    g_driver.resume_pc = 0;
    wait_for_interrupt();
    take_interrupt();
  }
  std::fprintf(stderr, "[QWIMB] control returned to the driver without reaching an idle loop (PC=$%06X); parking\n",
               g_cpu.pc & 0xFFFFFF);
  for (;;) glue_yield_irq_poll();
}

void game_start() {
  dispatch_address(kDriverResetEntry);
  driver_loop(0);
}

void game_resume() { driver_loop(1); }

void raise_vblank() { g_driver.irq_pending = 1; }

int game_pc_hook(uint32_t address) {
  address &= 0xFFFFFF;
  if (driver_is_idle_pc(address)) {
    g_driver.resume_pc = address;
    g_cpu.pc = address;
    g_driver.resume_a7 = g_cpu.a[7];
    *unwind_target = kUnwindAll;
    return 1;
  }
  if (is_rte_stub(address)) {
    g_cpu.sr = glue_read16(g_cpu.a[7]);
    g_cpu.a[7] += 2;
    g_cpu.pc = glue_read32(g_cpu.a[7]) & 0xFFFFFF;
    g_cpu.a[7] += 4;
    if (!driver_is_idle_pc(g_cpu.pc))
      std::fprintf(stderr, "[QWIMB] RTE at $%06X returns to non-idle PC $%06X\n", address, g_cpu.pc);
    g_driver.resume_a7 = g_cpu.a[7];
    g_driver.resume_pc = g_cpu.pc;
    *unwind_target = kUnwindAll;
    return 1;
  }
  return 0;
}

int can_save_now() { return (g_driver.waiting && driver_is_idle_pc(g_driver.idle_pc)) ? 1 : 0; }

int set_irq_hold(int flag) {
  g_driver.irq_hold = flag ? 1 : 0;
  return int(g_driver.irq_hold);
}

size_t save_driver_state(uint8_t* buffer, size_t capacity) {
  if (!buffer) return kDriverStateBytes;
  if (capacity < kDriverStateBytes) return 0;
  put32(buffer + kDriverOffResumePc, g_driver.resume_pc);
  put32(buffer + kDriverOffResumeA7, g_driver.resume_a7);
  put32(buffer + kDriverOffIdlePc, g_driver.idle_pc);
  buffer[kDriverOffIrqPending] = g_driver.irq_pending ? 1 : 0;
  buffer[kDriverOffWaiting] = g_driver.waiting ? 1 : 0;
  buffer[kDriverOffZero] = 0;
  buffer[kDriverOffZero + 1] = 0;
  return kDriverStateBytes;
}

int load_driver_state(const uint8_t* data, size_t length) {
  if (!data || length != kDriverStateBytes) {
    std::fprintf(stderr, "[LOAD] driver state: %zu bytes, expected %zu\n", data ? length : size_t(0),
                 kDriverStateBytes);
    return 0;
  }
  const uint8_t pending = data[kDriverOffIrqPending];
  const uint8_t waiting = data[kDriverOffWaiting];
  const uint32_t idle_pc = get32(data + kDriverOffIdlePc);
  // Flags are stored as 0 or 1; anything else is not a state this program
  // wrote.
  if (pending > 1 || waiting > 1) {
    std::fprintf(stderr, "[LOAD] driver state: flag bytes %u/%u are not 0 or 1\n", pending, waiting);
    return 0;
  }
  if (waiting && !driver_is_idle_pc(idle_pc)) {
    std::fprintf(stderr, "[LOAD] driver state: waiting at $%06X, which is not an idle loop\n", idle_pc & 0xFFFFFF);
    return 0;
  }
  g_driver.resume_pc = get32(data + kDriverOffResumePc);
  g_driver.resume_a7 = get32(data + kDriverOffResumeA7);
  g_driver.idle_pc = idle_pc;
  g_driver.irq_pending = pending;
  g_driver.waiting = waiting;
  g_driver.irq_hold = 0;
  return 1;
}
