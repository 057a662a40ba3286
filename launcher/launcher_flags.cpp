/*
 * Turns two-letter codes into flag bitmaps and label text from one decoded sheet held in
 * file-level state. A load checks the sheet's size, copies its pixels and marks which of the 26 x
 * 26 cells hold something visible. Lookup, rendering and label text consult those marks, so before
 * a load, or for a blank cell, rendering fails and the label needs the emoji provider or falls
 * back to letters.
 */
#include "launcher/launcher_flags.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"

namespace {

struct FlagSheet {
  std::vector<uint8_t> rgba;
  int width = 0;
  int cell_w = 0;
  int cell_h = 0;
  // Indexed [first letter][second letter]; set when at least one pixel of the cell has non-zero
  // alpha.
  bool present[26][26] = {};
};

FlagSheet g_sheet;
bool g_loaded = false;

// Gives 0 to 25, or -1 for anything else; callers must test the sign before indexing.
int letter_index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

int round_half_up(double v) { return int(std::floor(v + 0.5)); }

}  // namespace

bool flag_sheet_load_rgba(const uint8_t* rgba, int width, int height) {
  // Zero is a multiple of 26 too, so the size test is needed beside the remainder test to keep the
  // cell sizes above 0.
  if (!rgba || width <= 25 || height <= 25 || width % 26 != 0 || height % 26 != 0) return false;
  FlagSheet s;
  s.rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
  s.width = width;
  s.cell_w = width / 26;
  s.cell_h = height / 26;
  // In a 520 x 390 sheet the cells are 20 x 15, so a visible pixel at x 30, y 5 marks
  // present[0][1], the pair AB.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &s.rgba[size_t(y) * size_t(width) * 4];
    for (int x = 0; x < width; ++x)
      if (row[x * 4 + 3]) s.present[y / s.cell_h][x / s.cell_w] = true;
  }
  // The global is replaced only once the new sheet is complete.
  g_sheet = std::move(s);
  g_loaded = true;
  return true;
}

void flag_sheet_reset_for_tests() {
  g_sheet = FlagSheet{};
  g_loaded = false;
}

bool flag_sheet_load(const char* path) {
  int w = 0, h = 0;
  unsigned char* px = image_load_rgba(path, &w, &h);
  if (!px) return false;
  const bool ok = flag_sheet_load_rgba(px, w, h);
  // The pixels were copied, so the decoded image is released whether or not the sheet was
  // accepted.
  image_free(px);
  return ok;
}

bool flag_sheet_loaded() { return g_loaded; }
int flag_sheet_cell_width() { return g_loaded ? g_sheet.cell_w : 0; }
int flag_sheet_cell_height() { return g_loaded ? g_sheet.cell_h : 0; }

bool flag_sheet_has(char a, char b) {
  const int r = letter_index(a), c = letter_index(b);
  return g_loaded && r >= 0 && c >= 0 && g_sheet.present[r][c];
}

// The last byte of each four-byte group carries the letter: 0xAB - 0xA6 = 5 gives F. Either output
// may be null, and both stay untouched on failure.
bool flag_decode_pair(const char* bytes, ptrdiff_t length, char* letter1, char* letter2) {
  if (!bytes || length != 8) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  for (int i = 0; i < 8; i += 4)
    if (b[i] != 0xF0 || b[i + 1] != 0x9F || b[i + 2] != 0x87 || b[i + 3] < 0xA6 || b[i + 3] > 0xBF) return false;
  if (letter1) *letter1 = char('A' + (b[3] - 0xA6));
  if (letter2) *letter2 = char('A' + (b[7] - 0xA6));
  return true;
}

