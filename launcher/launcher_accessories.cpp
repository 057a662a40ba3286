#include "launcher/launcher_accessories.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

const char* const kCartridgeAdapterName = "Cartridge Adapter";

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct DialogState {
  int pending = -1;
  int current = -1;
};
DialogState g_dialog;

struct SolarEdit {
  char zip[16] = {};
  char country[8] = {};
  bool zip_editing = false;
  bool country_editing = false;
};
SolarEdit g_solar;

void upper(const char* in, char* out, size_t size) {
  size_t i = 0;
  for (; in[i] && i + 1 < size; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(in[i])));
  out[i] = '\0';
}

bool has_cartridge(const LauncherModel* m, int slot) { return m->settings.adapter_rom_path[slot][0] != '\0'; }

const char* file_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// Text centred in avail when it fits, else at the cursor.
void text_centered(const char* text, const LauncherColor& colour, float avail) {
  const float w = ImGui::CalcTextSize(text).x;
  if (w < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
  ImGui::TextColored(vec(colour), "%s", text);
}

void tooltip_now(const char* text) { tvx_imgui::TooltipNow(text); }

// One editable text row of the light-sensor page: the value with "Edit", or
// while editing the field with "Save" and "Cancel".
void solar_text_row(LauncherModel* m, const LauncherTheme& t, const char* label, const char* field_id,
                    char* buffer, size_t buffer_size, bool* editing, const char* value, const char* empty_text,
                    float min_w, const char* save_id, const char* cancel_id, const char* edit_id,
                    void (*store)(LauncherModel*, const char*)) {
  const float S = t.space_s;
  widget_section_label(label, t);
  if (*editing) {
    const float w = std::max(min_w, ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * S);
    ImGui::SetNextItemWidth(w);
    const bool enter = ImGui::InputText(field_id, buffer, buffer_size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, S);
    const bool save = ImGui::Button(save_id, ImVec2(78.0f, 28.0f));
    ImGui::SameLine(0.0f, S);
    const bool cancel = ImGui::Button(cancel_id, ImVec2(78.0f, 28.0f));
    if (enter || save) {
      store(m, buffer);
      *editing = false;
    } else if (cancel) {
      *editing = false;
    }
  } else {
    ImGui::AlignTextToFramePadding();
    if (*value) ImGui::TextColored(vec(t.text), "%s", value);
    else ImGui::TextColored(vec(t.text_dim), "%s", empty_text);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(S, ImGui::GetContentRegionAvail().x - 78.0f));
    if (ImGui::Button(edit_id, ImVec2(78.0f, 28.0f))) {
      launcher_copy_text(buffer, buffer_size, value);
      *editing = true;
    }
  }
}

}  // namespace

int tpak_picture_index(const LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 3 || !has_cartridge(m, slot) || !m->adapter_valid[slot]) return 0;
  const int c = m->adapter[slot].colour;
  return c >= 1 && c <= 4 ? c : 0;
}

const char* tpak_slot_label(const LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 3 || !has_cartridge(m, slot)) return "Empty";
  if (m->adapter_valid[slot] && m->adapter[slot].title[0]) return m->adapter[slot].title;
  return file_name(m->settings.adapter_rom_path[slot]);
}

int tpak_dialog_pending_slot() { return g_dialog.pending; }
int tpak_dialog_current_slot() { return g_dialog.current; }

void page_tpak(LauncherModel* m, const LauncherTheme& t) {
  const int n = m->desc.adapter_slot_count;
  if (n <= 0) return;
  const float S = t.space_s;
  const float w = (ImGui::GetContentRegionAvail().x - float(n - 1) * S) / float(n);
  for (int i = 0; i < n; ++i) {
    if (i > 0) ImGui::SameLine(0.0f, S);
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "tpc%d", i);
    std::snprintf(inner, sizeof inner, "tpp%d", i);
    launcher_layout_begin(outer, ImVec2(w, 0.0f), true);
    tvx_imgui::BeginChildFitY(inner, 0.0f, true);
    tpak_slot_draw(m, t, i);
    tvx_imgui::EndChildFitY();
    launcher_layout_end(true);
  }
}

void tpak_slot_draw(LauncherModel* m, const LauncherTheme& t, int slot) {
  if (!m || slot < 0 || slot >= m->desc.adapter_slot_count) return;
  const float W = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(slot);
  char name[48], header[64];
  upper(kCartridgeAdapterName, name, sizeof name);
  std::snprintf(header, sizeof header, "%s %d", name, slot + 1);
  widget_section_header(header);

  const ImVec2 picture_at = ImGui::GetCursorPos();
  widget_image_centered(launcher_cart_picture(tpak_picture_index(m, slot)), 60.0f, 66.0f, W);
  const ImVec2 after = ImGui::GetCursorPos();
  ImGui::SetCursorPos(picture_at);
  if (ImGui::InvisibleButton("cart_hit", ImVec2(W, 66.0f))) g_dialog.pending = slot;
  ImGui::SetCursorPos(ImVec2(after.x, std::max(after.y, ImGui::GetCursorPosY())));

  const bool cart = has_cartridge(m, slot);
  text_centered(tpak_slot_label(m, slot), cart ? t.text : t.text_dim, W);
  ImGui::Dummy(ImVec2(0.0f, 4.0f - ImGui::GetStyle().ItemSpacing.y));
  if (widget_steady_button(cart ? "Configure" : "Insert...", "cart", W, 28.0f)) g_dialog.pending = slot;
  ImGui::PopID();
}

