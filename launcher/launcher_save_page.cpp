/*
 * Draws a game's save controls with ImGui. page_save picks one of two views from the model's
 * profile: memory-card slots, or a boxed section with the password and battery-save rows. Those
 * rows come from save_import_draw, which the game card also reaches once
 * launcher_save_rows_install has handed it save_rows_on_card. A click calls a launcher function
 * that makes the actual change. Two globals carry state: g_edit keeps the password being typed
 * between frames, and g_stretch tells memcard_slot_draw which layout page_save chose.
 */
#include "launcher/launcher_save_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_game_card.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_memcard.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_password.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_sram.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

constexpr float kColumnW = 300.0f;
constexpr float kButtonW = 84.0f, kButtonH = 30.0f;
// The card picture's proportions.
constexpr float kCardAspect = 37.0f / 41.0f;

// The pickers get the lengths of these lists as literal 3 and 2, so a pattern added here needs its
// call sites changed too.
const char* const kCardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};
const char* const kSramPatterns[] = {"*.srm", "*.sav"};

// The password row's editing state lives from frame to frame.
struct PasswordEdit {
  bool editing = false;
  char buffer[128] = "";
};
PasswordEdit g_edit;
// Stretch mode of the page being drawn, for its slots.
bool g_stretch = false;

ImVec4 vec(const LauncherColor& c, float alpha = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha); }
ImU32 col(const LauncherColor& c, float alpha = 1.0f) { return ImGui::ColorConvertFloat4ToU32(vec(c, alpha)); }

// Returns a pointer into `path` just past its last slash or backslash, so "cards/a.mcd" gives
// "a.mcd". A path ending in a separator gives an empty string; `path` must not be null.
const char* file_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// The text cut at the end, whole code points at a time, with a trailing
// ellipsis, until it fits `width`.
void fit_trailing(const char* text, float width, char* out, size_t size) {
  launcher_copy_text(out, size, text);
  if (ImGui::CalcTextSize(out).x <= width) return;
  static const char kEllipsis[] = "\xE2\x80\xA6";
  char head[600];
  launcher_copy_text(head, sizeof head, text);
  size_t n = std::strlen(head);
  while (n > 0) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, which then becomes the
    // terminator. For a final "é" (C3 A9) n drops by two, so no half character is left.
    do --n;
    while (n > 0 && (static_cast<unsigned char>(head[n]) & 0xC0) == 0x80);
    head[n] = '\0';
    std::snprintf(out, size, "%s%s", head, kEllipsis);
    if (ImGui::CalcTextSize(out).x <= width) return;
  }
  // Not even one character fitted, so the bare ellipsis stands, whatever its width.
  launcher_copy_text(out, size, kEllipsis);
}

void password_row(LauncherModel* m, const LauncherTheme& t) {
  const PasswordFields f = launcher_password_fields(m);
  const float S = t.space_s;
  const char* label = f.record_label ? f.record_label : f.label ? f.label : "Password";
  const float x0 = ImGui::GetCursorPosX();
  const float W = ImGui::GetContentRegionAvail().x;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text(label));
  ImGui::SameLine(0.0f, t.space_l);
  if (g_edit.editing) {
    // 168 is the two 84-pixel buttons and 2 * S their gaps: with 500 pixels left and S at 8 the
    // field gets 316. The floor is 80.
    ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * S));
    ImGui::InputText("##pwedit", g_edit.buffer, sizeof g_edit.buffer);
    ImGui::SameLine(0.0f, S);
    if (ImGui::Button(ui_text("Save"), ImVec2(kButtonW, kButtonH))) {
      launcher_password_store(m, g_edit.buffer);
      g_edit.editing = false;
    }
    ImGui::SameLine(0.0f, S);
    if (ImGui::Button(ui_text("Cancel"), ImVec2(kButtonW, kButtonH))) g_edit.editing = false;
    return;
  }
  if (m->password_text[0]) ImGui::TextUnformatted(m->password_text);
  else ImGui::TextColored(vec(t.text_dim), "%s", ui_text("(Not set)"));
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x0 + W - kButtonW));
  if (ImGui::Button(ui_text("Edit"), ImVec2(kButtonW, kButtonH))) {
    // Refilling from the model on each Edit drops whatever a cancelled edit left in the buffer.
    launcher_copy_text(g_edit.buffer, sizeof g_edit.buffer, m->password_text);
    g_edit.editing = true;
  }
}

