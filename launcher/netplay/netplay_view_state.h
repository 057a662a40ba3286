// The netplay part of the launcher model: what the netplay pages show and
// edit. No field owns memory; texts are fixed buffers, always terminated.
// Without a netplay table (this product passes none) it stays as the model
// build leaves it and nothing reads it.
#pragma once
#include <cstdint>

#include "launcher/netplay/moderation_dialogs.h"

struct AddressEntry {
  char address[64];  // an IP address
  char label[64];    // network name; empty shows the address alone
};

struct NetplayViewState {
  uint8_t local_lobby;  // in a LAN/direct lobby; stands in for in_lobby
  int32_t browse_mode;  // 1 LAN and direct address, other values online
  int32_t selected_lobby;
  char name_edit[64];
  char server_url[256];
  char host_lobby_name[96];
  char host_password[64];
  char host_port[16];
  char advertised_ip[64];
  char preferred_ip[64];
  int32_t address_count;
  AddressEntry addresses[8];
  char lobby_endpoint[96];
  uint8_t host_lan_only;
  uint8_t server_active;
  char direct_ip[64];
  char direct_port[16];
  char join_password[64];
  char status[160];
  char name_error[128];
  uint8_t name_prompted;
  char lobby_name_error[128];
  int32_t input_delay;
  uint8_t manual_delay;
  int32_t prediction;
  uint8_t manual_prediction;
  uint8_t rollback;
  int32_t host_max_players;
  int32_t lobby_seats;
  char public_ip[64];
  uint8_t public_ip_asked;
  char lobby_chat_input[256];
  char server_chat_input[256];
  int32_t lobby_chat_serial;
  int32_t server_chat_serial;
  uint8_t lobby_chat_refocus;
  uint8_t server_chat_refocus;
  // Open flags of the netplay dialogs.
  uint8_t player_name_open;
  uint8_t host_lobby_open;
  uint8_t network_settings_open;
  uint8_t join_lobby_open;
  uint8_t join_direct_open;
  uint8_t automatch_open;
  uint8_t match_found_open;
  uint8_t lobby_settings_open;
  uint8_t lobby_mods_open;
  uint8_t player_menu_open;
  ModerationReportForm report;  // its own open flag
  // Latches the run loop clears on lobby changes.
  uint8_t browser_list_requested;  // the lobby browser asked for its list
  uint8_t browser_opened_at_start; // the browser was the start view
  uint8_t room_flags[2];           // the two lobby-room flags leaving clears
  uint8_t match_settings_latched;  // lobby settings read from the host
};
