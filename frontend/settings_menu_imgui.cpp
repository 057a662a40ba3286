// The settings menu drawn with Dear ImGui over the game on the GL path: a
// dimmed picture, a centred window in the platform's theme, the category
// list beside (or instead of) the current category's rows, and a footer.
// The model does the navigation; ImGui's own is off except while a text is
// being edited.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/frontend_menu.h"
#include "platform/imgui_compat.h"

namespace {

// kThemes fills these fields by position, so their order must match its rows. Values are red,
// green, blue and alpha from 0 to 1.
struct Theme {
  ImVec4 window_bg, child_bg, border, text, muted, header, header_hovered, active, button, accent;
};

// Indexed directly by settings_menu_theme_of, which returns only 0 or 1. A new theme needs both a
// row here and a case there.
const Theme kThemes[2] = {
    // tralven
    {{0.035f, 0.047f, 0.075f, 0.98f},
     {0.067f, 0.094f, 0.149f, 0.96f},
     {0.149f, 0.204f, 0.298f, 1},
     {0.914f, 0.929f, 0.961f, 1},
     {0.498f, 0.545f, 0.643f, 1},
     {0.122f, 0.173f, 0.263f, 1},
     {0.106f, 0.153f, 0.235f, 1},
     {0.055f, 0.451f, 0.702f, 1},
     {0.082f, 0.114f, 0.176f, 1},
     {0.09f, 0.635f, 0.902f, 1}},
    // default
    {{0.039f, 0.051f, 0.086f, 0.98f},
     {0.078f, 0.102f, 0.157f, 0.96f},
     {0.169f, 0.208f, 0.314f, 1},
     {0.925f, 0.933f, 0.965f, 1},
     {0.529f, 0.565f, 0.659f, 1},
     {0.145f, 0.188f, 0.278f, 1},
     {0.125f, 0.165f, 0.243f, 1},
     {0.431f, 0.247f, 0.812f, 1},
     {0.106f, 0.137f, 0.208f, 1},
     {0.604f, 0.361f, 1.0f, 1}},
};

// What the latest settings_menu_draw call put on screen. That call clears it before its early
// returns, so after a call with the menu closed it holds defaults and not the last visible frame.
SettingsMenuDrawInfo g_last{};

// The current category and row as last drawn. A row that became current
// since (by keys or the pad) is scrolled into view once; otherwise the
// lists scroll only as the user scrolls them.
struct ShownCurrent {
  // SIZE_MAX matches no real index, so the first draw counts as a move and brings the current
  // entry into view.
  size_t category = SIZE_MAX;
  size_t cursor = SIZE_MAX;
  uint32_t in_category = 0;
};
// Written once at the end of settings_menu_draw and compared during the next one. It keeps its
// values while the menu is closed.
ShownCurrent g_shown;

// The first row goes back to the very top, with the heading above it.
void bring_into_view_if(bool moved, bool first) {
  // Works on the item submitted last, so call it straight after the row's Selectable and before
  // any other item.
  if (!moved) return;
  if (first) {
    // Scrolling to the row's own rectangle would stop at its top edge and leave whatever stands
    // above it in the scrolling area out of sight.
    ImGui::SetScrollY(0.0f);
    return;
  }
  ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                   ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

bool touch_layout(const SettingsMenu* menu) { return (menu->layout_flags & 1) != 0; }

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

const Theme& theme_for(const SettingsMenu* menu) { return kThemes[settings_menu_theme_of(menu->platform_id)]; }

// Pushes the theme's colours and reports how many, and the caller must pop exactly that number.
// Opacity scales only the window and child backgrounds: at 0.5 the window's alpha of 0.98 becomes
// 0.49, while text, borders and buttons keep their full strength.
void push_theme(const SettingsMenu* menu, int* pushed) {
  const Theme& t = theme_for(menu);
  const float o = menu->opacity;
  const struct {
    ImGuiCol col;
    ImVec4 value;
  } colours[] = {
      {ImGuiCol_WindowBg, ImVec4(t.window_bg.x, t.window_bg.y, t.window_bg.z, t.window_bg.w * o)},
      {ImGuiCol_ChildBg, ImVec4(t.child_bg.x, t.child_bg.y, t.child_bg.z, t.child_bg.w * o)},
      {ImGuiCol_Border, t.border},
      {ImGuiCol_Text, t.text},
      {ImGuiCol_TextDisabled, t.muted},
      {ImGuiCol_Header, t.header},
      {ImGuiCol_ButtonHovered, t.header},
      {ImGuiCol_HeaderHovered, t.header_hovered},
      {ImGuiCol_HeaderActive, t.active},
      {ImGuiCol_ButtonActive, t.active},
      {ImGuiCol_Button, t.button},
  };
  for (const auto& c : colours) ImGui::PushStyleColor(c.col, c.value);
  *pushed = int(sizeof colours / sizeof colours[0]);
}

// A row under a resting pointer does not take over: keys and the pad move
// the current row, and the pointer makes its row current only on the frames
// it moves or clicks.
bool pointer_acted() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.MouseDelta.x != 0 || io.MouseDelta.y != 0 || ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
         ImGui::IsMouseClicked(ImGuiMouseButton_Right);
}

// The longest start of text (whole UTF-8 characters) that, followed by
// "...", is at most width wide; the whole text when it fits.
void fit_text(const char* text, float width, char* out, size_t size) {
  // The copy is limited to the buffer first, and all measuring and cutting is then done on that
  // copy. The caller's text is never changed.
  std::snprintf(out, size, "%s", text);
  if (ImGui::CalcTextSize(out).x <= width) return;
  const float dots = ImGui::CalcTextSize("...").x;
  // Not even the dots fit, which includes a negative width, so the result is empty.
  if (dots > width) {
    out[0] = 0;
    return;
  }
  size_t n = std::strlen(out);
  // Each pass drops one whole character: one byte back, then further back over continuation bytes
  // (10xxxxxx) to the lead byte. The loop ends at n = 0 at the latest, which leaves just the dots,
  // already known to fit.
  while (n > 0) {
    --n;
    while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    if (ImGui::CalcTextSize(out, out + n).x + dots <= width) break;
  }
  std::snprintf(out + n, size - n, "...");
}

// The footer's line left of Resume (which starts at resume_left): the hints,
// then the status while it lasts. The status never runs under the button:
// when it does not fit beside the hints it takes their place, and a status
// too long even for that is cut short with "...".
void draw_footer_text(SettingsMenu* menu, const Theme& t, bool touch, float resume_left) {
  char hints[160];
  if (touch) {
    std::snprintf(hints, sizeof hints, "Tap a section or setting");
  } else {
    std::snprintf(hints, sizeof hints, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
                  menu->accept_hint ? menu->accept_hint : "Select", menu->back_hint ? menu->back_hint : "Back");
  }
  // Read before the countdown below, so a count of 3 shows the status for exactly three draws. A
  // negative count is not reduced here, so that status stays until something else changes it.
  const bool status = menu->status_frames != 0;
  if (menu->status_frames > 0) --menu->status_frames;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float left = ImGui::GetCursorScreenPos().x;
  const float column = resume_left - gap - left;
  const float hints_w = ImGui::CalcTextSize(hints).x;
  // With a column of 500, hints 300 wide and a gap of 6, a status up to 194 wide goes beside the
  // hints. The gap is the item spacing, the same distance SameLine leaves below.
  const bool beside = !status || hints_w + gap + ImGui::CalcTextSize(menu->status).x <= column;
  if (beside) {
    ImGui::TextColored(t.muted, "%s", hints);
    g_last.hints_shown = true;
    if (!status) return;
    ImGui::SameLine();
  }
  // Four bytes beyond the status size leave room for the three dots and the terminator that
  // fit_text may add.
  char shown[kSettingsMenuStatusSize + 4];
  // The cursor is read again because it now stands after the hints when they were drawn, and still
  // at the start of the line when they were not.
  fit_text(menu->status, resume_left - gap - ImGui::GetCursorScreenPos().x, shown, sizeof shown);
  g_last.status_left = ImGui::GetCursorScreenPos().x;
  ImGui::TextColored(t.accent, "%s", shown);
  g_last.status_right = g_last.status_left + ImGui::CalcTextSize(shown).x;
}

// The row the keys act on: an accent bar down its left edge and an accent
// outline, so it never looks like a row the pointer merely rests on (their
// fills are close shades).
void mark_current(const Theme& t, float rounding) {
  // Uses the rectangle of the last submitted item, so it must follow the row's Selectable
  // directly. Drawing after it puts the bar and outline on top of the row's fill.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 accent = ImGui::GetColorU32(t.accent);
  dl->AddRect(a, b, accent, rounding, 0, 1.5f);
  dl->AddRectFilled(a, ImVec2(a.x + 4.0f, b.y), accent, rounding, ImDrawFlags_RoundCornersLeft);
}

// The current entry's category and cursor follow a click or hover on row n.
void make_current(SettingsMenu* menu, size_t n) {
  // Also moves the keys from the category list to the rows, which matters in the split layout
  // where both are visible.
  menu->in_category = 1;
  menu->cursor = n;
}

}  // namespace

