/*
 * Draws the audio, input, hotkey and online identity cards with Dear ImGui, redrawn from the model
 * on each pass. Rows read the settings and the product descriptor straight from the model, and
 * nearly every change goes back through a launcher_ call instead of a write made here; the player
 * name is the exception, edited in place. Descriptor fields decide which optional rows appear.
 * Each page opens a child region and must close it with the matching end call, while
 * audio_settings_draw emits only the rows, so it can sit inside a region opened elsewhere.
 */
#include "launcher/launcher_cards.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string_view>

#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

void volume_row(LauncherModel* m, const LauncherTheme& t) {
  widget_row_label("Volume", t, 150.0f);
  ImGui::PushID("vol");
  const float x = ImGui::GetCursorPosX();
  if (ImGui::Button(ui_text("-"), ImVec2(32.0f, 30.0f))) launcher_step_volume(m, -5);
  char text[16];
  std::snprintf(text, sizeof text, "%d%s", m->settings.volume, "%");
  const float w = ImGui::CalcTextSize(text).x;
  ImGui::SameLine(0.0f, 0.0f);
  // Centres the number in a 74 pixel slot between the two 32 pixel buttons, with 6 pixel gaps.
  // Text 30 wide starts at x + 38 + 22 = x + 60, and the plus button stays at x + 118 however many
  // digits are shown.
  ImGui::SetCursorPosX(x + 32.0f + 6.0f + std::max(0.0f, (74.0f - w) * 0.5f));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorPosX(x + 32.0f + 6.0f + 74.0f + 6.0f);
  if (ImGui::Button(ui_text("+"), ImVec2(32.0f, 30.0f))) launcher_step_volume(m, 5);
  ImGui::PopID();
}

void audio_device_row(LauncherModel* m, const LauncherTheme& t) {
  widget_section_label("Output device", t);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  // EndCombo may only follow a BeginCombo that returned true, so a closed list leaves here.
  if (!ImGui::BeginCombo("##audiodev", launcher_audio_device_label(m))) return;
  // The default entry is stored as an empty device name and requested with a null pointer.
  if (tvx_imgui::ComboEntry(ui_text("(system default)"), m->settings.audio_device[0] == '\0')) launcher_set_audio_device(m, nullptr);
  for (int i = 0; i < m->desc.audio_device_count; ++i) {
    const char* name = m->desc.audio_device_names[i];
    if (!name || !*name) continue;
    // The index keeps ImGui ids distinct when two devices report the same name.
    ImGui::PushID(i);
    if (tvx_imgui::ComboEntry(name, std::string_view(name) == m->settings.audio_device)) launcher_set_audio_device(m, name);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void audio_patch_row(LauncherModel* m, const LauncherTheme& t) {
  const char* text = m->desc.audio_patch_text;
  bool on = m->settings.audio_patch_music != 0;
  if (ImGui::Checkbox(ui_text("Enhanced music tracks"), &on)) launcher_toggle_audio_patch_music(m);
  if (text && *text) {
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(vec(t.accent), "%s", ui_text("(?)"));
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
      ImGui::TextUnformatted(text);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0.0f, 14.0f);
  // Leaves room for the 78 pixel Browse button and a gap, but never drops below 50. With 400
  // available and a gap of 8, the folder text gets 314.
  const float fit_w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - t.space_s);
  char shown[192];
  const char* folder = m->settings.audio_patch_folder;
  text_fit_ellipsis(*folder ? folder : "(not set)", fit_w, shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t.text_dim), "%s", shown);
  ImGui::SameLine(0.0f, 0.0f);
  // Pushes the button to the right edge by skipping the width left over after the text, keeping at
  // least one gap when there is none.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(t.space_s, ImGui::GetContentRegionAvail().x - 78.0f));
  char picked[512];
  // The dialog opens only on the click, and picked is read only after the picker reports success.
  if (ImGui::Button(ui_text("Browse##audio_patch"), ImVec2(78.0f, 30.0f)) &&
      picker_select_folder("Select the enhanced music folder", picked, sizeof picked))
    launcher_set_audio_patch_folder(m, picked);
}

}  // namespace

