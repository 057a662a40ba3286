// Co-simulation of a translated routine against the interpreter, from one
// machine state, on the real game image. It runs only when the test-only
// variable TVX_TEST_ROM names an image whose identity matches the build
// configuration; otherwise the tests that use it are skipped. Nothing here
// looks for an image anywhere else.
//
//   std::string why;
//   const std::vector<uint8_t> image = cosim_image(&why);
//   if (image.empty()) GTEST_SKIP() << why;
//   for (const std::string& d : cosim_differences(image, 0x002838, [](GameRig& r) {
//          r.set(ram_vscroll, 0x0120);
//        }))
//     ADD_FAILURE() << d;
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/m68k_interp.h"
#include "core/machine.h"
#include "host/host_rom.h"
#include "tests/game/game_rig.h"

// The image TVX_TEST_ROM names, when the build is configured with an
// identity and the image has it; empty with the reason otherwise.
inline std::vector<uint8_t> cosim_image(std::string* why) {
  const char* path = std::getenv("TVX_TEST_ROM");
  if (!path || !*path) {
    *why = "TVX_TEST_ROM is not set; co-simulation needs the game image";
    return {};
  }
  RomIdentity id;
  rom_identity_from_build(&id);
  if (!rom_identity_configured(&id)) {
    *why = "the build names no ROM identity (TVX_ROM_SIZE, TVX_ROM_CRC32, TVX_ROM_SHA256)";
    return {};
  }
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!host_rom_load(path, &data, &size)) {
    *why = std::string("cannot read ") + path;
    return {};
  }
  std::vector<uint8_t> image(data, data + size);
  std::free(data);
  char message[256] = {0};
  if (!rom_identity_check(&id, image.data(), image.size(), message)) {
    *why = std::string("TVX_TEST_ROM is not the configured image: ") + message;
    return {};
  }
  return image;
}

// Everything a run may change that the two sides must agree on.
struct CosimState {
  M68kState cpu;
  std::vector<uint8_t> ram, vram, z80;
  std::vector<uint16_t> cram, vsram;
};
inline CosimState cosim_capture() {
  CosimState s;
  s.cpu = g_cpu;
  s.ram.assign(g_work_ram, g_work_ram + kWorkRamSize);
  s.vram.assign(g_machine.vdp.vram, g_machine.vdp.vram + sizeof g_machine.vdp.vram);
  s.z80.assign(g_machine.bus.z80_ram, g_machine.bus.z80_ram + sizeof g_machine.bus.z80_ram);
  s.cram.assign(g_machine.vdp.cram, g_machine.vdp.cram + std::size(g_machine.vdp.cram));
  s.vsram.assign(g_machine.vdp.vsram, g_machine.vdp.vsram + std::size(g_machine.vdp.vsram));
  return s;
}

// The return address both sides push: an even ROM address, never run.
constexpr uint32_t kCosimReturn = 0x000200;

// Runs entry natively (all units' rows, the floor for the rest) and through
// the interpreter's capsule runner from the state arrange leaves, and lists
// where they disagree: registers (SR too with compare_sr), work RAM, VRAM,
// CRAM, VSRAM, Z80 RAM. With exception_frame the entry is entered as the
// interrupt handler is (a 6-byte frame returning to kCosimReturn), for
// routines that end in an exception return.
inline std::vector<std::string> cosim_differences(const std::vector<uint8_t>& image, uint32_t entry,
                                                  const std::function<void(GameRig&)>& arrange,
                                                  bool exception_frame = false, bool compare_sr = false) {
  std::vector<std::string> out;
  GameRig rig;
  rig.all_units();
  rig.use_floor();
  rig.rom().put_bytes(0, image.data(), image.size());
  if (arrange) arrange(rig);
  rig.install();
  std::vector<uint8_t> machine(kMachineSnapshotSize);
  if (machine_snapshot_save(machine.data(), machine.size()) == 0) {
    out.push_back("machine snapshot failed");
    return out;
  }
  const CosimState start = cosim_capture();

  auto enter = [exception_frame] {
    glue_push32(kCosimReturn);
    if (exception_frame) {
      g_cpu.a[7] -= 2;
      glue_write16(g_cpu.a[7], g_cpu.sr);
    }
  };
  enter();
  const uint32_t slot = g_cpu.a[7];
  const GameRun run = rig.run(entry);
  if (!exception_frame && g_cpu.a[7] == slot) g_cpu.a[7] += 4;
  const CosimState native = cosim_capture();
  if (!run.finished) out.push_back(game_entry_name(entry) + " did not return natively");

  machine_snapshot_load(machine.data(), machine.size());
  std::memcpy(g_work_ram, start.ram.data(), kWorkRamSize);
  g_cpu = start.cpu;
  *unwind_target = 0;
  pending_unwind = 0;
  enter();
  uint32_t exit_pc = 0;
  int status = kInterpCompleted;
  if (exception_frame) {
    // The handler runner stops at the final RTE without running it: the
    // return from the interrupt as the native stub does it.
    status = m68k_interp_run_handler(entry);
    if (status == kInterpCompleted) {
      g_cpu.sr = glue_read16(g_cpu.a[7]);
      exit_pc = glue_read32(g_cpu.a[7] + 2) & 0xFFFFFF;
      g_cpu.pc = exit_pc;
      g_cpu.a[7] += 6;
    }
  } else {
    status = m68k_interp_capsule(entry, &exit_pc);
    // The capsule stops at the final RTS without running it: take the return
    // address off as the native call site did.
    if (g_cpu.a[7] == slot) g_cpu.a[7] += 4;
  }
  const CosimState interp = cosim_capture();
  char text[160];
  if (status != kInterpCompleted || exit_pc != kCosimReturn) {
    std::snprintf(text, sizeof text, "interpreter run ended with status %d at $%06X", status, exit_pc);
    out.push_back(text);
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t n = i < 8 ? native.cpu.d[i] : native.cpu.a[i - 8];
    const uint32_t t = i < 8 ? interp.cpu.d[i] : interp.cpu.a[i - 8];
    if (n != t) {
      std::snprintf(text, sizeof text, "%c%d native $%08X, interpreter $%08X", i < 8 ? 'D' : 'A', i & 7, n, t);
      out.push_back(text);
    }
  }
  if (compare_sr && native.cpu.sr != interp.cpu.sr) {
    std::snprintf(text, sizeof text, "SR native $%04X, interpreter $%04X", native.cpu.sr, interp.cpu.sr);
    out.push_back(text);
  }
  auto bytes = [&](const char* what, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t base) {
    int shown = 0;
    for (size_t i = 0; i < a.size() && shown < 4; ++i) {
      if (a[i] == b[i]) continue;
      std::snprintf(text, sizeof text, "%s $%06X native $%02X, interpreter $%02X", what, unsigned(base + i), a[i],
                    b[i]);
      out.push_back(text);
      ++shown;
    }
  };
  auto words = [&](const char* what, const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      std::snprintf(text, sizeof text, "%s word %zu native $%04X, interpreter $%04X", what, i, a[i], b[i]);
      out.push_back(text);
      return;
    }
  };
  bytes("work RAM", native.ram, interp.ram, kGameRamBase);
  bytes("VRAM", native.vram, interp.vram, 0);
  bytes("Z80 RAM", native.z80, interp.z80, 0);
  words("CRAM", native.cram, interp.cram);
  words("VSRAM", native.vsram, interp.vsram);
  return out;
}
