// The network settings file: the lobby server URL and the preferred address
// and port kept between runs, and the save/cancel steps of the Network
// Settings dialog.
//
// File: "saves/netplay/network settings" under a root folder (the working
// directory in the launcher), no extension, exactly three lines with single
// line feeds:
//   lobby_url=<server_url>
//   preferred_ip=<preferred_ip, or advertised_ip when that is empty>
//   preferred_port=<host_port>
// The file is outside input: it is read with a size cap, line by line in
// pieces of at most 319 bytes, into scratch fields that are committed only
// after the whole file was read.
#pragma once
#include <cstddef>

// The fields of the netplay view state this file fills and saves; same
// names and widths as in the view state, so the view state can hold this
// record (or copy to and from it) when it lands.
struct NetSettingsFields {
  char server_url[256];    // lobby server URL being used and edited
  char host_port[16];      // Host Lobby form; saved as preferred_port
  char advertised_ip[64];  // address shown and used when hosting
  char preferred_ip[64];   // the address the user chose last
};

// Relative location below the root folder.
constexpr const char* kNetSettingsDir1 = "saves";
constexpr const char* kNetSettingsDir2 = "saves/netplay";
constexpr const char* kNetSettingsFile = "saves/netplay/network settings";
// Files beyond this are not ours to read; the defaults stay.
constexpr size_t kNetSettingsMaxBytes = 64 * 1024;

// Fills the fields with the view state's initial values: empty URL, port
// "7777", advertised address "Detecting...", empty preferred address.
void net_settings_defaults(NetSettingsFields* f);

// Builds "<root>/<relative>" (just <relative> for a null or empty root)
// into out. 1 on success, 0 when it does not fit.
int net_settings_path(const char* root, const char* relative, char* out, size_t out_size);

// Reads the settings file below `root`. Known keys with a non-empty value
// override the fields ("lobby_url" the URL, "preferred_ip" both addresses,
// "preferred_port" the port); unknown keys, lines without '=' and values
// holding control characters are ignored; a later line wins. 1 when the file
// was read, 0 (fields unchanged) when it is missing, unreadable or larger
// than kNetSettingsMaxBytes.
int netplay_settings_load(NetSettingsFields* f, const char* root);

// netplay_settings_load, but only the first call in the process reads the
// file; later calls return 0 and change nothing.
int netplay_settings_load_once(NetSettingsFields* f, const char* root);
// Forgets that the file was read, as at process start: for tests, which
// share one process.
void netplay_settings_reset_once_for_tests();

// Creates "saves" and "saves/netplay" below root (existing folders are
// fine) and writes the three lines atomically. A value is written up to its
// first control character, so the file always keeps its three lines.
// 1 on success; 0 when the file cannot be written (callers skip silently).
int netplay_settings_save(const NetSettingsFields* f, const char* root);

// Host callback that takes over a new lobby server URL; may be null.
typedef void (*NetSetServerUrlFn)(void* user, const char* url);

// The dialog's Save (or Enter in the URL field): with an empty URL nothing
// happens and 0 is returned. Otherwise the URL goes to set_url (when given),
// the file is written below root (a failed write is skipped) and 1 is
// returned; the caller then connects and closes the dialog.
int net_settings_dialog_save(NetSettingsFields* f, NetSetServerUrlFn set_url, void* user,
                             const char* root);

// The dialog's Cancel: the URL goes back to the host's current one
// (table_url; null counts as empty). Nothing is written.
void net_settings_dialog_cancel(NetSettingsFields* f, const char* table_url);

// Copies src into dst[size] and cuts it, if needed, at a UTF-8 character
// boundary so no half character is left at the end. Always terminates.
void net_settings_copy_text(char* dst, size_t size, const char* src);