bool launcher_audio_card_tall(const LauncherModel* m) {
  if (!m) return false;
  return m->desc.high_quality_audio_option || m->desc.language_count > 0 || m->desc.audio_device_count > 0;
}

int launcher_hotkey_columns(float available_width) {
  // The cast drops the fraction: 559 gives 1 column and 560 gives 2. Widths under 280 give 0,
  // which the clamp raises to 1.
  const int n = int(available_width / 280.0f);
  return std::clamp(n, 1, 3);
}

unsigned launcher_hotkey_mask(const LauncherModel* m) {
  // 2047 sets bits 0 to 10, the fallback without a model or profile. The light sensor option adds
  // bits 11 to 13, making 16383.
  unsigned mask = (m && m->profile) ? m->profile->hotkey_mask : 2047u;
  if (m && m->desc.light_sensor_option) mask |= 7u << 11;  // SolarBrighter, SolarDimmer, SolarLive
  return mask;
}

void audio_settings_draw(LauncherModel* m, const LauncherTheme& t) {
  widget_section_header("AUDIO");
  // Without a profile the rate counts as unlocked and the row is shown.
  if (!(m->profile && m->profile->sample_rate_lock)) {
    widget_row_label("Sample rate", t, 150.0f);
    if (widget_steady_button(launcher_sample_rate_label(m), "sample_rate", 150.0f, 30.0f)) launcher_cycle_sample_rate(m);
  }
  volume_row(m, t);
  if (m->desc.audio_device_count > 0) audio_device_row(m, t);
  if (m->desc.high_quality_audio_option) {
    widget_row_label("High-quality SPU", t, ImGui::GetFrameHeight());
    bool on = m->settings.high_quality_audio != 0;
    if (ImGui::Checkbox("##spuhq", &on)) launcher_toggle_high_quality_audio(m);
  }
  if (m->desc.audio_patch_offer) audio_patch_row(m, t);
  if (m->desc.language_count > 0) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    widget_section_header("LOCALIZATION");
    widget_row_label("Language", t, 150.0f);
    if (widget_steady_button(launcher_language_label(m), "language", 150.0f, 30.0f)) launcher_cycle_language(m);
  }
}

void page_audio(LauncherModel* m, const LauncherTheme& t) {
  // Held in a local because the end call below must match the begin call chosen here. A tall card
  // or a single column sizes itself to its rows; otherwise the card fills the remaining space and
  // does not scroll.
  const bool fit = launcher_audio_card_tall(m) || !launcher_settings_two_columns();
  if (fit) tvx_imgui::BeginChildFitY("audio", 0.0f, true);
  else ImGui::BeginChild("audio", ImVec2(0.0f, 0.0f), true, kFixed);
  audio_settings_draw(m, t);
  if (fit) tvx_imgui::EndChildFitY();
  else ImGui::EndChild();
}

