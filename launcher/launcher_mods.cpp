#include "launcher/launcher_mods.h"

#include "host/host_settings_mods.h"
#include "launcher/launcher_model.h"

void mods_error_message(LauncherModel* m) {
  if (!m) return;
  const ModsHostApi* api = m->desc.mods_api;
  const char* text = (api && api->mods_last_error) ? api->mods_last_error(api->user) : nullptr;
  launcher_copy_text(m->mods_status, sizeof m->mods_status, (text && *text) ? text : "The mod operation failed.");
}
