// The operations the mods pages (view 4) share, on the product's
// ModsHostApi (host/host_settings_mods.h). Every slot is tested before it is
// called; records are zero-filled before each call.
#pragma once

struct LauncherModel;

// Sets mods_status after a failed mods-table call: the table's last error,
// or "The mod operation failed." when it has none.
void mods_error_message(LauncherModel* m);
