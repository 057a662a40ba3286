// The dashboard's "controller" page: one bordered cell per player with the
// title, the pad picture, the pad-type buttons, the input-source selector,
// "Configure" and the connection dot; and the selector's entries, shared
// with the controller configuration page.
//
// Main thread only, inside the launcher's frame.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;
struct GamepadInfo;

constexpr int kInputSourceMaxPads = 32;

// One gamepad entry of the selector, built afresh while the combo is open.
struct InputSourceEntry {
  char guid[40];
  char name[64];  // "Controller" for an empty name or "Gamepad"
  int32_t instance;  // 0 when not connected
  uint8_t connected;
};

// The card (page id "controller").
void page_controller(LauncherModel* m, const LauncherTheme& theme);
// The entries of an open input-source combo for port 0..7, and the choice.
// Call between ImGui::BeginCombo and ImGui::EndCombo.
void draw_input_source_combo(LauncherModel* m, int port);

// ---- Pieces, for the pages and their tests ----

// Columns of the card for n players in width w with gap g; *cell_w gets the
// cell width (w itself when the division leaves less than 1).
int controller_card_columns(float width, float gap, int players, float* cell_w);
// The gamepad entries of port's selector (at most cap, at most 32) from the
// connected pads; returns the count.
int input_source_entries(const LauncherModel* m, int port, const GamepadInfo* pads, int pad_count,
                         InputSourceEntry* out, int cap);
// True when another of the first player-count ports (port excluded) is on a
// gamepad with this GUID: the entry is shown disabled.
bool input_source_taken(const LauncherModel* m, int port, const char* guid);
// The entries an input-source combo drew while a log is installed: shown
// text, flags and the centre of each entry (screen coordinates). For tests.
struct InputSourceLog {
  char text[40][80];
  uint8_t disabled[40];
  uint8_t selected[40];
  float x[40], y[40];
  int count;
};
// Installs log (null: none) and empties it.
void input_source_log(InputSourceLog* log);
// A gamepad port that carries a GUID from the settings but no pad yet takes
// the connected pad with that GUID (its instance id and name).
void input_source_sync(LauncherModel* m);
// The title of player i's cell ("PLAYER 2", or "PLAYER 1 / NETPLAY" with
// the local seat while netplay is usable).
void controller_card_title(const LauncherModel* m, int player, char* out, int size);
