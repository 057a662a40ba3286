// The ROM picker: the desktop's own open-file dialog through the shared
// dialog programs layer (platform/file_dialog.h).
#pragma once
#include <cstddef>

// Asks for the ROM; title "Select %s ROM" with the game title (or
// "Tralven/Pelandor"). 1 with the chosen path in out; 0 when the user
// cancelled, no picker program is installed or there is no display.
int host_file_dialog_open_rom(const char* game_title, char* out, size_t size);
