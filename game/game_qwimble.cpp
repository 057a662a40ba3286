// Qwimble's GameSpec and GameProfile. The runtime is generic; these two
// records, the interrupt driver behind their hooks and the full-maze view
// adapt it to this one game. The ROM identity is an input of the build: the
// translated routines are bound to the addresses of exactly one image.
#include "game/game_qwimble.h"

#include "core/driver.h"
#include "core/view_mod.h"
#include "tvx_build_config.h"

namespace {

struct ParsedNumber {
  uint32_t value;
  bool present;  // the text was non-empty and well formed
};

constexpr int hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                                          : -1;
}

constexpr bool has_hex_prefix(const char* s) { return s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// Up to 8 hexadecimal digits after an optional "0x".
constexpr ParsedNumber parse_crc(const char* s) {
  if (has_hex_prefix(s)) s += 2;
  uint32_t v = 0;
  int n = 0;
  for (; s[n]; ++n) {
    const int d = hex_digit(s[n]);
    if (d < 0 || n >= 8) return {0, false};
    v = v << 4 | uint32_t(d);
  }
  return {v, n > 0};
}

// Decimal, or hexadecimal after "0x"; at most 32 bits.
constexpr ParsedNumber parse_size(const char* s) {
  const bool hex = has_hex_prefix(s);
  if (hex) s += 2;
  uint64_t v = 0;
  int n = 0;
  for (; s[n]; ++n) {
    const int d = hex ? hex_digit(s[n]) : (s[n] >= '0' && s[n] <= '9' ? s[n] - '0' : -1);
    if (d < 0) return {0, false};
    v = v * (hex ? 16 : 10) + uint64_t(d);
    if (v > 0xFFFFFFFFull) return {0, false};
  }
  return {uint32_t(v), n > 0};
}

// Exactly 64 hexadecimal digits.
constexpr bool is_sha256_text(const char* s) {
  int n = 0;
  for (; s[n]; ++n)
    if (hex_digit(s[n]) < 0) return false;
  return n == 64;
}

constexpr ParsedNumber kRomSize = parse_size(TVX_ROM_SIZE_TEXT);
constexpr ParsedNumber kRomCrc = parse_crc(TVX_ROM_CRC32_TEXT);
constexpr const char* kRomSha = is_sha256_text(TVX_ROM_SHA256_TEXT) ? TVX_ROM_SHA256_TEXT : nullptr;

static_assert(parse_crc("0xDEADbeef").value == 0xDEADBEEF && parse_crc("0xDEADbeef").present);
static_assert(!parse_crc("123456789").present && !parse_crc("12G").present && !parse_crc("").present);
static_assert(parse_size("131072").value == 131072 && parse_size("0x20000").value == 0x20000);
static_assert(!parse_size("12k").present && !parse_size("4294967296").present);

constexpr GameSpec kSpec = [] {
  GameSpec s{};
  s.view_mod = &kMazeViewOps;
  s.player_ports = 0;
  s.can_save = can_save_now;
  s.state_resume = game_resume;
  s.irq_hold_fn = set_irq_hold;
  s.save_hint = "Save states can be made during play, not on the title or demo screens.";
  s.title = "Qwimble";
  s.game_id = "QWIMB";
  s.launcher_image = nullptr;
  s.rom_crc32 = kRomCrc.value;
  s.rom_window = kQwimbleRomWindow;
  s.rom_sha256 = kRomSha;
  s.floor_default = 1;
  s.sram_range[0] = 0;
  s.sram_range[1] = 0;
  s.start_entry = game_start;
  s.vblank_entry = raise_vblank;
  s.legacy_restart_pc = 0;
  s.continue_pc = 0;
  s.pc_hook = game_pc_hook;
  s.driver_save = save_driver_state;
  s.driver_load = load_driver_state;
  s.rom_size = kRomSize.present ? kRomSize.value : 0;
  s.rom_crc32_present = kRomCrc.present ? 1 : 0;
  return s;
}();

constexpr GameProfile kProfile = [] {
  GameProfile p{};
  p.stack_top = 0x1000000;
  p.service_sp = 0x1000000;
  return p;
}();

}  // namespace

const GameSpec* game_qwimble_spec() { return &kSpec; }
const GameProfile* game_qwimble_profile() { return &kProfile; }

void game_qwimble_install() {
  game_spec_install(&kSpec, &kProfile);
  size_t count = 0;
  const DispatchEntry* entries = game_qwimble_entries(&count);
  dispatch_install_table(entries, count);
  dispatch_install_hook_pcs(kDriverHookPcs, sizeof kDriverHookPcs / sizeof kDriverHookPcs[0]);
  driver_reset();
}