int settings_menu_theme_of(const char* id) {
  // Compares only the first two letters, ignoring case: "tr" at the start gives theme 0. Null, an
  // empty id and a lone "t" give 1. The casts are needed because tolower is undefined for negative
  // char values.
  if (id && std::tolower((unsigned char)id[0]) == 't' && id[1] && std::tolower((unsigned char)id[1]) == 'r') return 0;
  return 1;
}

SettingsMenuMetrics settings_menu_metrics(const SettingsMenu* menu, float dw, float dh) {
  float u = 1.0f;
  if (menu && touch_layout(menu)) {
    const float smaller = dw < dh ? dw : dh;
    // The scale is worked out from a row of 44 units. A smaller side of 1200 gives 0.085 * 1200 =
    // 102, so u is about 2.32 and 44 * u is 102 again; a smaller side of 720 gives 61.2, raised to
    // 92.
    u = clampf(0.085f * smaller, 92.0f, 124.0f) / 44.0f;
  }
  return SettingsMenuMetrics{u, 8 * u, 16 * u, 24 * u, 6 * u, 6 * u, 14 * u, 44 * u};
}

void settings_menu_window_size(const SettingsMenu* menu, float dw, float dh, float* w, float* h) {
  if (menu && touch_layout(menu)) {
    const float smaller = dw < dh ? dw : dh;
    // Both sides together: 2.5% of the smaller display side each, but at least 20. A smaller side
    // of 1080 gives 27 per side, so 54 in total.
    const float margin = 2 * (0.025f * smaller > 20 ? 0.025f * smaller : 20);
    *w = dw - margin;
    *h = dh - margin;
    return;
  }
  *w = dw - 48 < 780 ? dw - 48 : 780;
  *h = dh - 48 < 680 ? dh - 48 : 680;
}

