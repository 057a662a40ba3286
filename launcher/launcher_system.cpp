/*
 * Draws the launcher's BIOS selection, the two dialogs about a retail BIOS the build lacks, and
 * the disc verdict with its checklist, all in ImGui's immediate mode. Almost no state lives here:
 * the functions read LauncherModel as they draw and hand clicks to launcher calls or the picker.
 * Both dialogs run through one shared routine fed by a constant description, and flags in the
 * model open and close them. Their generate actions are registered from outside beforehand; until
 * then the generate button stays disabled. Verdict marks use a loaded picture when there is one
 * and drawn lines otherwise.
 */
#include "launcher/launcher_system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

// Null until launcher_system_set_generate is called. A null action is legal: generate_button then
// draws its button disabled, so the pointer is never called.
FirmwareGenerateFn g_switch_generate = nullptr;
FirmwareGenerateFn g_not_ready_generate = nullptr;

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 col(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(vec(c)); }

constexpr const char* kNoProject =
    "Generate is unavailable (project/SDK not found).\nLaunch from Ostrel Launcher, or run the game from its source "
    "tree (src/current).";

// Opens the popup on the first frame its flag is set and does nothing while it is already open.
// ImGui derives the popup's id from the current id stack, so this must run at the same level as
// the BeginPopupModal that follows. The position applies to the next window begun, so no other
// window may come between; as it is set on the opening frame alone, it does not pin the dialog
// afterwards.
void open_centred(const char* title, bool flag) {
  if (!flag || ImGui::IsPopupOpen(title)) return;
  ImGui::OpenPopup(title);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
}

// "Generate & rebuild…": enabled with a game file and a way to generate.
bool generate_button(LauncherModel* m, FirmwareGenerateFn action) {
  const bool has_game = m->game_path_set && m->game_path[0];
  const bool has_prepare = m->desc.prepare_disc || m->desc.prepare_disc_progress;
  // All three are needed: a chosen game file, one of the two prepare hooks in the descriptor, and
  // a registered action.
  const bool enabled = has_game && has_prepare && action;
  ImGui::BeginDisabled(!enabled);
  const bool pressed = ImGui::Button(ui_text("Generate & rebuild\xE2\x80\xA6"), ImVec2(200.0f, 32.0f));
  ImGui::EndDisabled();
  // One tooltip at most. The missing project wins over the missing disc, since picking a disc
  // would not help without a way to generate.
  if (!has_prepare) tvx_imgui::TooltipDelayed(ui_text(kNoProject), true);
  else if (!has_game) tvx_imgui::TooltipDelayed(ui_text("Select a disc image first"), true);
  // A true result implies that action is non-null, which is why firmware_dialog can call it
  // without a check of its own.
  return pressed && enabled;
}

