// The drawing of the moderation list's menu and dialogs: the player context
// menu on names (online list, member rows, chat lines), the "Ignored &
// Blocked" list dialog and the "Report Message" dialog. Their decisions are
// moderation_dialogs.h's; this only lays out widgets. All of it needs
// netplay: without a table nothing is drawn and moderation.ini is never
// written.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Right after drawing a player's name: the "##player_menu" context popup of
// that item (right mouse button), only in online browse mode. An empty
// account id gives the two signed-out lines; message_ref (may be null) offers
// "Report Message...".
void menu_player(LauncherModel* m, const LauncherTheme& theme, const char* account_id, const char* display_name,
                 const char* message_ref);
// The two dialogs, at their place in the modal order.
void modal_moderation_list(LauncherModel* m, const LauncherTheme& theme);
void modal_report_message(LauncherModel* m, const LauncherTheme& theme);
