/*
 * Draws the launcher's shared Dear ImGui widgets: labelled rows, combos, buttons, headers, fitted
 * pictures and a text field that reports its value only when editing ends. Row and section labels
 * place the cursor for the control that the caller draws next, and record that spot in the row log
 * if one is set. The log pointer and the single edit buffer are file-wide state that lasts across
 * frames, so these functions belong on the thread that runs the UI.
 */
#include "launcher/launcher_widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/host_settings_mods.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Length of the UTF-8 sequence starting at s (1 for a stray byte).
size_t utf8_len(const char* s) {
  const unsigned char c = static_cast<unsigned char>(*s);
  // The high bits of the lead byte give the length: 110 means 2, 1110 means 3 and 11110 means 4.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  for (size_t i = 1; i < n; ++i) {
    // The string's terminator is no continuation byte either, so a cut sequence at the end stops
    // here and is not read past.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;  // truncated sequence
  }
  return n;
}

// The deferred field being edited (0: none) and its buffer.
char g_edit[128];
// One ID and one buffer suffice because ImGui has at most one active item at a time.
ImGuiID g_editing = 0;

// Borrowed from the caller; null switches logging off.
WidgetRowLog* g_row_log = nullptr;

// Records a row whose control starts at the cursor.
void log_row(const char* label) {
  // Rows after the 64th are drawn but not recorded.
  if (!g_row_log || g_row_log->count >= 64) return;
  WidgetRowEntry& e = g_row_log->rows[g_row_log->count++];
  launcher_copy_text(e.label, sizeof e.label, label ? label : "");
  // Taken from ImGui's current item flags, so a row drawn inside a disabled block is logged as
  // disabled.
  e.disabled = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  e.control_x = at.x;
  e.control_y = at.y;
  e.frame_h = ImGui::GetFrameHeight();
}

}  // namespace

void widget_row_label(const char* label, const LauncherTheme& theme, float control_w) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(theme.text_dim), "%s", ui_text(label));
  ImGui::SameLine(0.0f, 0.0f);
  const float avail = ImGui::GetContentRegionAvail().x;
  // Pushes the control to the right edge but keeps a gap of at least space_m. With 400 available
  // and a 150 wide control the shift is 250; with 160 available it is 16, not 10.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(theme.space_m, avail - control_w));
  // Has to follow the cursor move, because the log takes the cursor as the control's position.
  log_row(label);
}

// The log must stay alive until it is replaced or cleared with null. Setting it restarts its
// count.
void widget_row_log(WidgetRowLog* log) {
  g_row_log = log;
  if (log) log->count = 0;
}

int widget_enum_combo(const char* label, const LauncherTheme& theme, const char* id, const EnumEntry* table,
                      int count, int value) {
  widget_row_label(label, theme, 150.0f);
  // A value absent from the table shows an empty preview and is returned unchanged unless the user
  // picks an entry.
  const char* preview = widget_enum_label(table, count, value);
  int result = value;
  ImGui::SetNextItemWidth(150.0f);
  if (ImGui::BeginCombo(id, ui_text(preview))) {
    for (int i = 0; i < count; ++i) {
      // The index keeps entries with equal labels apart.
      ImGui::PushID(i);
      if (tvx_imgui::ComboEntry(ui_text(table[i].label), table[i].value == value)) result = table[i].value;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return result;
}

const char* widget_enum_label(const EnumEntry* table, int count, int value) {
  for (int i = 0; i < count; ++i)
    if (table[i].value == value) return table[i].label ? table[i].label : "";
  return "";
}

bool widget_steady_button(const char* text, const char* id, float w, float h) {
  char label[256];
  // ImGui derives the button's ID from the part after ###, so the text can change without the
  // button losing its state. The limits add up to 200 + 3 + 40 bytes plus the terminator, which
  // fits in 256, so long text cannot cut off the id.
  std::snprintf(label, sizeof label, "%.200s###%.40s", text ? text : "", id ? id : "");
  return ImGui::Button(label, ImVec2(w, h));
}

void widget_section_label(const char* label, const LauncherTheme& theme) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(theme.text_dim), "%s", ui_text(label));
  ImGui::SameLine(0.0f, theme.space_m);
  log_row(label);
}

