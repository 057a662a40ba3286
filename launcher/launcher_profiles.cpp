// The platform rows. Row 0 is the console this product runs on; the other
// rows serve platforms other products of the launcher select, and two of them
// (the disc console and the two-player cartridge console) are the fallbacks
// for a title no row claims.
#include "launcher/launcher_model.h"

namespace {

constexpr PlatformAction kTralvenActions[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},    {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
constexpr PlatformPadType kTralvenPads[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
// "save" shows only for a game with battery RAM (the host then passes its save path).
const char* const kTralvenDashboard[] = {"game", "controller", "save", nullptr};
const char* const kVideoAudio[] = {"video", "audio", nullptr};
const char* const kControllerConfig[] = {"controller_config", nullptr};
const char* const kTralvenPatterns[] = {"*.bin", "*.pel", "*.tra", "*.spel"};

// A disc console: many actions, two analogue sticks, memory cards.
constexpr PlatformAction kDiscActions[] = {
    {"Up", 0},        {"Down", 1},       {"Left", 2},       {"Right", 3},      {"Cross", 4},
    {"Circle", 5},    {"Square", 6},     {"Triangle", 7},   {"L1", 8},         {"R1", 9},
    {"L2", 10},       {"R2", 11},        {"Start", 12},     {"Select", 13},    {"L3", 14},
    {"R3", 15},       {"LS Up", 16},     {"LS Down", 17},   {"LS Left", 18},   {"LS Right", 19},
    {"RS Up", 20},    {"RS Down", 21},   {"RS Left", 22},   {"RS Right", 23},
};
constexpr PlatformPadType kDiscPads[] = {{0, "Digital", 16}, {1, "Analog", 24}};
const char* const kDiscDashboard[] = {"game", "controller", "save", nullptr};
const char* const kDiscSettings[] = {"video", "audio", "system", "hotkeys", nullptr};
const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.iso", "*.chd"};
const char* const kDiscScreens[] = {"Raw", "CRT", "Composite", "Trinitron"};

// A small cartridge console: d-pad, two buttons, start, select.
constexpr PlatformAction kCartActions[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
const char* const kCartDashboard[] = {"game", "controller", nullptr};
const char* const kCartPatterns[] = {"*.rom", "*.bin"};

// A handheld: shoulder buttons, one player.
constexpr PlatformAction kHandheldActions[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
const char* const kHandheldPatterns[] = {"*.hdg", "*.bin"};
// Some of its cartridges read sunlight.
const char* const kHandheldSettings[] = {"video", "audio", "solar", "hotkeys", nullptr};

// A four-player console with a fixed binding grid.
constexpr PlatformAction kQuadActions[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
constexpr int32_t kQuadGrid[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const char* const kQuadPatterns[] = {"*.qrt", "*.bin"};
// Its pads take a cartridge adapter for the handheld's cartridges.
const char* const kQuadDashboard[] = {"game", "controller", "tpak", nullptr};

#define TVX_N(a) int32_t(sizeof(a) / sizeof((a)[0]))

// Fields in the record's order:
// id, title, title_alt, key, media, actions, count, pad, extra pads, max players,
// key slots, pad types, count, pad bindings, grid, rows, cols, save kind, slots,
// memcard fallback, ws cells, media kind, disc probe, hotkeys, dashboard,
// settings, controller, screens, count, patterns, count, description,
// renderers, rate lock, brand, wordmark.
const PlatformProfile kProfiles[kLauncherProfileCount] = {
    {"tralven", "ZUVO TRALVEN", "TRALVEN", "tralven", "ROM", kTralvenActions, TVX_N(kTralvenActions),
     "pad_tralven.tga", {nullptr, nullptr}, 2, 1, kTralvenPads, TVX_N(kTralvenPads), 1, nullptr, 0, 0, 1, 1,
     nullptr, 1, 0, nullptr, 0u, kTralvenDashboard, kVideoAudio, kControllerConfig, nullptr, 0,
     kTralvenPatterns, TVX_N(kTralvenPatterns), "Zuvo Tralven ROM (.bin/.pel/.tra/.spel)", {nullptr, nullptr},
     nullptr, "brand_tralven.tga", nullptr},
    {"orbis_disc", "ORBIS DISC", "ORBIS", "orbis", "Disc", kDiscActions, TVX_N(kDiscActions), "pad_disc.tga",
     {"pad_disc_analog.tga", "pad_disc_mouse.tga"}, 8, 2, kDiscPads, TVX_N(kDiscPads), 1, nullptr, 0, 0, 2, 2,
     nullptr, 0, 1, nullptr, 0x7FFFu, kDiscDashboard, kDiscSettings, kControllerConfig, kDiscScreens,
     TVX_N(kDiscScreens), kDiscPatterns, TVX_N(kDiscPatterns), "Disc image (.cue/.bin/.iso/.chd)",
     {"Software", "OpenGL"}, nullptr, "brand_disc.tga", "wordmark_disc.tga"},
    {"pico_cart", "PICO CART", nullptr, "pico", "Cartridge", kCartActions, TVX_N(kCartActions), "pad_pico.tga",
     {nullptr, nullptr}, 2, 1, nullptr, 0, 1, nullptr, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0x1FFu,
     kCartDashboard, kVideoAudio, kControllerConfig, nullptr, 0, kCartPatterns, TVX_N(kCartPatterns),
     "Cartridge image (.rom/.bin)", {nullptr, nullptr}, nullptr, "brand_pico.tga", nullptr},
    {"lumen_hand", "LUMEN HANDHELD", "LUMEN", "lumen", "Cartridge", kHandheldActions, TVX_N(kHandheldActions),
     "pad_lumen.tga", {nullptr, nullptr}, 1, 1, nullptr, 0, 1, nullptr, 0, 0, 1, 1, nullptr, 0, 0, nullptr,
     0x3FFFu, kCartDashboard, kHandheldSettings, kControllerConfig, nullptr, 0, kHandheldPatterns,
     TVX_N(kHandheldPatterns), "Handheld cartridge (.hdg/.bin)", {nullptr, nullptr}, nullptr,
     "brand_lumen.tga", nullptr},
    {"quadra", "QUADRA 64", "QUADRA", "quadra", "Cartridge", kQuadActions, TVX_N(kQuadActions), "pad_quadra.tga",
     {nullptr, nullptr}, 4, 1, nullptr, 0, 1, kQuadGrid, 3, 4, 1, 1, nullptr, 0, 0, nullptr, 0x1FFFu,
     kQuadDashboard, kVideoAudio, kControllerConfig, nullptr, 0, kQuadPatterns, TVX_N(kQuadPatterns),
     "Cartridge image (.qrt/.bin)", {"Software", "OpenGL"}, nullptr, "brand_quadra.tga", nullptr},
    {"vesta", "VESTA SYSTEM", nullptr, "vesta", "ROM", kCartActions, TVX_N(kCartActions), "pad_vesta.tga",
     {nullptr, nullptr}, 2, 1, nullptr, 0, 1, nullptr, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0x1FFu,
     kCartDashboard, kVideoAudio, kControllerConfig, nullptr, 0, kCartPatterns, TVX_N(kCartPatterns),
     "ROM image (.rom/.bin)", {nullptr, nullptr}, nullptr, "brand_vesta.tga", nullptr},
    {"nimbus", "NIMBUS", nullptr, "nimbus", "ROM", kQuadActions, TVX_N(kQuadActions), "pad_nimbus.tga",
     {nullptr, nullptr}, 4, 2, nullptr, 0, 1, nullptr, 0, 0, 0, 1, nullptr, 0, 0, nullptr, 0x1FFu,
     kCartDashboard, kVideoAudio, kControllerConfig, nullptr, 0, kQuadPatterns, TVX_N(kQuadPatterns),
     "ROM image (.qrt/.bin)", {nullptr, nullptr}, nullptr, "brand_nimbus.tga", nullptr},
    {"halcyon", "HALCYON", nullptr, "halcyon", "ROM", kHandheldActions, TVX_N(kHandheldActions),
     "pad_halcyon.tga", {nullptr, nullptr}, 2, 1, nullptr, 0, 1, nullptr, 0, 0, 1, 1, nullptr, 0, 0, nullptr,
     0x1FFu, kCartDashboard, kVideoAudio, kControllerConfig, nullptr, 0, kHandheldPatterns,
     TVX_N(kHandheldPatterns), "ROM image (.hdg/.bin)", {nullptr, nullptr}, nullptr, "brand_halcyon.tga",
     nullptr},
    {"emberlink", "EMBERLINK", nullptr, "ember", "ROM", kCartActions, TVX_N(kCartActions), "pad_ember.tga",
     {nullptr, nullptr}, 1, 1, nullptr, 0, 0, nullptr, 0, 0, 0, 1, nullptr, 0, 0, nullptr, 0u, kCartDashboard,
     kVideoAudio, kControllerConfig, nullptr, 0, kCartPatterns, TVX_N(kCartPatterns), "ROM image (.rom/.bin)",
     {nullptr, nullptr}, nullptr, "brand_ember.tga", nullptr},
    {"sable", "SABLE ARCADE", "SABLE", "sable", "ROM", kQuadActions, TVX_N(kQuadActions), "pad_sable.tga",
     {nullptr, nullptr}, 8, 1, nullptr, 0, 1, nullptr, 0, 0, 0, 1, nullptr, 0, 0, nullptr, 0x1FFu,
     kCartDashboard, kVideoAudio, kControllerConfig, nullptr, 0, kQuadPatterns, TVX_N(kQuadPatterns),
     "Arcade set (.qrt/.bin)", {nullptr, nullptr}, nullptr, "brand_sable.tga", nullptr},
    {"corvid", "CORVID", nullptr, "corvid", "ROM", kCartActions, TVX_N(kCartActions), "pad_corvid.tga",
     {nullptr, nullptr}, 2, 1, nullptr, 0, 1, nullptr, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0u, kCartDashboard,
     kVideoAudio, kControllerConfig, nullptr, 0, kCartPatterns, TVX_N(kCartPatterns), "ROM image (.rom/.bin)",
     {nullptr, nullptr}, nullptr, "brand_corvid.tga", nullptr},
};

#undef TVX_N

}  // namespace

const PlatformProfile* launcher_profiles() { return kProfiles; }

const PlatformProfile* launcher_profile_by_title(const char* title) {
  if (!title || !*title) return nullptr;
  for (const PlatformProfile& p : kProfiles) {
    if (launcher_str_ieq(title, p.title) || (p.title_alt && launcher_str_ieq(title, p.title_alt))) return &p;
  }
  return nullptr;
}

const PlatformProfile* launcher_profile_disc_fallback() { return &kProfiles[1]; }
const PlatformProfile* launcher_profile_cart_fallback() { return &kProfiles[2]; }