// Shows which firmware the dialog is about; a null or empty path is shown as the open firmware's
// name. Paths and messages go through "%s" so that a percent sign in them is not taken as a
// format.
void firmware_selection(const LauncherModel* m, const LauncherTheme& t, const char* label, const char* path) {
  ImGui::Dummy(ImVec2(0, 8.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextUnformatted(ui_text(label));
  ImGui::TextWrapped("%s", (path && *path) ? path : ui_text(kOpenFirmwareName));
  ImGui::PopStyleColor();
  if (m->firmware_message[0]) {
    ImGui::Dummy(ImVec2(0, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
    ImGui::TextWrapped("%s", ui_text(m->firmware_message));
    ImGui::PopStyleColor();
  }
}

// The two firmware dialogs: a text, the firmware in question, and three
// buttons (generate, the open firmware, cancel); open while their flag is set.
struct FirmwareDialog {
  // Serves as both the window title and the popup id, so OpenPopup and BeginPopupModal must get
  // this same string.
  const char* title;
  // Wrap width in pixels, measured from the cursor's position inside the dialog.
  float wrap;
  const char* text;
  const char* selection_label;
  float button_gap;
  // In the button labels, ImGui hides what follows "##" but still uses it for the id.
  const char* use_open;
  const char* cancel;
  void (*on_use_open)(LauncherModel*);
  // Runs for the cancel button and also when EscapeCancels reports true.
  void (*on_cancel)(LauncherModel*);
};

// Draws one dialog for one frame. open_flag points into the model rather than being a copy,
// because the callbacks run in the middle of this function and the flag is read again after them.
void firmware_dialog(LauncherModel* m, const LauncherTheme& t, const FirmwareDialog& d, const uint8_t* open_flag,
                     const char* path, FirmwareGenerateFn generate) {
  open_centred(d.title, *open_flag != 0);
  // When this returns false nothing was begun, so EndPopup must not be reached.
  if (!ImGui::BeginPopupModal(d.title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + d.wrap);
  ImGui::TextUnformatted(ui_text(d.text));
  firmware_selection(m, t, d.selection_label, path);
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, d.button_gap));
  if (generate_button(m, generate)) generate(m);
  ImGui::SameLine();
  if (ImGui::Button(ui_text(d.use_open), ImVec2(130.0f, 32.0f))) d.on_use_open(m);
  ImGui::SameLine();
  if (ImGui::Button(ui_text(d.cancel), ImVec2(100.0f, 32.0f)) || tvx_imgui::EscapeCancels()) d.on_cancel(m);
  // Closing follows the flag, not the button: whatever clears it, a callback here or code
  // elsewhere, the popup goes away at this point. CloseCurrentPopup works on the popup being
  // drawn, so it has to come before EndPopup.
  if (!*open_flag) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Dismisses the pending switch first, then makes the same launcher_choose_firmware call as the
// buttons in system_settings_draw.
void switch_use_open(LauncherModel* m) {
  launcher_close_firmware_switch(m);
  launcher_choose_firmware(m, "");
}

}  // namespace

// Replaces both actions at once; passing null for one disables the generate button of its dialog.
// The dialogs read the pointers on each draw, so a change shows at the next one.
void launcher_system_set_generate(FirmwareGenerateFn switch_and_generate, FirmwareGenerateFn not_ready_generate) {
  g_switch_generate = switch_and_generate;
  g_not_ready_generate = not_ready_generate;
}

void system_settings_draw(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  widget_section_header("SYSTEM");
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
  widget_section_label("BIOS", t);
  // Room for the path once the 96-pixel Browse button and a gap are taken off: with 400 available
  // and a gap of 8 it is 296. In a very narrow window the result would be tiny or negative, so it
  // stops at 50.
  const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 96.0f - t.space_s);
  const char* path = m->settings.firmware_path;
  if (path[0]) {
    char shown[512];
    text_fit_ellipsis(path, w, shown, sizeof shown);
    ImGui::TextColored(vec(t.text), "%s", shown);
  } else {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text(kOpenFirmwareName));
  }
  // Places the button by its left edge, 96 pixels before the content's right edge, so it stays put
  // whatever the length of the path.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 96.0f);
  if (ImGui::Button(ui_text("Browse##bios"), ImVec2(96.0f, 34.0f))) {
    // Static, so the pointers passed to picker_request stay valid after this frame.
    static const char* const kPatterns[2] = {"*.bin", "*.rom"};
    picker_request(m, kPickerFirmware, "Select BIOS file", kPatterns, 2, "BIOS image (.bin .rom)", false);
  }
  const bool disc = launcher_is_disc_platform(m);
  // On disc platforms the row is always there, with its button greyed out when no path is set;
  // elsewhere it appears only when there is a path to clear.
  if (path[0] || disc) {
    // Indents the row by the width of "BIOS" plus a gap.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize("BIOS").x + t.space_m);
    if (!disc) {
      if (ImGui::Button(ui_text("Clear##bios"), ImVec2(0.0f, 34.0f))) launcher_choose_firmware(m, "");
      tvx_imgui::TooltipDelayed(ui_text("Stop using this BIOS and go back to the one included with this build."));
    } else {
      ImGui::BeginDisabled(!path[0]);
      if (ImGui::Button(ui_text("Use included open BIOS"), ImVec2(0.0f, 34.0f))) launcher_choose_firmware(m, "");
      ImGui::EndDisabled();
      tvx_imgui::TooltipDelayed(ui_text(path[0] ? "Switch to the included open BIOS; no rebuild is needed."
                                                : "The included open BIOS is already selected."),
                                true);
    }
  }
  ImGui::PopStyleVar();
}

void page_system(LauncherModel* m, const LauncherTheme& t) {
  tvx_imgui::BeginChildFitY("system", 0.0f, true);
  system_settings_draw(m, t);
  tvx_imgui::EndChildFitY();
}

// Shows pending_firmware_path, the BIOS being switched to, whereas modal_bios_not_ready shows the
// path already in the settings.
void modal_switch_bios(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  static const FirmwareDialog kSwitch = {
      "Switch BIOS?", 420.0f,
      "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and "
      "rebuild the game binary with your current disc and toolchain. Switching to the included open BIOS never "
      "needs this.",
      "Selected:", 12.0f, "Use open BIOS##switch_bios", "Cancel##switch_bios", switch_use_open,
      launcher_close_firmware_switch};
  firmware_dialog(m, t, kSwitch, &m->switch_bios_open, m->pending_firmware_path, g_switch_generate);
}

void modal_bios_not_ready(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  static const FirmwareDialog kNotReady = {
      "BIOS not ready to Play", 440.0f,
      "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
      "toolchain), switch to the included open BIOS to Play without rebuilding, or cancel and keep the current "
      "selection.",
      "Current selection:", 4.0f, "Use open BIOS##not_ready", "Cancel##not_ready",
      launcher_not_ready_use_open_firmware, launcher_not_ready_cancel};
  firmware_dialog(m, t, kNotReady, &m->bios_not_ready_open, m->settings.firmware_path, g_not_ready_generate);
}

// Draws a tick or a cross in a square one text line high. Points are fractions of that side: with
// a 20-pixel line, the tick's corner (0.4, 0.76) lies 8 right and 15.2 down from the cursor.
void verdict_icon_draw(bool ok, const LauncherTheme& t) {
  const float s = ImGui::GetTextLineHeight();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  auto at = [&](float x, float y) { return ImVec2(a.x + s * x, a.y + s * y); };
  if (ok) {
    dl->AddLine(at(0.16f, 0.5f), at(0.4f, 0.76f), col(t.ok), 2.0f);
    dl->AddLine(at(0.4f, 0.76f), at(0.84f, 0.24f), col(t.ok), 2.0f);
  } else {
    dl->AddLine(at(0.22f, 0.26f), at(0.78f, 0.74f), col(t.warn), 2.0f);
    dl->AddLine(at(0.78f, 0.26f), at(0.22f, 0.74f), col(t.warn), 2.0f);
  }
  // Draw list calls do not move the cursor; this reserves the square so that the next item does
  // not land on top of it.
  ImGui::Dummy(ImVec2(s, s));
}

namespace {

// Returns null unless the texture has an id and positive dimensions, so callers may divide by its
// height.
const LauncherTexture* loaded_verdict_picture(int picture) {
  const LauncherTexture* tex = launcher_verdict_picture(picture);
  return (tex && tex->id && tex->width > 0 && tex->height > 0) ? tex : nullptr;
}

}  // namespace

// Keeps the picture's proportions: 64 by 32 drawn at height 27 is 54 wide. Without a picture it
// gives the side of the square that verdict_mark_draw falls back to, so the two must change
// together.
float verdict_mark_width(int picture, float height) {
  const LauncherTexture* tex = loaded_verdict_picture(picture);
  return tex ? height * float(tex->width) / float(tex->height) : ImGui::GetTextLineHeight();
}

// Picks the picture if loaded, else a tick or cross once a disc is chosen, else an empty box.
void verdict_mark_draw(int picture, bool chosen, bool ok, const LauncherTheme& t, float height) {
  if (const LauncherTexture* tex = loaded_verdict_picture(picture)) {
    ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(tex->id)), ImVec2(verdict_mark_width(picture, height), height));
  } else if (chosen) {
    verdict_icon_draw(ok, t);
  } else {
    const float s = ImGui::GetTextLineHeight();
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRect(a, ImVec2(a.x + s, a.y + s), col(t.text_dim));
    ImGui::Dummy(ImVec2(s, s));
  }
}

