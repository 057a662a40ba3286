// Calls run_window the way the host does, with this product's descriptor
// built by the host's own functions, while SDL virtual game controllers are
// attached: PAD_COUNT of them (1 or 2; 1 when unset), named "Virtual Pad One"
// and "Virtual Pad Two". The first pad attached (SDL instance 0) is driven
// by function keys of the launcher's own script (QEL_SCRIPT "key:" commands),
// seen by an SDL event watch as the key is pushed:
//   F5 / F6   button 0 (A) down / up
//   F7 / F8   axis 0 (left stick x) to +30000 / back to 0
// While a binding capture runs the launcher takes every key itself and binds
// none of these during a pad capture.
// Prints key=value lines: the result, and each of the first two ports'
// device and pad GUID as handed back, and the GUID of each attached pad.
//   pad_launcher <settings.ini path>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game_qwimble.h"
#include "host/host_entry.h"
#include "host/host_launcher_handoff.h"
#include "launcher/launcher_entry.h"
#include "host/input_pads.h"

namespace {

SDL_Joystick* g_pad = nullptr;

int drive_pad(void*, SDL_Event* e) {
  if (e->type != SDL_KEYDOWN || !g_pad) return 1;
  switch (e->key.keysym.sym) {
    case SDLK_F5:
      SDL_JoystickSetVirtualButton(g_pad, 0, SDL_PRESSED);
      break;
    case SDLK_F6:
      SDL_JoystickSetVirtualButton(g_pad, 0, SDL_RELEASED);
      break;
    case SDLK_F7:
      SDL_JoystickSetVirtualAxis(g_pad, 0, 30000);
      break;
    case SDLK_F8:
      SDL_JoystickSetVirtualAxis(g_pad, 0, 0);
      break;
    default:
      break;
  }
  return 1;
}

int attach(const char* name, Uint16 product) {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.vendor_id = 0x1209;
  d.product_id = product;
  d.name = name;
  return SDL_JoystickAttachVirtualEx(&d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pad_launcher <settings.ini>\n");
    return 2;
  }
  const char* settings_path = argv[1];
  const char* count_env = std::getenv("PAD_COUNT");
  const int pads = count_env && std::atoi(count_env) == 2 ? 2 : 1;

  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  if (SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "pad_launcher: SDL_Init: %s\n", SDL_GetError());
    return 2;
  }
  static const char* const kNames[2] = {"Virtual Pad One", "Virtual Pad Two"};
  for (int i = 0; i < pads; ++i) {
    if (attach(kNames[i], Uint16(0x100 + i)) < 0) {
      std::fprintf(stderr, "pad_launcher: attach: %s\n", SDL_GetError());
      return 2;
    }
  }
  char guids[2][40] = {};
  for (int i = 0; i < pads; ++i) SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guids[i], sizeof guids[i]);
  g_pad = SDL_JoystickOpen(0);
  SDL_AddEventWatch(drive_pad, nullptr);

  game_qwimble_install();
  HostGameInfo game{};
  host_game_info_builtin(&game);
  host_settings_defaults();
  host_settings_load(settings_path);
  PlayerInputConfig players[kInputPlayers];
  for (int p = 0; p < kInputPlayers; ++p) players[p] = *input_config(p);
  LauncherSettings block;
  launcher_settings_fill(&block, host_settings(), players);

  ProductInfo info{};
  info.title = game.title;
  info.player_ports = game.player_ports;
  info.binding_path = settings_path;
  info.mods = widescreen_mod_provider(game.view_mod, settings_path);
  ProductDescriptor desc;
  product_descriptor_fill(&desc, &info);

  char title[200];
  std::snprintf(title, sizeof title, "%s \xE2\x80\x94 Zuvo Tralven Launcher", game.title ? game.title : "Tralven");
  char out[600] = "";
  const int result = run_window(title, &block, &desc, "assets", nullptr, out, sizeof out);
  std::printf("result=%d\n", result);
  for (int p = 0; p < 2; ++p) std::printf("device%d=%d\nguid%d=%s\n", p + 1, block.device[p], p + 1, block.pad_guid[p]);
  for (int i = 0; i < pads; ++i) std::printf("pad%d=%s\n", i + 1, guids[i]);
  // The launcher may have shut SDL down on its way out (and the pads with it).
  if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
    SDL_DelEventWatch(drive_pad, nullptr);
    if (g_pad) SDL_JoystickClose(g_pad);
  }
  SDL_Quit();
  return 0;
}