SettingsMenuDrawInfo settings_menu_last_draw() { return g_last; }

// Writes the text shown at the right of a row. The buffer is terminated on every path when it has
// any size, and stays empty for a null menu or entry and for actions.
void settings_menu_value_text(const SettingsMenu* menu, const SettingsMenuEntry* e, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!menu || !e) return;
  if (e->kind == kMenuEntryAction) return;  // the label says what it does
  if (e->kind == kMenuEntryText) {
    settings_menu_format_value(menu, e, buffer, size);
    if (!buffer[0]) std::snprintf(buffer, size, "(not set)");
    return;
  }
  int32_t v = 0;
  if (!settings_menu_get_value(menu, e, &v)) {
    std::snprintf(buffer, size, "Unavailable");
  } else if (e->kind == kMenuEntryToggle) {
    std::snprintf(buffer, size, "%s", v ? "On" : "Off");
  } else if (e->kind == kMenuEntryChoice && e->choices && e->choice_count) {
    // Stands unless a choice matches, so a stored value outside the list reads as unavailable and
    // not as a wrong choice.
    std::snprintf(buffer, size, "Unavailable");
    for (uint64_t i = 0; i < e->choice_count; ++i) {
      // Without explicit values the choices count up from the minimum: with a minimum of 2, a
      // value of 4 selects choices[2].
      const int32_t cv = e->choice_values ? e->choice_values[i] : e->minimum + int32_t(i);
      if (cv == v) {
        std::snprintf(buffer, size, "%s", e->choices[i] ? e->choices[i] : "");
        break;
      }
    }
  } else if (e->key && std::strcmp(e->key, "input.gyro_sensitivity") == 0) {
    // The value is held in hundredths: 125 is shown as "1.25x".
    std::snprintf(buffer, size, "%.2fx", v / 100.0);
  } else {
    std::snprintf(buffer, size, "%d", int(v));
  }
}