// Needs a non-null launcher_sram_path; save_import_draw checks that before calling.
void battery_row(LauncherModel* m, const LauncherTheme& t) {
  const float S = t.space_s;
  const float x0 = ImGui::GetCursorPosX();
  const float W = ImGui::GetContentRegionAvail().x;
  const char* save = launcher_sram_path(m);
  const bool present = launcher_sram_exists(m);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Save"));
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorPosX(x0 + 76.0f);
  if (present) {
    char shown[256];
    fit_trailing(file_name(save), ImGui::GetContentRegionAvail().x - (S + 168.0f) - t.space_m, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
  } else {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("no save yet"));
  }
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x0 + W - 168.0f - S));
  char picked[1024];
  // The && opens the picker just in the frame of the click, and `picked` is read only after it
  // reports success.
  if (ImGui::Button(ui_text("Import"), ImVec2(kButtonW, kButtonH)) &&
      picker_open_file_ok("Import SRAM save", kSramPatterns, 2, "Battery save (.srm .sav)", picked, sizeof picked))
    launcher_import_sram(m, picked);
  ImGui::SameLine(0.0f, S);
  ImGui::BeginDisabled(!present);
  if (ImGui::Button(ui_text("Clear"), ImVec2(kButtonW, kButtonH))) launcher_clear_sram(m);
  ImGui::EndDisabled();
}

// The save rows on the game card, drawn in the running loop's theme.
void save_rows_on_card(LauncherModel* m) {
  const LauncherTheme* running = launcher_current_theme();
  save_import_draw(m, running ? *running : launcher_theme_default());
}

// `height` holds in both cases, while `width` sizes just the placeholder; a loaded picture gets
// its width from the texture's proportions. Both branches submit an item, whose rectangle
// memcard_slot_draw reads next.
void card_picture(float width, float height) {
  const LauncherTexture* tex = launcher_memcard_picture();
  if (tex && tex->id && tex->width > 0 && tex->height > 0) {
    const float w = height * float(tex->width) / float(tex->height);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->id)), ImVec2(w, height));
  } else {
    ImGui::Dummy(ImVec2(width, height));
  }
}

void block_strip(LauncherModel* m, const LauncherTheme& t, int slot, float W, float alpha) {
  // 15 squares and 14 gaps of 4 pixels (56) share the width, up to 18 pixels a square: W = 300
  // gives about 16.3, W = 400 the full 18. The 15 and kMemcardBlocks have to agree.
  const float v = std::min(18.0f, (W - 56.0f) / 15.0f);
  const uint16_t used = launcher_memcard_blocks(m, slot);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  for (int i = 0; i < kMemcardBlocks; ++i) {
    const ImVec2 a(at.x + float(i) * (v + 4.0f), at.y), b(a.x + v, a.y + v);
    // Bit i of the mask is block i. These colours bypass ImGui's style alpha, so the dimming has
    // to come in through `alpha`.
    dl->AddRectFilled(a, b, col((used >> i) & 1 ? t.accent : t.control, alpha), 3.0f);
    dl->AddRect(a, b, col(t.border, alpha), 3.0f, 0, 1.0f);
  }
  ImGui::Dummy(ImVec2(15.0f * v + 56.0f, v));
}

}  // namespace

int save_page_columns(float space_s, float width, float* column_width) {
  // Two columns need 2 * 300 + space_s, written here as a ratio with one gap added to both sides.
  // With a gap of 8, width 608 gives 616 / 308 = 2, and 607 falls to one column.
  const bool two = (space_s + width) / (space_s + kColumnW) >= 2.0f;
  if (column_width) *column_width = two ? kColumnW : std::min(width, kColumnW);
  return two ? 2 : 1;
}

void save_import_draw(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  const bool battery = launcher_sram_path(m) != nullptr;
  if (launcher_password_offered(m)) {
    password_row(m, t);
    if (!battery) return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f - ImGui::GetStyle().ItemSpacing.y));
  }
  if (battery) battery_row(m, t);
}

void page_save(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  const PlatformProfile* p = m->profile;
  if (!p || p->save_kind != 2) {
    tvx_imgui::BeginChildFitY("save", 0.0f, true);
    widget_section_header("SAVES");
    save_import_draw(m, t);
    tvx_imgui::EndChildFitY();
    return;
  }
  // A profile value other than 1 or 2 counts as two slots, which keeps i within the 0..1 that
  // memcard_slot_draw accepts.
  const int slots = p->save_slots == 1 || p->save_slots == 2 ? p->save_slots : 2;
  const float S = t.space_s;
  float colw = 0.0f;
  const int columns = save_page_columns(S, ImGui::GetContentRegionAvail().x, &colw);
  const float avail_h = ImGui::GetContentRegionAvail().y;
  // Settled before the loop, because the Begin and End calls below are paired by this flag.
  g_stretch = launcher_save_page_stretch() && avail_h > 180.0f;
  for (int i = 0; i < slots; ++i) {
    // ImGui adds its own item spacing between rows, so the stacked case swaps it for S to match
    // the gap between columns.
    if (i % columns != 0) ImGui::SameLine(0.0f, S);
    else if (i > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + S - ImGui::GetStyle().ItemSpacing.y);
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", i);
    std::snprintf(inner, sizeof inner, "mcp%d", i);
    const bool fit = !g_stretch;
    launcher_layout_begin(outer, ImVec2(colw, ImGui::GetContentRegionAvail().y), fit);
    // The card itself, as clear as its column (its own frame and picture draw it).
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (g_stretch)
      ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    else
      tvx_imgui::BeginChildFitY(inner, 0.0f, true);
    ImGui::PopStyleColor();
    memcard_slot_draw(m, t, i);
    if (g_stretch) ImGui::EndChild();
    else tvx_imgui::EndChildFitY();
    launcher_layout_end(fit);
  }
  // Back to the compact layout for a memcard_slot_draw call made outside this page.
  g_stretch = false;
}

