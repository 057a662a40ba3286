// Country flags: the flag sheet (a 26 x 26 grid of flags indexed by two
// letters, row = first letter) drawn with a box filter, and the flag label
// widget of the netplay pages.
#pragma once
#include <cstddef>
#include <cstdint>

struct EmojiBitmap;
struct LauncherTheme;

bool flag_sheet_load(const char* path);
// The same from decoded RGBA pixels (copied). Both dimensions must exceed 25
// and be multiples of 26; a refused sheet leaves the previous one in place.
bool flag_sheet_load_rgba(const uint8_t* rgba, int width, int height);
bool flag_sheet_loaded();
// Drops the sheet, as before any load: for tests of one program.
void flag_sheet_reset_for_tests();
int flag_sheet_cell_width();   // 0 without a sheet
int flag_sheet_cell_height();  // 0 without a sheet
// Letters in either case; false for non-letters or without a sheet.
bool flag_sheet_has(char letter1, char letter2);
// True only for exactly 8 bytes holding two regional indicators.
bool flag_decode_pair(const char* bytes, ptrdiff_t length, char* letter1, char* letter2);
bool flag_render(char letter1, char letter2, int pixel_height, EmojiBitmap* out);

// Alpha-weighted box filter of a src_w x src_h block of straight-alpha RGBA
// (src_stride pixels a row) into out_w x out_h pixels at dst.
void image_box_filter(const uint8_t* src, int src_stride, int src_w, int src_h, uint8_t* dst, int out_w, int out_h);

// What the flag label shows for a code: the regional-indicator pair when the
// provider can draw it or the sheet has it, else the bracketed upper-case
// letters; nothing for a code that is not two letters A to Z (either case).
enum class FlagLabelKind { None, Emoji, Letters };
FlagLabelKind flag_label_text(const char* code, bool provider_available, char* out, size_t out_size);
// Draws the flag (or "[XY]" in text_dim) and stays on the same line.
void widget_flag_label(const LauncherTheme* theme, const char* code);
