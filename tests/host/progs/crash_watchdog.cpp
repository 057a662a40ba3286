// Runs 68000 code that never yields until a watchdog ends the process, so a
// test can read the crash report it leaves in the working directory.
//   crash_watchdog bus    a loop of long writes trips the bus-access watchdog
//   crash_watchdog insn   a loop without accesses trips the instruction one
// Before the run it loads "annotations_from_disasm.csv" from the working
// directory, sets every register, puts two return addresses on the stack and
// fills the execution trail with 70 block entries ($000300 + 4 i). At exit
// (the watchdog's exit) it writes the registers as they are then to
// "machine_at_exit.txt": one "NAME=HEX" per line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/glue.h"
#include "core/m68k_interp.h"
#include "core/machine.h"
#include "host/crash_report.h"
#include "host/host_core_hooks.h"

namespace {

void put_rom(uint32_t address, std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) {
    g_rom[address] = uint8_t(w >> 8);
    g_rom[address + 1] = uint8_t(w);
    address += 2;
  }
}

void write_machine() {
  FILE* f = std::fopen("machine_at_exit.txt", "w");
  if (!f) return;
  for (int i = 0; i < 8; ++i) std::fprintf(f, "D%d=%08X\n", i, g_cpu.d[i]);
  for (int i = 0; i < 8; ++i) std::fprintf(f, "A%d=%08X\n", i, g_cpu.a[i]);
  std::fprintf(f, "SR=%04X\n", g_cpu.sr);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const bool bus = argc > 1 && std::strcmp(argv[1], "bus") == 0;
  const bool insn = argc > 1 && std::strcmp(argv[1], "insn") == 0;
  if (!bus && !insn) {
    std::fprintf(stderr, "usage: crash_watchdog bus|insn\n");
    return 64;
  }
  machine_init();
  host_core_hooks_install();
  if (bus) {
    put_rom(0x200, {0x5280,            // ADDQ.L #1,D0
                    0x48D0, 0x00FF,    // MOVEM.L D0-D7,(A0): eight long writes
                    0x60F8});          // BRA.S $000200
  } else {
    put_rom(0x200, {0x5280,            // ADDQ.L #1,D0
                    0x60FC});          // BRA.S $000200
  }
  m68k_interp_set_memory(g_rom, g_work_ram);
  crash_report_load_symbols("annotations_from_disasm.csv");

  for (int i = 1; i < 8; ++i) g_cpu.d[i] = 0x01010101u * uint32_t(i);
  g_cpu.d[0] = 0;
  g_cpu.a[0] = 0xFF8000;
  for (int i = 1; i < 7; ++i) g_cpu.a[i] = 0x00A00000u + 0x1111u * uint32_t(i);
  g_cpu.a[7] = 0xFFFF00;
  g_cpu.sr = 0x2704;
  glue_poke32(0xFFFF00, 0x000306);  // return into the caller at $000300
  glue_poke32(0xFFFF04, 0x000412);  // and its caller at $000400
  for (uint32_t i = 0; i < 70; ++i) rdb_on_block(0x300 + 4 * i);

  std::atexit(write_machine);
  uint32_t out = 0;
  const int status = m68k_interp_capsule(0x200, &out);
  std::fprintf(stderr, "crash_watchdog: the run ended with status %d instead of a watchdog\n", status);
  return 9;
}