void memcard_slot_draw(LauncherModel* m, const LauncherTheme& t, int slot) {
  if (!m || slot < 0 || slot > 1) return;
  ImGui::PushID(slot);
  const float W = ImGui::GetContentRegionAvail().x;
  const float H = ImGui::GetContentRegionAvail().y;
  const float S = t.space_s;
  float ph = 108.0f;
  if (g_stretch) {
    // Aims at half the width while leaving 110 pixels for the rest, then is held to 92..200. With
    // W = 276 and H = 240 this is min(152.9, 130) = 130; with H = 190 the 80 is raised to 92.
    ph = std::min(W * 0.5f / kCardAspect, H - 110.0f);
    ph = ph < 92.0f ? 92.0f : std::min(ph, 200.0f);
  }
  const float pw = ph * kCardAspect;

  const bool on = m->settings.memcard_flag[slot] != 0;
  const ImVec2 top = ImGui::GetCursorPos();
  card_picture(pw, ph);
  const float below = ImGui::GetCursorPosY();
  // Must directly follow card_picture, as it reads the last item drawn. The rectangle is in screen
  // coordinates, and SetCursorPos wants window ones.
  const float right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 14.0f;

  ImGui::SetCursorPos(ImVec2(right, top.y));
  // ImGui flips this scratch copy; launcher_toggle_memcard makes the real change, and `on` keeps
  // its old value for the rest of the frame.
  bool enabled = on;
  if (ImGui::Checkbox(ui_text("Enabled"), &enabled)) launcher_toggle_memcard(m, slot);
  ImGui::SetCursorPos(ImVec2(right, top.y + ImGui::GetFrameHeight() + 10.0f));
  char name[48];
  const char* path = m->settings.memcard_path[slot];
  if (*path && *file_name(path)) launcher_copy_text(name, 40, file_name(path));
  else std::snprintf(name, sizeof name, "%s %d", ui_text("Memory Card"), slot + 1);
  ImGui::TextColored(vec(on ? t.accent : t.text_dim), "%s", name);
  ImGui::SetCursorPosX(right);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 6.0f);
  ImGui::TextColored(vec(t.text_dim), "%d / 15", launcher_memcard_used_count(m, slot));

  // `below` already includes one item spacing, so taking it off puts the strip 14 pixels under the
  // picture, however tall the texts beside it are.
  ImGui::SetCursorPos(ImVec2(top.x, std::max(below, top.y + ph) + 14.0f - ImGui::GetStyle().ItemSpacing.y));
  const float alpha = on ? 1.0f : 0.4f;
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * alpha);
  block_strip(m, t, slot, W, alpha);
  // When stretched, the gap takes the height left over after the 32-pixel buttons, which pushes
  // them to the bottom of the slot.
  const float gap = g_stretch ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f;
  ImGui::Dummy(ImVec2(0.0f, gap - 2.0f * ImGui::GetStyle().ItemSpacing.y));

  char picked[1024];
  // The pushed alpha only dims: Browse and New still work on a slot that is not enabled.
  const float bw = (W - S) * 0.5f;
  if (ImGui::Button(ui_text("Browse"), ImVec2(bw, 32.0f)) &&
      picker_open_file_ok("Select memory card image", kCardPatterns, 3, "Orbis memory card (.mcd .mcr .mc)", picked,
                          sizeof picked))
    launcher_set_memcard_path(m, slot, picked);
  ImGui::SameLine(0.0f, S);
  if (ImGui::Button(ui_text("New"), ImVec2(bw, 32.0f)) &&
      picker_save_file("Create new memory card", kCardPatterns, 3, "Orbis memory card (.mcd)", picked,
                       sizeof picked) == 1)
    launcher_create_memcard(m, slot, picked);
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void launcher_save_rows_install() { launcher_game_card_set_save_rows(save_rows_on_card); }
