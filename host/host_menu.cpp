// The software settings menu of the SDL_Renderer path: the host's spec
// (title, callbacks, standard entries, the widescreen-mod and save-state
// entries) turned into a menu model once at start-up.
#include "host/settings_menu.h"
#include "host/frontend_host.h"
#include "host/host_run_frontend.h"
#include "host/host_video.h"

// has_view_mod is what the game spec already tells host_menu_spec_fill; the
// spec is the one source of truth for the entries.
SettingsMenu* host_menu_build(int /*has_view_mod*/) {
  SettingsMenuSpec spec{};
  host_menu_spec_fill(&spec, host_context());
  return settings_menu_build(&spec);
}

void host_menu_free(SettingsMenu* menu) { settings_menu_destroy(menu); }