void widget_section_header(const char* title) {
  const LauncherTheme* running = launcher_current_theme();
  // Falls back to the default palette when no current theme is set.
  const LauncherTheme theme = running ? *running : launcher_theme_default();
  const LauncherColor& h = theme.highlight;
  const ImU32 colour = ImGui::ColorConvertFloat4ToU32(vec(h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * line), ImVec2(p.x + 3.0f, p.y + 0.9f * line), colour, 1.5f);
  float x = p.x + 10.0f;
  // Draws one code point at a time, since the extra 2.2 pixels between letters have to be added by
  // hand.
  for (const char* s = ui_text(title); *s;) {
    const char* e = s + utf8_len(s);
    dl->AddText(ImVec2(x, p.y), colour, s, e);
    x += ImGui::CalcTextSize(s, e).x + 2.2f;
    s = e;
  }
  // Draw list calls do not move the cursor, so this reserves the space the title took.
  ImGui::Dummy(ImVec2(x - p.x, line));
  ImGui::Spacing();
}

void text_fit_ellipsis(const char* text, float width, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  const char* t = text ? text : "";
  if (ImGui::CalcTextSize(t).x <= width) {
    launcher_copy_text(out, out_size, t);
    return;
  }
  // Drop whole code points from the front; the first candidate that fits is
  // the shortest removal.
  char candidate[320];
  // Keeps the end of the text: "abcdef" is tried as "…bcdef", then "…cdef", and so on.
  for (const char* s = t + utf8_len(t); *s; s += utf8_len(s)) {
    std::snprintf(candidate, sizeof candidate, "%s%s", kEllipsis, s);
    if (ImGui::CalcTextSize(candidate).x <= width) {
      launcher_copy_text(out, out_size, candidate);
      return;
    }
  }
  // Reached when no shortened form fits; the ellipsis is given even if it is wider than the space.
  launcher_copy_text(out, out_size, kEllipsis);
}

void widget_image_fit(uint32_t texture, int width, int height, float box_w, float box_h) {
  if (!texture || width <= 0 || height <= 0) {
    // Takes up the whole box, so the layout does not shift when a picture is absent.
    ImGui::Dummy(ImVec2(box_w, box_h));
    return;
  }
  // The smaller ratio keeps the picture inside the box undistorted, and small pictures are
  // enlarged. A 640x480 picture in a 200x100 box is scaled by 0.208 to about 133x100.
  const float s = std::min(box_w / float(width), box_h / float(height));
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)),
               ImVec2(float(width) * s, float(height) * s));
}

void widget_image_centered(const LauncherTexture* texture, float box_w, float box_h, float avail_w) {
  const bool loaded = texture && texture->id && texture->width > 0 && texture->height > 0;
  float drawn = box_w;
  // Must use the same scale as widget_image_fit, or the centring would be off.
  if (loaded) drawn = float(texture->width) * std::min(box_w / float(texture->width), box_h / float(texture->height));
  if (avail_w > drawn) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail_w - drawn) * 0.5f);
  if (loaded) widget_image_fit(texture->id, texture->width, texture->height, box_w, box_h);
  else widget_image_fit(0, 0, 0, box_w, box_h);
}

// Returns true only in the frame an edit is committed, and out is written only then. The field's
// ID string is the same for each row, so callers need a separate ID scope per row.
bool widget_text_edit_row(const ModOptionInfo* option, char out[128]) {
  if (!option) return false;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ui_text(option->label));
  ImGui::SameLine(260.0f);
  ImGui::SetNextItemWidth(230.0f);
  const ImGuiID id = ImGui::GetID("##text");
  // Fields not being edited show their record's value from a copy of their
  // own, so one row's refill never lands in the buffer another row is
  // editing.
  char shown[128];
  const bool editing = g_editing == id;
  if (!editing) launcher_copy_text(shown, sizeof shown, option->value);
  ImGui::InputText("##text", editing ? g_edit : shown, 128);
  if (ImGui::IsItemActivated()) {
    // In the activating frame the field still used `shown`, so its content is carried over for the
    // next frame, when g_edit takes its place.
    if (!editing) std::memcpy(g_edit, shown, sizeof g_edit);
    g_editing = id;
  }
  bool committed = false;
  if (ImGui::IsItemDeactivated()) {
    if (ImGui::IsItemDeactivatedAfterEdit() && g_editing == id) {
      launcher_copy_text(out, 128, g_edit);
      committed = true;
    }
    // Clears only its own ID, so an edit that another row has just begun is not ended.
    if (g_editing == id) g_editing = 0;
  }
  return committed;
}
