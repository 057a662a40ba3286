// Every translated routine of the game, one per 68000 entry point, grouped
// by translation unit. A routine is named rom_ and the six hex digits of its
// entry; it takes no arguments, returns nothing and works on g_cpu (core/xlat.h).
// Each unit's source defines its routines and lists them in its rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/glue.h"

// Unit 1: boot and reset, the Z80 bus request, the raster wait and the options screen with the game set-up.
void rom_000200();
void rom_00033E();
void rom_000378();
void rom_0003F4();
void rom_0004CA();
void rom_0004E8();
void rom_00050A();

// Unit 2: video clears, the sprite upload, packed-data loaders, maze selection and layout scans, panels.
void rom_0008F8();
void rom_000912();
void rom_00092C();
void rom_000944();
void rom_000952();
void rom_000966();
void rom_00098E();
void rom_0009BE();
void rom_0009E2();
void rom_000A06();
void rom_000A2A();
void rom_000A5A();
void rom_000AB2();
void rom_000B46();
void rom_000C8A();
void rom_000D88();
void rom_000E3E();

// Unit 3: maze drawing, the level palette and the text printers.
void rom_000FD0();
void rom_0010EE();
void rom_001166();
void rom_0011B0();
void rom_0011D6();
void rom_00123C();

// Unit 4: the vertical-blank handler, the score adder, extra lives and the player labels.
void rom_001310();
void rom_0013D4();
void rom_0013FA();
void rom_00140C();
void rom_001454();
void rom_00149A();
void rom_0014A8();
void rom_0014AA();

// Unit 5: round flow: next level, round start, maze scroll, player out and the exception return.
void rom_001AC0();
void rom_001B0A();
void rom_001C7C();
void rom_001CB0();
void rom_001CB2();

// Unit 6: player switching, palette effects and background sound.
void rom_001DB6();
void rom_001EA8();
void rom_001F26();
void rom_001FA0();
void rom_001FF2();
void rom_002054();

// Unit 7: pads, pause, messages, the sprite list and the round reset.
void rom_002114();
void rom_002154();
void rom_002158();
void rom_002166();
void rom_00219E();
void rom_0021B8();
void rom_0021D6();
void rom_00222C();
void rom_00227C();
void rom_0022E4();
void rom_0022E6();
void rom_002320();

// Unit 8: contact tests.
void rom_00247C();
void rom_00250C();
void rom_002606();
void rom_002682();
void rom_0026EC();
void rom_0026EE();

// Unit 9: the proximity test, the vertical scroll and the bonus item.
void rom_002828();
void rom_002838();
void rom_00284C();

// Unit 10: the enemies' driver and sprite frames.
void rom_002C7A();
void rom_002ECC();

// Unit 11: enemy movement and steering.
void rom_002FE2();
void rom_00304E();
void rom_003078();

// Unit 12: enemy direction state and random choices.
void rom_0034F0();
void rom_003674();
void rom_00369E();
void rom_003752();
void rom_00375E();
void rom_003780();

// Unit 13: enemy state.
void rom_0037C6();

// Unit 14: the maze tile read-back and the players.
void rom_003AC6();
void rom_003B88();
void rom_003C5A();

// Unit 15: player movement, animation and scroll routines.
void rom_0041E2();
void rom_004232();
void rom_00428E();
void rom_0042E8();
void rom_004318();
void rom_004346();
void rom_004374();
void rom_0043EC();

// Unit 16: eating a cell, the sound command and the cut-scene routine.
void rom_004464();
void rom_00454C();
void rom_00E002();

// Unit 17: cut-scene actors and frame tick, the first front-end screen, the title and the attract screen's loaders.
void rom_00EC20();
void rom_00EC4A();
void rom_00EC90();
void rom_00ECCA();
void rom_00ECCE();
void rom_00EFF4();
void rom_00F086();
void rom_00F186();
void rom_00F1B6();
void rom_00F1E6();
void rom_00F244();

// Unit 18: attract texts and tile border, the attract demo and the end of the demo.
void rom_00F54E();
void rom_00F5A6();
void rom_00F63E();
void rom_00F652();
void rom_00F666();
void rom_00F770();
void rom_00F84C();

// Unit 19: the hand-over to the options screen, the title sprites and the decruncher.
void rom_00F8F8();
void rom_00F904();
void rom_00FD60();
void rom_00FE06();
void rom_00FE12();

// The rows of each unit's source: (entry, routine) sorted ascending, as the
// dispatcher's table takes them. Units are numbered 1 to 19.
struct GameUnitRows {
  const DispatchEntry* rows;
  size_t count;
};
constexpr int kGameUnitCount = 19;
// The closing row of every unit's array (not counted).
constexpr DispatchEntry kGameRowsEnd = {0xFFFFFFFF, nullptr};
template <size_t N>
constexpr GameUnitRows game_unit_rows_of(const DispatchEntry (&rows)[N]) {
  return GameUnitRows{rows, N - 1};
}

// The entries each unit spans, first and last (unit 16 spans the gap
// between the program's two code blocks).
struct GameUnitRange {
  uint32_t first;
  uint32_t last;
};
constexpr GameUnitRange kGameUnitRanges[kGameUnitCount] = {
    {0x000200, 0x00050A}, {0x0008F8, 0x000E3E}, {0x000FD0, 0x00123C}, {0x001310, 0x0014AA}, {0x001AC0, 0x001CB2},
    {0x001DB6, 0x002054}, {0x002114, 0x002320}, {0x00247C, 0x0026EE}, {0x002828, 0x00284C}, {0x002C7A, 0x002ECC},
    {0x002FE2, 0x003078}, {0x0034F0, 0x003780}, {0x0037C6, 0x0037C6}, {0x003AC6, 0x003C5A}, {0x0041E2, 0x0043EC},
    {0x004464, 0x00E002}, {0x00EC20, 0x00F244}, {0x00F54E, 0x00F84C}, {0x00F8F8, 0x00FE12},
};

extern const GameUnitRows kGameUnit01;
extern const GameUnitRows kGameUnit02;
extern const GameUnitRows kGameUnit03;
extern const GameUnitRows kGameUnit04;
extern const GameUnitRows kGameUnit05;
extern const GameUnitRows kGameUnit06;
extern const GameUnitRows kGameUnit07;
extern const GameUnitRows kGameUnit08;
extern const GameUnitRows kGameUnit09;
extern const GameUnitRows kGameUnit10;
extern const GameUnitRows kGameUnit11;
extern const GameUnitRows kGameUnit12;
extern const GameUnitRows kGameUnit13;
extern const GameUnitRows kGameUnit14;
extern const GameUnitRows kGameUnit15;
extern const GameUnitRows kGameUnit16;
extern const GameUnitRows kGameUnit17;
extern const GameUnitRows kGameUnit18;
extern const GameUnitRows kGameUnit19;

// The rows of unit 1 to 19; an empty record for any other number.
GameUnitRows game_unit_rows(int unit);