// Each output pixel averages the source block it covers. Shrinking 10 columns to 4 gives a step of
// 2.5, so output column 1 reads columns 2 to 4. When enlarging, the block is kept at least one
// pixel wide and high. Source sizes must be at least 1.
void image_box_filter(const uint8_t* src, int stride, int src_w, int src_h, uint8_t* dst, int out_w, int out_h) {
  const double sx = double(src_w) / out_w, sy = double(src_h) / out_h;
  for (int y = 0; y < out_h; ++y) {
    int y0 = int(std::floor(y * sy));
    int y1 = std::max(int(std::floor((y + 1) * sy)), y0 + 1);
    y0 = std::min(y0, src_h - 1);
    y1 = std::min(y1, src_h);
    for (int x = 0; x < out_w; ++x) {
      int x0 = int(std::floor(x * sx));
      int x1 = std::max(int(std::floor((x + 1) * sx)), x0 + 1);
      x0 = std::min(x0, src_w - 1);
      x1 = std::min(x1, src_w);
      double sum[3] = {0, 0, 0}, sum_a = 0;
      const int count = (x1 - x0) * (y1 - y0);
      for (int yy = y0; yy < y1; ++yy) {
        const uint8_t* p = src + (size_t(yy) * size_t(stride) + size_t(x0)) * 4;
        for (int xx = x0; xx < x1; ++xx, p += 4) {
          const double a = p[3] / 255.0;
          sum[0] += p[0] * a;
          sum[1] += p[1] * a;
          sum[2] += p[2] * a;
          sum_a += a;
        }
      }
      uint8_t* o = dst + (size_t(y) * size_t(out_w) + size_t(x)) * 4;
      // A fully transparent block has no colour weight to divide by.
      if (sum_a <= 0.0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      // Colour is divided by the alpha sum, but alpha by the pixel count: one opaque red and one
      // clear pixel give full red at alpha 128, without a dark fringe.
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::min(255, round_half_up(sum[c] / sum_a)));
      o[3] = uint8_t(std::min(255, round_half_up(255.0 * sum_a / count)));
    }
  }
}

bool flag_render(char letter1, char letter2, int height, EmojiBitmap* out) {
  if (!out) return false;
  *out = EmojiBitmap{};
  if (height <= 0 || !flag_sheet_has(letter1, letter2)) return false;
  const FlagSheet& s = g_sheet;
  // Keeps the cell's proportions: a 20 x 15 cell at height 24 becomes 32 wide.
  const int w = round_half_up(double(float(s.cell_w) * float(height) / float(s.cell_h)));
  if (w <= 0) return false;
  auto* px = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(height) * 4));
  if (!px) return false;
  const int row = letter_index(letter1), col = letter_index(letter2);
  // Points at the cell's top-left pixel; the stride stays the whole sheet's width so each row step
  // lands in the same cell.
  const uint8_t* cell = &s.rgba[(size_t(row) * size_t(s.cell_h) * size_t(s.width) + size_t(col) * size_t(s.cell_w)) * 4];
  image_box_filter(cell, s.width, s.cell_w, s.cell_h, px, w, height);
  out->width = w;
  out->height = height;
  // The malloc block passes to the caller through out.
  out->pixels = px;
  return true;
}

// The size limit of 9 is the eight-byte pair and its terminator, and it applies to the letters
// form too.
FlagLabelKind flag_label_text(const char* code, bool provider_available, char* out, size_t out_size) {
  if (out && out_size) out[0] = '\0';
  if (!code || letter_index(code[0]) < 0 || letter_index(code[1]) < 0 || !out || out_size < 9)
    return FlagLabelKind::None;
  const char a = char('A' + letter_index(code[0])), b = char('A' + letter_index(code[1]));
  if (provider_available || flag_sheet_has(a, b)) {
    const unsigned char pair[9] = {0xF0, 0x9F, 0x87, uint8_t(0xA6 + (a - 'A')),
                                   0xF0, 0x9F, 0x87, uint8_t(0xA6 + (b - 'A')), 0};
    std::memcpy(out, pair, sizeof pair);
    return FlagLabelKind::Emoji;
  }
  std::snprintf(out, out_size, "[%c%c]", a, b);
  return FlagLabelKind::Letters;
}

void widget_flag_label(const LauncherTheme* theme, const char* code) {
  char text[16];
  const FlagLabelKind kind = flag_label_text(code, emoji_backend_available(), text, sizeof text);
  if (kind == FlagLabelKind::None) return;
  if (kind == FlagLabelKind::Emoji) {
    char shown[32];
    emoji_replace_text(text, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    // A picture does not spell its code, so hovering shows the letters; both are known to exist
    // because the kind is not None.
    if (ImGui::IsItemHovered()) {
      const char letters[3] = {char(std::toupper(static_cast<unsigned char>(code[0]))),
                               char(std::toupper(static_cast<unsigned char>(code[1]))), 0};
      ImGui::SetTooltip("%s", letters);
    }
  } else {
    const LauncherColor c = theme ? theme->text_dim : LauncherColor{0.5f, 0.5f, 0.5f, 1};
    ImGui::TextColored(ImVec4(c.r, c.g, c.b, c.a), "%s", text);
  }
  ImGui::SameLine(0.0f, 6.0f);
}
