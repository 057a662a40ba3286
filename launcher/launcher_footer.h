// The footer bar under every view: a rule, the left-side control of the
// dashboard ("Skip launcher on boot") or the settings view ("Restore
// Defaults"), and on the ordinary views the PLAY button that checks and
// prepares the game and hands it to the host. Also the large glowing button
// PLAY is drawn with. On the lobby browser (view 3) and in the lobby room
// (view 7) the footer carries the netplay actions instead; both exist only
// with a netplay table.
#pragma once
#include <cstddef>

#include "imgui.h"

struct LauncherModel;
struct LauncherTheme;

// True only when pressed while enabled. The theme is the running loop's.
bool widget_big_button(const char* id, const char* label, ImVec2 size, bool enabled, bool arrow);

// Draws the footer at the cursor across the available width.
void netplay_footer(LauncherModel* m, const LauncherTheme& theme);

// What PLAY does once pressed while enabled: asks about the firmware, or
// prepares the patch (a failure with patching on moves to view 4), then lets
// the mods table save its settings for the launch path. 1 when the exit
// code became 1 (launch), else 0.
int launcher_play_pressed(LauncherModel* m);

// The reason a disabled PLAY gives, with the media label (or "ROM").
const char* launcher_play_disabled_reason(const LauncherModel* m, char* out, int out_size);

// ---- With a netplay table (this product has none: all of this is inert) ----

// The automatch control's label: "⚡ Queued m:ss" while queued, else
// "⚡ Automatch", with the lightning sign as a colour-emoji glyph.
void netplay_automatch_label(const LauncherModel* m, char* out, size_t size);
// Whether the automatch control is enabled (offered, no offer pending), and
// its tooltip.
bool netplay_automatch_enabled(const LauncherModel* m);
const char* netplay_automatch_tooltip(const LauncherModel* m);
// The lobby browser footer's actions.
void netplay_footer_host(LauncherModel* m);
void netplay_footer_network_settings(LauncherModel* m);
void netplay_footer_refresh(LauncherModel* m);
void netplay_footer_automatch(LauncherModel* m);
// The lobby room's "Leave Lobby".
void netplay_footer_leave_lobby(LauncherModel* m);
// The "Automatch" queue choice and the "Match found" offer.
void modal_automatch(LauncherModel* m, const LauncherTheme& theme);