void page_input(LauncherModel* m, const LauncherTheme& t) {
  tvx_imgui::BeginChildFitY("input", 0.0f, true);
  widget_section_header("INPUT");
  // Records whether a row came before, so the spacer goes between rows and not above the first
  // one.
  bool drawn = false;
  // Hover is tested against the last item submitted, so call this directly after the checkbox it
  // explains.
  auto tooltip_wrapped = [](const char* text) {
    if (!tvx_imgui::ItemHoveredFor(tvx_imgui::kHoverDelayNormal)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  };
  if (launcher_multitap_offered(m)) {
    bool on = launcher_multitap_on(m);
    if (ImGui::Checkbox(ui_text("Multitap"), &on) && on != launcher_multitap_on(m)) launcher_toggle_multitap(m);
    tooltip_wrapped(
        "The four-port adapter gives seats to a third and fourth player (and more). Without it, local play is "
        "limited to the two native controller ports. Netplay lobbies of three or more players always use it.");
    drawn = true;
  }
  if (launcher_multitap_analog_offered(m)) {
    if (drawn) ImGui::Dummy(ImVec2(0.0f, t.space_s));
    bool on = launcher_multitap_analog_on(m);
    if (ImGui::Checkbox(ui_text("Multitap analog (hack)"), &on) && on != launcher_multitap_analog_on(m))
      launcher_toggle_multitap_analog(m);
    tooltip_wrapped(
        "Lets analogue pads use their sticks on the adapter's seats. Not faithful: many titles expect digital "
        "pads there. Saved to game.toml and the settings; netplay hosts can enforce it for the lobby.");
    drawn = true;
  }
  if (launcher_virtual_stylus_offered(m)) {
    if (drawn) ImGui::Dummy(ImVec2(0.0f, t.space_s));
    bool on = launcher_virtual_stylus_on(m);
    if (ImGui::Checkbox(ui_text("Virtual Stylus"), &on)) launcher_toggle_virtual_stylus(m);
  }
  tvx_imgui::EndChildFitY();
}

void page_hotkeys(LauncherModel* m, const LauncherTheme& t) {
  tvx_imgui::BeginChildFitY("hotkeys", 0.0f, true);
  widget_section_header("HOTKEYS");
  const unsigned mask = launcher_hotkey_mask(m);
  // A first pass over the shown ids finds the widest name, so the buttons in each column start at
  // the same offset. With a widest name of 90, they start at x + 106.
  float longest = 0.0f;
  for (int id = 0; id < 32; ++id)
    if (mask & (1u << id)) longest = std::max(longest, ImGui::CalcTextSize(launcher_hotkey_name(id)).x);
  const int columns = launcher_hotkey_columns(ImGui::GetContentRegionAvail().x);
  // An empty mask draws the header alone.
  if (mask && ImGui::BeginTable("hk", columns)) {
    for (int id = 0; id < 32; ++id) {
      if (!(mask & (1u << id))) continue;
      ImGui::TableNextColumn();
      ImGui::PushID(id);
      const float x = ImGui::GetCursorPosX();
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(vec(t.text_dim), "%s", launcher_hotkey_name(id));
      ImGui::SameLine(0.0f, 0.0f);
      ImGui::SetCursorPosX(x + longest + 16.0f);
      // Evaluated once before the button, since the click may start a capture; testing again
      // afterwards could pop a style colour that was never pushed.
      const bool capturing = m->capture.hotkey_capture_active && m->capture.hotkey_capture_index == id;
      if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, vec(t.accent));
      // The bound key's name comes from the hotkey binding file's part.
      if (widget_steady_button(capturing ? "[ press... ]" : "(unbound)", "bind", 130.0f)) launcher_capture_hotkey(m, id);
      if (capturing) ImGui::PopStyleColor();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  tvx_imgui::EndChildFitY();
}

void page_identity(LauncherModel* m, const LauncherTheme& t) {
  tvx_imgui::BeginChildFitY("identity", 0.0f, true);
  widget_section_header("ONLINE");
  ImGui::TextUnformatted(ui_text("Player name"));
  ImGui::SetNextItemWidth(-FLT_MIN);
  // ImGui edits the settings buffer directly, with no setter call. The sizeof bound holds only
  // while identity_name is an array; a pointer member would need its length passed.
  ImGui::InputTextWithHint("##identity_name", "console default", m->settings.identity_name,
                           sizeof m->settings.identity_name);
  tvx_imgui::TooltipNow("The name other players see online (the console nickname). Leave empty for the default.");
  const char* note = m->desc.identity_help;
  if (note && *note) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
    ImGui::TextWrapped("%s", note);
    ImGui::PopStyleColor();
  }
  tvx_imgui::EndChildFitY();
}
