// The "Host Lobby" dialog: lobby name, lobby type where the host offers a
// choice, seats, spectators, the address and port to advertise and an
// optional password; Create Lobby checks the port on this machine, hands the
// match settings and then the lobby to the host table, and on success
// remembers the endpoint (and writes the network settings file) so the lobby
// room can show it. The password is handed to the table and nowhere else: it
// is never logged nor written to a file. Inert without a netplay table.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// The Max Players choice: its upper limit, whether it is locked, and the
// note a locked choice shows (null when unlocked). `kind_offered` says the
// lobby-type combo was shown, `kind` the type it left chosen.
struct HostSeatChoice {
  int32_t limit;
  bool locked;
  const char* note;
};
HostSeatChoice host_lobby_seat_choice(const LauncherModel* m, bool kind_offered, int32_t kind);

// Create Lobby is enabled: a valid port, a real advertised address and the
// play gating of netplay passed.
bool host_lobby_can_create(const LauncherModel* m);

// Create Lobby pressed (see the dialog's header comment). Failures leave the
// dialog open with host_lobby_status() or lobby_name_error set.
void host_lobby_create(LauncherModel* m);

// The dialog's own status line (empty when none).
const char* host_lobby_status();

// Writes the network settings file in the working directory from the view
// state (a failed write is skipped).
void netplay_write_network_settings(const LauncherModel* m);

void modal_host_lobby(LauncherModel* m, const LauncherTheme& theme);