void modal_cartridge_adapter(LauncherModel* m, const LauncherTheme& t) {
  const char* id = kCartridgeAdapterName;
  if (g_dialog.pending >= 0) {
    g_dialog.current = g_dialog.pending;
    g_dialog.pending = -1;
    ImGui::OpenPopup(id);
    ImGui::SetNextWindowSize(ImVec2(440.0f, 0.0f));
  }
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove;
  if (!ImGui::BeginPopupModal(id, nullptr, flags)) return;
  const int slot = g_dialog.current;
  if (!m || slot < 0 || slot >= m->desc.adapter_slot_count) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const float W = ImGui::GetContentRegionAvail().x;
  const float S = t.space_s;
  char name[48];
  upper(kCartridgeAdapterName, name, sizeof name);
  ImGui::TextColored(vec(t.highlight), "%s \xC2\xB7 PORT %d", name, slot + 1);
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  widget_image_centered(launcher_cart_picture(tpak_picture_index(m, slot)), 132.0f, 138.0f, W);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  static const char* const kCartPatterns[] = {"*.bin", "*.rom"};
  static const char* const kSavePatterns[] = {"*.sav", "*.srm"};
  char picked[512];
  auto pick_cartridge = [&] {
    if (picker_open_file_ok("Select handheld cartridge", kCartPatterns, 2, "Handheld cartridge image (.bin .rom)",
                            picked, sizeof picked))
      launcher_adapter_set_cartridge(m, slot, picked);
  };
  if (!has_cartridge(m, slot)) {
    text_centered("No cartridge inserted", t.text_dim, W);
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (ImGui::Button(ui_text("Insert cartridge..."), ImVec2(W, 32.0f))) pick_cartridge();
  } else {
    text_centered(tpak_slot_label(m, slot), t.text, W);
    const LauncherAdapterInfo& info = m->adapter[slot];
    char owner[128];
    if (m->adapter_valid[slot] && info.owner_name[0]) {
      if (info.owner_id[0])
        std::snprintf(owner, sizeof owner, "Trainer %s  \xC2\xB7  ID %s", info.owner_name, info.owner_id);
      else std::snprintf(owner, sizeof owner, "Trainer %s", info.owner_name);
    } else {
      launcher_copy_text(owner, sizeof owner, "No save data");
    }
    text_centered(owner, t.text_dim, W);
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (ImGui::Button(ui_text("Change cartridge..."), ImVec2(W, 32.0f))) pick_cartridge();
    if (ImGui::Button(ui_text("Remove cartridge"), ImVec2(W, 28.0f))) launcher_adapter_eject(m, slot);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Battery save"));
    const char* save = m->settings.adapter_save_path[slot];
    char fitted[192];
    text_fit_ellipsis(*save ? file_name(save) : "Default (runtime chooses)", W, fitted, sizeof fitted);
    ImGui::TextUnformatted(fitted);
    if (ImGui::Button(ui_text("Browse save..."), ImVec2((W - S) * 0.5f, 26.0f)) &&
        picker_open_file_ok("Select battery save", kSavePatterns, 2, "Battery save (.sav)", picked, sizeof picked))
      launcher_adapter_set_save(m, slot, picked);
    ImGui::SameLine(0.0f, S);
    if (ImGui::Button(ui_text("Use default"), ImVec2((W - S) * 0.5f, 26.0f))) launcher_adapter_set_save(m, slot, "");
  }
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  if (ImGui::Button(ui_text("Done"), ImVec2(W, 30.0f))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void page_solar(LauncherModel* m, const LauncherTheme& t) {
  const float S = t.space_s;
  tvx_imgui::BeginChildFitY("solar", 0.0f, true);
  widget_section_header("SOLAR SENSOR");
  const bool fixed = m->settings.light_sensor_on != 0;
  widget_section_label("Light source", t);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 192.0f - S));
  if (widget_steady_button(fixed ? "Live" : "Live \xE2\x9C\x93", "live", 96.0f, 28.0f)) launcher_set_light_fixed(m, 0);
  tooltip_now("Read the current sunlight where you are.");
  ImGui::SameLine(0.0f, S);
  if (widget_steady_button(fixed ? "Fixed \xE2\x9C\x93" : "Fixed", "fixed", 96.0f, 28.0f)) launcher_set_light_fixed(m, 1);
  tooltip_now("Hold a chosen level. Makes no network request.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));

  if (fixed) {
    widget_section_label("Level", t);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 200.0f));
    int level = m->settings.light_sensor_level;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) launcher_set_light_level(m, level);
  } else {
    solar_text_row(m, t, "Postal code", "##solarzip", g_solar.zip, sizeof g_solar.zip, &g_solar.zip_editing,
                   m->settings.light_sensor_text_a, "(not set \xE2\x80\x94 sensor stays dark)", 80.0f, "Save",
                   "Cancel", "Edit", launcher_set_light_postal_code);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    solar_text_row(m, t, "Country", "##solarcc", g_solar.country, sizeof g_solar.country, &g_solar.country_editing,
                   m->settings.light_sensor_text_b, "us", 60.0f, "Save##cc", "Cancel##cc", "Edit##cc",
                   launcher_set_light_country);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    widget_section_label("Full sun", t);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 200.0f));
    int full = m->settings.light_sensor_period > 0 ? m->settings.light_sensor_period : 900;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m\xC2\xB2")) launcher_set_light_full_sun(m, full);
    tooltip_now("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
  }
  tvx_imgui::EndChildFitY();
}
