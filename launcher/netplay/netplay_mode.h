// How the user chooses to play before any lobby is shown: the choice page
// (view 8) with its two large cards, the sign-in page (view 9) that online
// play leads to when the lobby server offers accounts, and the "Player Name"
// dialog. Sign-in itself is the host table's: the launcher only asks it to
// start in the browser and reads the account state back; it keeps no token.
// Without a netplay table (this product) none of them draws anything.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// A large selectable card, width x 150, with a title and a wrapped
// description; the cursor ends 164 below its top. True when clicked.
bool widget_choice_card(const LauncherTheme& theme, const char* id, const char* title, const char* description,
                        float width, bool emphasised);
// The width of each of the two cards for an available width.
float netplay_mode_card_width(float available);

// View 8: "LAN / Direct IP" or "Online Netplay".
void page_netplay_mode(LauncherModel* m, const LauncherTheme& theme);
// View 9: start the browser sign-in, wait for it, or go back.
void page_sign_in(LauncherModel* m, const LauncherTheme& theme);
// The "Player Name" dialog, shown while its open flag is set.
void modal_player_name(LauncherModel* m, const LauncherTheme& theme);

// The dialog's Save (also Enter): nothing for an empty name; a refused name
// keeps the dialog open with its error. True when the dialog closed.
bool netplay_player_name_save(LauncherModel* m);
// The dialog's Cancel: back to the current display name, or, when there is
// none, to the dashboard.
void netplay_player_name_cancel(LauncherModel* m);
// Starts the online lobby browser (view 3).
void netplay_start_online_browser(LauncherModel* m);
// Forgets both waits (the state of a fresh process).
void netplay_mode_reset_timers();
