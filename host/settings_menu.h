// The settings menu model: a small, callback-driven menu of settings grouped
// into categories. It holds no setting values: every value is read, written
// and acted on through the owner's callbacks (SettingsMenuSpec), which
// identify entries by their key. The model keeps the entries, the distinct
// categories in order of first appearance, the navigation state (closed,
// category list, or the entries of one category with a cursor), a status
// line shown for a number of drawn frames, and two look values (how much the
// game picture is darkened and how solid the panel is).
//
// Two owners build one each: the host on the SDL_Renderer path (drawn by
// settings_menu_render_software below) and the in-game frontend on the GL
// path (drawn with its own UI). The records the owners fill
// (SettingsMenuEntry, SettingsMenuSpec) live with the host's interface.
//
// Every operation accepts a null menu, entry or buffer and then does nothing
// (answering 0 or null). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/frontend_host.h"

constexpr size_t kSettingsMenuStatusSize = 48;  // including the terminator
constexpr size_t kSettingsMenuEditSize = 128;   // including the terminator
constexpr int32_t kSettingsMenuStatusFrames = 180;  // settings_menu_set_status
constexpr int32_t kSettingsMenuFlashFrames = 90;    // "Saved" / "Done" after a change
constexpr float kSettingsMenuDefaultDim = 150.0f / 255.0f;

// settings_menu_input codes.
enum : int {
  kSettingsMenuInputOpenClose = 0,
  kSettingsMenuInputBack = 1,
  kSettingsMenuInputUp = 2,
  kSettingsMenuInputDown = 3,
  kSettingsMenuInputLeft = 4,
  kSettingsMenuInputRight = 5,
  kSettingsMenuInputAccept = 6,
};

struct SettingsMenu {
  // Copied from the SettingsMenuSpec (texts and arrays are the owner's, not copied).
  const char* title;
  const char* subtitle;
  const SettingsMenuEntry* entries;
  size_t entry_count;
  void* user;
  int (*get)(void* user, const char* key, int32_t* value);
  int (*set)(void* user, const char* key, int32_t value);
  int (*activate)(void* user, const char* key);
  int (*enabled)(void* user, const char* key);
  void (*changed)(void* user);
  void (*open_changed)(void* user, int open);
  int (*format)(void* user, const char* key, char* buffer, size_t size);
  int (*set_text)(void* user, const char* key, const char* text, SettingsMenu* menu);
  const char* platform_id;
  const char* accept_hint;
  const char* back_hint;
  uint64_t layout_flags;

  const char** categories;  // one slot per entry; category_count in use
  size_t category_count;
  size_t current_category;
  size_t cursor;  // within the entered category
  uint32_t is_open;
  uint32_t in_category;
  int32_t status_frames;
  char status[kSettingsMenuStatusSize];

  // What settings_menu_build allocated (null otherwise); freed with the menu.
  SettingsMenuEntry* owned_entries;
  const char** owned_view_labels;
  int32_t* owned_view_values;

  int32_t editing_text;
  char edit_buffer[kSettingsMenuEditSize];

  float dim;      // 0..1: darkening of the game picture behind the menu
  float opacity;  // 0..1: how solid the panel is
};

// Standard entries from spec->capabilities (and view_mode_mask), followed by
// copies of the extra entries. Null for a null spec, no entries at all, or
// when memory runs out.
SettingsMenu* settings_menu_build(const SettingsMenuSpec* spec);
// A menu over spec->entries as they are (they must outlive the menu). Null
// when there are none.
SettingsMenu* settings_menu_create(const SettingsMenuSpec* spec);
// Reports the close first when open.
void settings_menu_destroy(SettingsMenu* menu);

int settings_menu_is_open(const SettingsMenu* menu);
// Back to the category list (highlighted category kept); reports the open
// when it was closed.
void settings_menu_open(SettingsMenu* menu);
// Ends text editing; reports the close when it was open.
void settings_menu_close(SettingsMenu* menu);
// One navigation input (kSettingsMenuInput*); 1 when consumed. A closed menu
// consumes only a non-repeated press of code 0, which opens it.
int settings_menu_input(SettingsMenu* menu, int code, int pressed, int repeat);
// Changes or runs the current entry: direction < 0 less, else more.
void settings_menu_adjust(SettingsMenu* menu, int direction, int accept, int repeat);

// The current entry inside the entered category, or null.
const SettingsMenuEntry* settings_menu_current_entry(const SettingsMenu* menu);
int settings_menu_get_value(const SettingsMenu* menu, const SettingsMenuEntry* entry, int32_t* value);
// The current text of a text entry, always terminated (empty when none).
void settings_menu_format_value(const SettingsMenu* menu, const SettingsMenuEntry* entry, char* buffer, size_t size);
// 1 when the owner stored the text.
int settings_menu_set_text(SettingsMenu* menu, const SettingsMenuEntry* entry, const char* text);
int settings_menu_is_editing_text(const SettingsMenu* menu);
// Both clamped to 0..1.
void settings_menu_set_look(SettingsMenu* menu, float dim, float opacity);
// At most 47 characters, shown for 180 drawn frames; empty hides it.
void settings_menu_set_status(SettingsMenu* menu, const char* text);
void settings_menu_enter_category(SettingsMenu* menu, size_t index);
void settings_menu_leave_category(SettingsMenu* menu);
int settings_menu_entry_enabled(const SettingsMenu* menu, const SettingsMenuEntry* entry);
// Entries in category index (0 for a bad index).
size_t settings_menu_category_count(const SettingsMenu* menu, size_t index);
// The n-th entry of a category in entry order, or null.
const SettingsMenuEntry* settings_menu_entry_at(const SettingsMenu* menu, size_t category, size_t n);

// ---- software renderer (settings_menu_render.cpp) -----------------------------------------
// Pixels are 32-bit 0xAARRGGBB, rows pitch_bytes apart; every pixel written
// gets alpha 0xFF. Colours are 0xRRGGBB.

// Draws the open menu over the picture already in the buffer. Nothing for a
// null or closed menu, a null buffer, a size not positive or a pitch below
// width x 4. Counts the status line's frames down.
void settings_menu_render_software(SettingsMenu* menu, uint32_t* pixels, int width, int height, int pitch_bytes);
// Blends a rectangle (clipped to the buffer) with colour at alpha 0..255.
void settings_menu_fill_rect(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                             uint32_t colour, int alpha);
// Draws text in the built-in 5 x 7 font, each font pixel a scale x scale
// square; stops before the first glyph that would cross clip_x. Bytes of
// 128 and above are skipped; lower case draws as upper case.
void settings_menu_draw_text(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int scale,
                             uint32_t colour, const char* text, int clip_x);
// Layout width of a text: 6 x scale per byte below 128.
int settings_menu_text_width(const char* text, int scale);
// The glyph drawn for a character: row r (0 top) in bits 5r..5r+4, bit 4 of
// a row its leftmost column.
uint64_t settings_menu_font_glyph(unsigned char c);
