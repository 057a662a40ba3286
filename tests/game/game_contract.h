// The register contract of the translated routines, checked one row per
// routine path:
//
//   const ContractRow kRows[] = {
//       {"rom_002838 writes VSRAM", 0x002838, "D0.w",
//        [](GameRig& rig) { rig.set(ram_vscroll, 0x0120); }},
//   };
//   TEST(Unit09Contract, RegistersAsTheirRowsSay) {
//     for (const ContractRow& row : kRows) expect_contract(row);
//   }
//
// Before the row's set-up every register holds a sentinel, except A5 =
// $FF0000, A6 = $C00000 and A7 = $FFFF00; the set-up then installs fakes,
// fills RAM and ROM and loads the input registers of the path (all units'
// rows are in place first, so a fake replaces a row). The routine runs with
// a pending-unwind count of 1. Afterwards:
//   - a register outside the row holds its value from before the run;
//   - a register on a byte or word row keeps its bits above that width;
//   - A7 is back where it was, A5 is $FF0000 and A6 is the row's a6;
//   - a routine that ends in a return leaves the unwind counter at 1 and
//     the pending-unwind count at 0 (a routine that takes the count over
//     must hand it on at its return; one that does not keeps it pending
//     until its own return).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/game_rig.h"

struct ContractRow {
  const char* name;  // what path this row takes, for the failure text
  uint32_t entry;
  const char* changes;                    // registers the routine may change: "D0.w D3.l A0.l" (.b, .w or .l)
  std::function<void(GameRig&)> arrange;  // fakes, RAM, ROM and input registers
  bool ends_in_return = true;             // false: the path leaves by a tail transfer or an unwind
  uint32_t a6 = kGameVdpData;             // A6 expected at the return
};

inline const char* contract_reg_name(int i) {
  static const char* const kNames[16] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                         "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
  return kNames[i & 15];
}

// A value no routine computes by accident: every byte non-zero and distinct
// per register.
inline uint32_t contract_sentinel(int i) { return 0x5A3C0000u | uint32_t(i + 1) << 12 | uint32_t(0x0E1 + 7 * i); }

// Widths in bytes by register index (D0-D7, A0-A7) from a change list; false
// when the list does not parse.
inline bool contract_parse_changes(const char* text, int widths[16], std::string* error) {
  for (int i = 0; i < 16; ++i) widths[i] = 0;
  const std::string s = text ? text : "";
  size_t at = 0;
  while (at < s.size()) {
    if (s[at] == ' ') {
      ++at;
      continue;
    }
    if (at + 4 > s.size() || (s[at] != 'D' && s[at] != 'A') || s[at + 1] < '0' || s[at + 1] > '7' || s[at + 2] != '.') {
      *error = "bad change list \"" + s + "\"";
      return false;
    }
    const int reg = (s[at] == 'A' ? 8 : 0) + (s[at + 1] - '0');
    const char w = s[at + 3];
    widths[reg] = w == 'b' ? 1 : w == 'w' ? 2 : w == 'l' ? 4 : -1;
    if (widths[reg] < 0 || (reg >= 8 && widths[reg] != 4)) {
      *error = "bad width in \"" + s + "\" (address registers change as .l)";
      return false;
    }
    at += 4;
  }
  return true;
}

// Runs the row and returns what broke the contract (empty when nothing did).
inline std::vector<std::string> contract_violations(const ContractRow& row) {
  std::vector<std::string> out;
  int widths[16];
  std::string error;
  if (!contract_parse_changes(row.changes, widths, &error)) {
    out.push_back(error);
    return out;
  }
  GameRig rig;
  rig.all_units();
  for (int i = 0; i < 8; ++i) g_cpu.d[i] = contract_sentinel(i);
  for (int i = 0; i < 5; ++i) g_cpu.a[i] = contract_sentinel(8 + i);
  g_cpu.a[5] = kGameRamBase;
  g_cpu.a[6] = kGameVdpData;
  g_cpu.a[7] = 0xFFFF00;
  if (row.arrange) row.arrange(rig);
  rig.install();
  const M68kState pre = g_cpu;
  pending_unwind = 1;
  *unwind_target = 0;
  const GameRun run = rig.run(row.entry);
  char text[160];
  if (!run.finished) {
    out.push_back(game_entry_name(row.entry) + " did not return");
    return out;
  }
  if (row.ends_in_return && (*unwind_target != 1 || pending_unwind != 0)) {
    std::snprintf(text, sizeof text, "unwind counter %d and pending-unwind count %d at the return (1 and 0 expected)",
                  int(*unwind_target), int(pending_unwind));
    out.push_back(text);
  }
  *unwind_target = 0;
  pending_unwind = 0;
  for (int i = 0; i < 13; ++i) {  // A5 and A6 have fixed values, A7 its own check
    const uint32_t before = i < 8 ? pre.d[i] : pre.a[i - 8];
    const uint32_t after = i < 8 ? g_cpu.d[i] : g_cpu.a[i - 8];
    const uint32_t keep = widths[i] == 0   ? 0xFFFFFFFFu
                          : widths[i] == 1 ? 0xFFFFFF00u
                          : widths[i] == 2 ? 0xFFFF0000u
                                           : 0;
    if ((before & keep) == (after & keep)) continue;
    if (widths[i] == 0) {
      std::snprintf(text, sizeof text, "%s changed outside its row: $%08X -> $%08X", contract_reg_name(i), before,
                    after);
    } else {
      std::snprintf(text, sizeof text, "%s changed above its %s width: $%08X -> $%08X", contract_reg_name(i),
                    widths[i] == 1 ? "byte" : "word", before, after);
    }
    out.push_back(text);
  }
  if (g_cpu.a[7] != pre.a[7]) {
    std::snprintf(text, sizeof text, "A7 not restored: $%08X -> $%08X", pre.a[7], g_cpu.a[7]);
    out.push_back(text);
  }
  if (g_cpu.a[5] != kGameRamBase && widths[13] == 0) {
    std::snprintf(text, sizeof text, "A5 is $%08X at the return ($00FF0000 expected)", g_cpu.a[5]);
    out.push_back(text);
  }
  if (g_cpu.a[6] != row.a6 && widths[14] == 0) {
    std::snprintf(text, sizeof text, "A6 is $%08X at the return ($%08X expected)", g_cpu.a[6], row.a6);
    out.push_back(text);
  }
  return out;
}

inline void expect_contract(const ContractRow& row) {
  for (const std::string& v : contract_violations(row))
    ADD_FAILURE() << game_entry_name(row.entry) << " (" << row.name << "): " << v;
}