// Draws the category list for both layouts. Clicking or actively hovering an entry makes it
// current; enter_on_click also enters it, which the narrow layout needs because it shows either
// the list or the rows.
void settings_menu_draw_sections(SettingsMenu* menu, const SettingsMenuMetrics& m, bool enter_on_click) {
  for (size_t i = 0; i < menu->category_count; ++i) {
    ImGui::PushID(int(i));
    // Taken before the click and hover handling below. A category picked with the pointer is
    // therefore marked from the next draw on, and by then g_shown already holds it, so the list
    // does not scroll under the pointer.
    const bool selected = i == menu->current_category;
    if (ImGui::Selectable(menu->categories[i], selected, 0, ImVec2(0, m.row_height))) {
      menu->current_category = i;
      if (enter_on_click) settings_menu_enter_category(menu, i);
    }
    if (selected) bring_into_view_if(i != g_shown.category, i == 0);
    // Marked only while the keys act on this list; once inside a category the mark belongs to a
    // row.
    if (selected && !menu->in_category) mark_current(theme_for(menu), ImGui::GetStyle().FrameRounding);
    if (ImGui::IsItemHovered() && pointer_acted()) menu->current_category = i;
    ImGui::PopID();
  }
}

void settings_menu_draw_rows(SettingsMenu* menu, const SettingsMenuMetrics& m, bool touch) {
  const Theme& t = theme_for(menu);
  const size_t count = settings_menu_category_count(menu, menu->current_category);
  const float button_w = touch ? (76 > 0.9f * m.row_height ? 76 : 0.9f * m.row_height) : 38;
  const float gap = touch ? 12 : 6;
  for (size_t n = 0; n < count; ++n) {
    const SettingsMenuEntry* e = settings_menu_entry_at(menu, menu->current_category, n);
    // A skipped entry still uses up its index, so n keeps matching the menu's cursor.
    if (!e) continue;
    // Every row reuses the labels "##setting", "-" and "+"; the pushed index is what keeps their
    // ImGui ids apart.
    ImGui::PushID(int(n));
    char value[128];
    settings_menu_value_text(menu, e, value, sizeof value);
    // Read once per row so that BeginDisabled and EndDisabled stay paired even when a click in
    // between changes whether the entry is enabled.
    const bool enabled = settings_menu_entry_enabled(menu, e) != 0;
    const bool has_help = e->help && e->help[0];
    const bool current = menu->in_category && menu->cursor == n;
    const bool editing = current && settings_menu_is_editing_text(menu) && e->kind == kMenuEntryText;
    const bool is_range = e->kind == kMenuEntryRange;
    if (!enabled) ImGui::BeginDisabled();
    const float row_h = m.row_height + (has_help ? m.item_spacing : 0);
    // Room for the two step buttons, 2 * 38 + 6 = 82 plus the item spacing without touch. It is
    // kept for disabled ranges too, so their values stay in line although no buttons are drawn.
    const float reserve = is_range ? 2 * button_w + gap + m.item_spacing : 0;
    // Taken before the Selectable advances the cursor. Label, value and help are painted at
    // positions relative to it through the draw list, so they take no part in layout or input.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float row_w = ImGui::GetContentRegionAvail().x;
    if (ImGui::Selectable("##setting", current, 0, ImVec2(0, row_h))) {
      // Must come before settings_menu_adjust, which is given no entry and so depends on the
      // menu's current row. A click on a range row only selects it, since the direction comes from
      // its buttons.
      make_current(menu, n);
      if (!is_range) settings_menu_adjust(menu, +1, 1, 0);
    }
    // The last test covers entering the rows from the category list with the cursor and category
    // unchanged.
    if (current)
      bring_into_view_if(n != g_shown.cursor || menu->current_category != g_shown.category || !g_shown.in_category,
                         n == 0);
    if (current) mark_current(t, m.frame_rounding);
    // The Selectable covers the whole row and would otherwise keep the mouse from the text field
    // or step buttons placed over it later. This applies to the last item, so it must come before
    // they are submitted.
    if (is_range || e->kind == kMenuEntryText) ImGui::SetItemAllowOverlap();
    if (ImGui::IsItemHovered() && pointer_acted()) make_current(menu, n);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec4 label_colour = enabled ? t.text : ImVec4(t.muted.x, t.muted.y, t.muted.z, 0.65f);
    const ImVec2 label_pos(top.x + m.row_padding, top.y + m.item_spacing);
    dl->AddText(label_pos, ImGui::GetColorU32(label_colour), e->label ? e->label : "");
    const float right = top.x + row_w - m.row_padding - reserve;
    if (editing) {
      const float field_w = touch ? clampf(0.42f * row_w, 240, 520) : 200;
      ImGui::SetCursorScreenPos(ImVec2(right - field_w, top.y + (row_h - ImGui::GetFrameHeight()) * 0.5f));
      ImGui::SetNextItemWidth(field_w);
      // Gives the field the keyboard when editing begins. Once it is active the request stops, so
      // focus is not asked for again on each frame.
      if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
      const bool commit = ImGui::InputText("##edit", menu->edit_buffer, sizeof menu->edit_buffer,
                                           ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
      // Only Enter stores the text. Escape or losing focus ends editing without calling
      // settings_menu_set_text, so the entry keeps its value.
      if (commit) {
        settings_menu_set_text(menu, e, menu->edit_buffer);
        menu->editing_text = 0;
      } else if (ImGui::IsItemDeactivated() || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        menu->editing_text = 0;
      }
    } else {
      const ImVec2 size = ImGui::CalcTextSize(value);
      const ImVec4 vc = current && enabled ? t.accent : t.muted;
      dl->AddText(ImVec2(right - size.x, label_pos.y), ImGui::GetColorU32(vc), value);
    }
    if (has_help)
      dl->AddText(ImVec2(label_pos.x, label_pos.y + ImGui::GetTextLineHeight() + 2), ImGui::GetColorU32(t.muted),
                  e->help);
    if (is_range && enabled) {
      const float bh = touch ? (0.72f * m.row_height > ImGui::GetFrameHeight() ? 0.72f * m.row_height
                                                                              : ImGui::GetFrameHeight())
                             : ImGui::GetFrameHeight();
      const float by = top.y + (row_h - bh) * 0.5f;
      const float bx = top.x + row_w - m.row_padding - 2 * button_w - gap;
      // The buttons are placed by hand over a row that is already laid out. Restoring this
      // position afterwards makes the next row start below this one and not below the buttons.
      const ImVec2 after = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(ImVec2(bx, by));
      if (ImGui::Button("-", ImVec2(button_w, bh))) {
        make_current(menu, n);
        settings_menu_adjust(menu, -1, 1, 0);
      }
      ImGui::SetCursorScreenPos(ImVec2(bx + button_w + gap, by));
      if (ImGui::Button("+", ImVec2(button_w, bh))) {
        make_current(menu, n);
        settings_menu_adjust(menu, +1, 1, 0);
      }
      ImGui::SetCursorScreenPos(after);
    }
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
  }
}

// Draws one frame of the menu and acts on the pointer as it goes. Call it between ImGui's NewFrame
// and Render; it does nothing without a context, with the menu closed or with an empty display.
void settings_menu_draw(SettingsMenu* menu) {
  g_last = SettingsMenuDrawInfo{};
  if (!menu || !menu->is_open || !ImGui::GetCurrentContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  const float dw = io.DisplaySize.x, dh = io.DisplaySize.y;
  if (dw <= 0 || dh <= 0) return;
  const bool touch = touch_layout(menu);
  const SettingsMenuMetrics m = settings_menu_metrics(menu, dw, dh);
  const Theme& t = theme_for(menu);

  // Turns the 0 to 1 dim into a rounded alpha: 0.6 gives 153. The background draw list lies behind
  // all ImGui windows, so only the game picture is darkened.
  const int dim_alpha = int(255.0f * menu->dim + 0.5f);
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(dw, dh), IM_COL32(0, 0, 0, dim_alpha));

  float ww = 0, wh = 0;
  settings_menu_window_size(menu, dw, dh, &ww, &wh);
  ImGui::SetNextWindowSize(ImVec2(ww, wh), ImGuiCond_Always);
  ImGui::SetNextWindowPos(ImVec2(dw * 0.5f, dh * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.window_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, m.child_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, m.frame_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.window_padding, m.window_padding));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(m.item_spacing, m.item_spacing));
  // Must equal the number of style variables pushed, 5 or 7 with touch, because PopStyleVar takes
  // this count at the end.
  int vars = 5;
  if (touch) {
    const float grab = 1.5f * m.window_padding > 30 ? 1.5f * m.window_padding : 30;
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, grab);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
    vars += 2;
  }
  int colours = 0;
  push_theme(menu, &colours);

  // The model navigates; ImGui's own navigation only serves a text being edited.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  // Keeps keys and the pad from moving ImGui's own focus alongside the model's cursor.
  if (!settings_menu_is_editing_text(menu)) flags |= ImGuiWindowFlags_NoNavInputs;
  if (ImGui::Begin("##kovel-runtime-ui", nullptr, flags)) {
    if (touch) {
      const float smaller = dw < dh ? dw : dh;
      // Aims for text of 3.6% of the smaller side, held to 34..48: 1200 gives 43.2. The scale is
      // set before any text is drawn, since the heights and widths measured below depend on it.
      const float want = clampf(0.036f * smaller, 34, 48);
      ImGui::SetWindowFontScale(clampf(want / ImGui::GetFontSize(), 1, 4));
    }
    g_last.window_w = ImGui::GetWindowWidth();
    g_last.window_h = ImGui::GetWindowHeight();
    ImGui::TextColored(t.accent, "%s", menu->title ? menu->title : "Settings");
    if (menu->subtitle && menu->subtitle[0]) {
      const float w = ImGui::CalcTextSize(menu->subtitle).x;
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - w);
      ImGui::TextColored(t.muted, "%s", menu->subtitle);
    }
    ImGui::Separator();
    const float footer_button_h =
        0.82f * m.row_height > ImGui::GetFrameHeight() ? 0.82f * m.row_height : ImGui::GetFrameHeight();
    // The body takes what is left under the heading once the footer's height is set aside; both
    // layouts pass it to their child windows, which scroll on their own.
    float body_h = ImGui::GetContentRegionAvail().y;
    body_h -= touch ? 2 * m.item_spacing + footer_button_h
                    : ImGui::GetTextLineHeightWithSpacing() + m.window_padding + 2;
    // Judged on the window, not the display. Without touch the window is 48 narrower than the
    // display, so the split starts at a display width of 688.
    const bool split = g_last.window_w >= (touch ? 900 : 640);
    if (split) {
      g_last.layout = 1;
      const float sections_w = touch ? clampf(0.2f * g_last.window_w, 280, 520) : 190;
      ImGui::BeginChild("##sections", ImVec2(sections_w, body_h), true);
      // Drawn before the rows, so a category picked in this frame already shows its rows on the
      // right.
      settings_menu_draw_sections(menu, m, false);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginChild("##items", ImVec2(0, body_h), true);
      if (menu->current_category < menu->category_count)
        ImGui::TextColored(t.accent, "%s", menu->categories[menu->current_category]);
      ImGui::Separator();
      settings_menu_draw_rows(menu, m, touch);
      ImGui::EndChild();
    } else {
      g_last.layout = 2;
      ImGui::BeginChild("##content", ImVec2(0, body_h), true);
      if (!menu->in_category) {
        settings_menu_draw_sections(menu, m, true);
      } else {
        g_last.back_button = true;
        if (ImGui::SmallButton("< Back")) settings_menu_leave_category(menu);
        // Checked again because the Back button may just have left the category; its heading and
        // rows are then not drawn for the rest of this frame.
        if (menu->in_category && menu->current_category < menu->category_count) {
          ImGui::SameLine();
          ImGui::TextColored(t.accent, "%s", menu->categories[menu->current_category]);
        }
        ImGui::Separator();
        if (menu->in_category) settings_menu_draw_rows(menu, m, touch);
      }
      ImGui::EndChild();
    }
    ImGui::Separator();
    const float resume_w_text = ImGui::CalcTextSize("Resume").x + 2 * m.window_padding;
    const float resume_w = touch && resume_w_text < 320 ? 320 : resume_w_text;
    // The button's left edge in screen coordinates, which the footer text is measured against.
    // SameLine below takes the same place relative to the window, hence no window position there.
    draw_footer_text(menu, t, touch, ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - resume_w);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - resume_w);
    g_last.resume_left = ImGui::GetCursorScreenPos().x;
    // Closing does not cut the frame short: the End call and the pops below still have to run.
    if (ImGui::Button("Resume", ImVec2(resume_w, touch ? footer_button_h : 0))) settings_menu_close(menu);
  }
  // ImGui requires End even when Begin returned false, so it stands outside the condition.
  ImGui::End();
  // Recorded after all pointer handling, so a row picked with the pointer counts as already shown.
  // Only changes made between draws, such as by keys, trigger scrolling in the next one.
  g_shown = ShownCurrent{menu->current_category, menu->cursor, menu->in_category};
  ImGui::PopStyleColor(colours);
  ImGui::PopStyleVar(vars);
}