// Must be called between BeginTable and EndTable of a table with three columns. ok has no effect
// when show_icon is false.
void checklist_row_draw(const char* label, const char* value, const LauncherTheme& t, bool show_icon, bool ok) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text(label));
  ImGui::TableSetColumnIndex(1);
  ImGui::TextUnformatted(ui_text(value));
  ImGui::TableSetColumnIndex(2);
  if (show_icon) verdict_icon_draw(ok, t);
}

void disc_checklist_draw(LauncherModel* m, const LauncherTheme& t, float width) {
  if (!m) return;
  // The verdict line.
  const char* text = "No disc selected";
  LauncherColor c = t.text_dim;
  int picture = 3;
  const int v = launcher_disc_verdict(m);
  // Without a game path the verdict is not consulted for the text, and the "No disc selected"
  // defaults stand.
  if (m->game_path_set) {
    switch (v) {
      case 1: text = "Disc verified"; c = t.ok; picture = 0; break;
      case 2: text = "Disc verified (warnings)"; c = t.warn; picture = 1; break;
      case 3: text = "Disc verification failed"; c = LauncherColor{0.945f, 0.322f, 0.322f, 1.0f}; picture = 2; break;
      default: text = "Disc not recognized"; c = t.warn; picture = 3; break;
    }
  }
  // Converted before it is measured, so the centring below uses the text that is really shown.
  text = ui_text(text);
  const float icon_h = ImGui::GetTextLineHeight() * 1.35f;
  // The 6 pixels must match the SameLine spacing below. With width 300, a mark of 27 and text of
  // 113, the total is 146 and the line starts 77 pixels in; a line wider than the space starts at
  // the left edge.
  const float total = verdict_mark_width(picture, icon_h) + 6.0f + ImGui::CalcTextSize(text).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - total) * 0.5f));
  verdict_mark_draw(picture, m->game_path_set != 0, v == 1, t, icon_h);
  ImGui::SameLine(0.0f, 6.0f);
  ImGui::TextColored(vec(c), "%s", text);
  ImGui::Dummy(ImVec2(0, 8.0f));

  if (m->disc_count > 1) {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Disc Selection"));
    ImGui::Dummy(ImVec2(0, 4.0f));
    const int cur = launcher_disc_index(m);
    ImGui::SetNextItemWidth(width);
    // A negative index means no current disc, and the box shows a blank preview.
    if (ImGui::BeginCombo("##disc_selection", cur >= 0 ? launcher_disc_label(m, cur) : "")) {
      for (int i = 0; i < m->disc_count; ++i) {
        // The index as id keeps entries apart even when two discs have the same label.
        ImGui::PushID(i);
        if (tvx_imgui::ComboEntry(ui_text(launcher_disc_label(m, i)), i == cur)) launcher_select_disc(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 10.0f));
  }

  // EndTable may only be called when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) return;
  // Fits the "ISO header" label plus 18 pixels, but at least 96: a label of 70 gives 96, one of 90
  // gives 108.
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed,
                          std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18.0f));
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("icon", ImGuiTableColumnFlags_WidthFixed, 28.0f);
  const char* dash = "\xE2\x80\x94";
  if (!m->game_path_set) {
    for (const char* label : {"Serial", "Region", "ISO header", "SBI File"}) checklist_row_draw(label, dash, t, false, false);
  } else {
    const LauncherDiscIdentity& id = m->disc_identity;
    const bool serial = id.serial[0] != '\0';
    checklist_row_draw("Serial", serial ? id.serial : dash, t, true, serial);
    const bool region = id.region[0] != '\0';
    checklist_row_draw("Region", region ? id.region : dash, t, true, region);
    // Derived from the overall verdict, not from a header field: verdicts 1 and 2 count as a match
    // and any other value as a mismatch.
    const bool header = v == 1 || v == 2;
    checklist_row_draw("ISO header", header ? "OK" : "Mismatch", t, true, header);
    // The row applies only when the descriptor has a side file resolver; a non-empty
    // side_file_error then means the file is missing.
    if (m->desc.side_file_resolver) {
      const bool missing = m->side_file_error[0] != '\0';
      checklist_row_draw("SBI File", missing ? "Missing" : "OK", t, true, !missing);
    } else {
      checklist_row_draw("SBI File", "N/A", t, false, false);
    }
  }
  ImGui::EndTable();
}
