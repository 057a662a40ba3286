// The lobby room (view 7): the seat tables of players and spectators with
// drag and drop between rows ("NETPLAY_MEMBER_SLOT", the 32-bit seat number)
// and the host's kick button, the notes about the match, and the chat panel
// that also serves the lobby browser's server chat. Everything comes from the
// host table through the per-frame lobby snapshot. Without a table (this
// product) the page draws nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/netplay/netplay_ops.h"

struct LauncherModel;
struct LauncherTheme;
struct ImGuiInputTextCallbackData;

constexpr const char* kMemberSlotPayload = "NETPLAY_MEMBER_SLOT";

// One seat table's rows: the snapshot's member array and taken flags, the
// number of rows, the seat number of the first row, and its row prefix.
struct LobbySeatGroup {
  const LobbyMember* members;
  const uint8_t* taken;
  int32_t rows;
  int32_t first_seat;
  bool spectator;
  char prefix;  // 'P' players, 'S' spectators
};

// Group 0 the player seats; group 1 the spectator places when there are any.
struct LobbySeatGroups {
  LobbySeatGroup group[2];
  int count;
};
LobbySeatGroups lobby_seat_groups(const LobbySnapshot& s);

// View 7, with the room's dialogs.
void page_lobby(LauncherModel* m, const LauncherTheme& theme);

// An optional title, then the six-column table of rows first_row ..
// first_row + row_count - 1 of one group.
void lobby_member_table(LauncherModel* m, const LauncherTheme& theme, const LobbySeatGroups& groups,
                        const char* table_id, const char* title, int group, int first_row, int row_count);
// One 42-high row: drag handle and drop target, label, name with the player
// menu, status, latency and the kick button.
void lobby_member_row(LauncherModel* m, const LauncherTheme& theme, const LobbySeatGroups& groups, int group,
                      int row, bool viewer_is_host, float text_height);

// A row can be dragged (see the drop rules below).
bool lobby_row_draggable(const NetplayHostApi* api, const LobbySeatGroups& groups, int group, int row,
                         bool viewer_is_host);
// A drop of the row on `source_seat` onto (group, row): moves, requests a
// seat or a swap, or refuses with a line in status.
void lobby_member_drop(LauncherModel* m, const LobbySeatGroups& groups, int32_t source_seat, int group, int row,
                       bool viewer_is_host);

// The three chat slots of the lobby chat or of the server chat.
struct NetplayChatSlots {
  void* user;
  int32_t (*send)(void* u, const char* text);
  int32_t (*count)(void* u);
  int32_t (*get)(void* u, int32_t index, ChatMessage* out);
  bool present() const { return send && count && get; }
};
NetplayChatSlots netplay_lobby_chat_slots(const NetplayHostApi* api);
NetplayChatSlots netplay_server_chat_slots(const NetplayHostApi* api);

// The chat log and input line.
void netplay_chat_panel(LauncherModel* m, const LauncherTheme& theme, const NetplayChatSlots& slots, const char* id,
                        const char* title, const char* empty_text, const char* hint, const char* failure_text,
                        char* input, size_t input_size, int32_t* serial, uint8_t* refocus);
// Sending the input line: blanks around it are dropped; nothing left sends
// nothing. 0 from the send slot clears the input; another answer keeps it
// and puts failure_text in status. True when the slot accepted the text.
bool netplay_chat_send(LauncherModel* m, const NetplayChatSlots& slots, char* input, size_t input_size,
                       const char* failure_text);
// A chat line is drawn: system lines always; others unless their author is
// another player on the moderation list.
bool netplay_chat_line_shown(const ChatMessage& msg);
// The text-edit callback of the chat input: keeps emoji clusters as their
// glyphs while typing. Acts only on the edit event; always 0.
int chat_input_callback(ImGuiInputTextCallbackData* data);
