/*
 * Draws the display settings card and keeps the list of shader presets found on disk. page_video
 * opens the region, display_settings_draw picks the compact or the full layout from the
 * descriptor's option flags, and the row helpers show the current setting and call a launcher_
 * operation when the user changes it. The shader row depends on g_presets, which
 * shader_preset_scan rebuilds from the shader folder; the count, lookup and preview functions read
 * that list without scanning, so a scan has to come first. Folder access uses error codes, so a
 * missing folder simply yields an empty list.
 */
#include "launcher/launcher_display.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "launcher/launcher_cards.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace fs = std::filesystem;

// Each entry pairs the value kept in the settings with the text shown for it.
const EnumEntry kWindowScaleTable[kLauncherWindowScaleMax] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"},
                                                              {5, "5x"}, {6, "6x"}, {7, "7x"}, {8, "8x"}};
const EnumEntry kFullscreenTable[3] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const EnumEntry kRunAheadTable[5] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The stored values do not follow the display order: 2 is off, 1 is on and 3 is adaptive. The
// compact layout's checkbox relies on 2 being the only off value.
const EnumEntry kVsyncTable[3] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

namespace {

constexpr const char* kShaderFolder = "assets/shaders";
constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// Shared by the preset functions and replaced on each scan, so pointers to its entries or their
// strings last only until the next shader_preset_scan.
std::vector<ShaderPreset> g_presets;

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Returns whether the box was clicked, not its new state. The edited copy is dropped, so the
// caller must flip the setting itself, and the next draw shows the result.
bool check_row(const char* label, const LauncherTheme& t, const char* id, bool value) {
  widget_row_label(label, t, ImGui::GetFrameHeight());
  bool v = value;
  return ImGui::Checkbox(id, &v);
}

// A row whose button shows the current value and cycles it.
bool cycle_row(const char* label, const LauncherTheme& t, float width, const char* scope, const char* value) {
  // Passing a null scope makes the label serve as the id, which is enough while labels within the
  // card differ.
  widget_row_label(label, t, width);
  // Its id is the row's, not the value it shows: the focus stays on it as it cycles.
  return widget_steady_button(value, scope ? scope : label, width, 30.0f);
}

void window_scale_row(LauncherModel* m, const LauncherTheme& t) {
  // A stored value below 1 is shown as 1x. The result is compared with this raised value, so
  // drawing the row does not write the correction back.
  const int cur = std::max(1, int(m->settings.window_scale));
  const int v = widget_enum_combo("Window scale", t, "##window_scale", kWindowScaleTable,
                                  kLauncherWindowScaleMax, cur);
  if (v != cur) launcher_set_window_scale(m, v);
}

void fullscreen_row(LauncherModel* m, const LauncherTheme& t) {
  const int v = widget_enum_combo("Fullscreen", t, "##fullscreen", kFullscreenTable, 3, m->settings.fullscreen);
  if (v != m->settings.fullscreen) launcher_set_fullscreen(m, v);
}

void screen_layout_row(LauncherModel* m, const LauncherTheme& t) {
  // The row needs both a positive count and a name table.
  if (m->desc.screen_layout_count <= 0 || !m->desc.screen_layout_names) return;
  if (cycle_row("Screen layout", t, 180.0f, "screen_layout", launcher_screen_layout_label(m)))
    launcher_cycle_screen_layout(m);
}

void linear_filter_row(LauncherModel* m, const LauncherTheme& t) {
  if (check_row("Linear filtering", t, "##filter", m->settings.linear_filter != 0)) launcher_toggle_linear_filter(m);
}

void frame_blend_row(LauncherModel* m, const LauncherTheme& t) {
  if (!m->desc.frame_blending_option) return;
  if (check_row("Frame blending", t, "##frame_blend", m->settings.frame_blending != 0))
    launcher_toggle_frame_blending(m);
  tvx_imgui::TooltipDelayed(
      "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
      "explosions) as a CRT would; costs a\nlittle motion ghosting.");
}

void affine_row(LauncherModel* m, const LauncherTheme& t) {
  if (!m->desc.affine_smoothing_option) return;
  if (check_row("Affine background smoothing", t, "##affine_filter", m->settings.affine_smoothing != 0))
    launcher_toggle_affine_smoothing(m);
}

void integer_scaling_row(LauncherModel* m, const LauncherTheme& t) {
  if (!m->desc.integer_scaling_option) return;
  if (check_row("Integer scaling", t, "##intscale", m->settings.integer_scaling != 0))
    launcher_toggle_integer_scaling(m);
}

void rewind_rows(LauncherModel* m, const LauncherTheme& t) {
  // The buffer and interval rows below are greyed out, not hidden, while rewind is off, so the
  // card keeps its height when the box is clicked.
  if (check_row("Rewind", t, "##rewind_enabled", m->settings.rewind_enabled != 0)) launcher_toggle_rewind(m);
  tvx_imgui::TooltipDelayed(
      "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine snapshots in "
      "memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that immediately.");
  ImGui::BeginDisabled(m->settings.rewind_enabled == 0);
  if (cycle_row("Rewind buffer", t, 150.0f, "rewind_buffer", launcher_rewind_buffer_label(m)))
    launcher_cycle_rewind_buffer(m);
  tvx_imgui::TooltipDelayed(
      "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
      "state.\nTakes effect on the next launch.",
      true);
  if (cycle_row("Rewind interval", t, 150.0f, "rewind_interval", launcher_rewind_interval_label(m)))
    launcher_cycle_rewind_interval(m);
  tvx_imgui::TooltipDelayed(
      "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
      "sparser.\nTakes effect on the next launch.",
      true);
  ImGui::EndDisabled();
}

// The folder after the checkbox, fitted, then a right-aligned "Browse".
void hd_pack_row(LauncherModel* m, const LauncherTheme& t) {
  bool on = m->settings.hd_textures != 0;
  if (ImGui::Checkbox(ui_text("HD texture pack"), &on)) launcher_toggle_hd_textures(m);
  ImGui::SameLine(0.0f, 14.0f);
  const char* folder = m->settings.hd_texture_folder;
  char shown[192];
  // The fitted width sets aside the Browse button's 78 pixels and one gap, with a floor of 50 so
  // that a narrow card still shows part of the path.
  text_fit_ellipsis(*folder ? folder : "(not set)",
                    std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - t.space_s), shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(vec(t.text_dim), "%s", shown);
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(t.space_s, ImGui::GetContentRegionAvail().x - 78.0f));
  char picked[512];
  // Short-circuiting keeps the folder dialog from opening on each draw; a cancelled pick leaves
  // the stored folder as it was.
  if (ImGui::Button(ui_text("Browse##hdpack"), ImVec2(78.0f, 30.0f)) &&
      picker_select_folder("Select HD pack folder (contains hires.txt)", picked, sizeof picked))
    launcher_set_hd_texture_folder(m, picked);
}

void hd_textures_row(LauncherModel* m, const LauncherTheme& t) {
  bool on = m->settings.hd_textures != 0;
  if (ImGui::Checkbox(ui_text("HD textures"), &on)) launcher_toggle_hd_textures(m);
  ImGui::SameLine(0.0f, 14.0f);
  const char* folder = m->settings.hd_texture_folder;
  const char* last = folder;
  // Finds the last path component by moving past each separator that has something after it. For
  // "/packs/hd/" last steps to "packs/hd/" and then "hd/"; the final slash is followed by the
  // terminator, so it does not leave an empty name.
  for (const char* p = folder; *p; ++p)
    if ((*p == '/' || *p == '\\') && p[1]) last = p + 1;
  char shown[192];
  text_fit_ellipsis(*folder ? last : "(none selected)", ImGui::GetContentRegionAvail().x, shown, sizeof shown);
  ImGui::TextColored(vec(t.text_dim), "%s", shown);
  // The row shows only the last component, so the tooltip carries the full path.
  if (*folder) tvx_imgui::TooltipNow(folder);
}

// The short row list, used when none of the options tested by compact() is offered. Several rows
// check their own descriptor flag and draw nothing when it is off, which is why they are called
// unconditionally.
void compact_layout(LauncherModel* m, const LauncherTheme& t) {
  const ProductDescriptor& d = m->desc;
  window_scale_row(m, t);
  fullscreen_row(m, t);
  screen_layout_row(m, t);
  aspect_row_draw(m, t);
  integer_scaling_row(m, t);
  // The scaling filter row replaces the linear filter checkbox, so the two are never shown
  // together.
  if (d.sharp_scaling_option) {
    if (cycle_row("Scaling filter", t, 180.0f, nullptr, launcher_scaling_filter_label(m)))
      launcher_cycle_scaling_filter(m);
  } else {
    linear_filter_row(m, t);
  }
  affine_row(m, t);
  frame_blend_row(m, t);
  if (d.run_ahead_option) run_ahead_row_draw(m, t);
  if (d.vsync_option) {
    // Only 2 leaves the box empty; a stored 3 (adaptive) appears ticked here, since this layout
    // has no third state.
    if (check_row("VSync", t, "##vsync", m->settings.vsync != 2)) launcher_toggle_vsync(m);
    tvx_imgui::TooltipDelayed(
        "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
        "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
        "run the game fast.");
  }
  shader_preset_row_draw(m, t);
  if (d.hd_textures_option) hd_pack_row(m, t);
}

// The longer row list, used as soon as one option tested by compact() is offered. It shares many
// row helpers with compact_layout, so a change to a helper shows in both layouts.
void full_layout(LauncherModel* m, const LauncherTheme& t) {
  const ProductDescriptor& d = m->desc;
  if (d.window_size_option) {
    if (cycle_row("Window size", t, 150.0f, nullptr, launcher_window_size_label(m))) launcher_cycle_window_size(m);
  } else {
    window_scale_row(m, t);
  }
  integer_scaling_row(m, t);
  if (d.renderer_option) {
    widget_row_label("Renderer", t, 150.0f);
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::BeginCombo("##renderer", launcher_renderer_label(m))) {
      for (int i = 0; i < launcher_renderer_count(m); ++i) {
        const char* name = launcher_renderer_name(m, i);
        // Nameless renderers are skipped without renumbering: i is both the list position and the
        // value stored, so the entry after a gap keeps its own index.
        if (!name || !*name) continue;
        ImGui::PushID(i);
        if (tvx_imgui::ComboEntry(name, m->settings.renderer == i)) launcher_set_renderer(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  if (d.supersampling_option) {
    if (cycle_row("Supersampling", t, 150.0f, "supersampling", launcher_supersampling_label(m)))
      launcher_cycle_supersampling(m);
    tvx_imgui::TooltipDelayed(
        "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via "
        "GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  }
  fullscreen_row(m, t);
  screen_layout_row(m, t);
  aspect_row_draw(m, t);
  // Exactly one filter row is drawn. Sharp scaling wins over texture filtering when both are
  // offered, and the linear checkbox is the fallback.
  if (d.sharp_scaling_option) {
    if (cycle_row("Scaling filter", t, 150.0f, nullptr, launcher_scaling_filter_label(m)))
      launcher_cycle_scaling_filter(m);
  } else if (d.texture_filter_option) {
    if (cycle_row("Texture filtering", t, 150.0f, nullptr, launcher_texture_filter_label(m)))
      launcher_toggle_texture_filter(m);
  } else {
    linear_filter_row(m, t);
  }
  frame_blend_row(m, t);
  if (d.antialiasing_option) {
    if (cycle_row("Antialiasing", t, 150.0f, "antialiasing", launcher_antialiasing_label(m)))
      launcher_cycle_antialiasing(m);
  }
  if (d.fmv_filter_option) {
    widget_row_label("FMV filtering", t, 150.0f);
    ImGui::PushID("fmv_filter");
    // With antialiasing at 0 the row shows a fixed, disabled "Nearest" in place of the real value.
    // The stored FMV filter is left alone, so the user's choice shows again once antialiasing is
    // back on.
    if (d.antialiasing_option && m->settings.antialiasing == 0) {
      ImGui::BeginDisabled();
      ImGui::Button(ui_text("Nearest"), ImVec2(150.0f, 30.0f));
      ImGui::EndDisabled();
      tvx_imgui::TooltipDelayed("Antialiasing is off, so video is presented with hard pixels.", true);
    } else if (widget_steady_button(launcher_fmv_filter_label(m), "cycle", 150.0f, 30.0f)) {
      launcher_cycle_fmv_filter(m);
    }
    ImGui::PopID();
  }
  affine_row(m, t);
  shader_preset_row_draw(m, t);
  if (d.perspective_textures_option) {
    if (check_row("Perspective textures", t, "##persptex", m->settings.perspective_textures != 0))
      launcher_toggle_perspective_textures(m);
    tvx_imgui::TooltipNow(
        "Interpolates textures with perspective, which stops large floors and walls from warping as the camera "
        "moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, so 2D art and menus "
        "are left alone.");
  }
  if (d.screen_model_option) {
    if (cycle_row("Screen model", t, 220.0f, nullptr, launcher_screen_model_label(m))) launcher_cycle_screen_model(m);
  }
  // Renderer index 0 hides this block whatever frame_interpolation holds. The target row is nested
  // so that it appears only while interpolation is on.
  if (d.frame_interpolation_option && m->settings.renderer != 0) {
    if (check_row("Frame interpolation", t, "##fi", m->settings.frame_interpolation != 0))
      launcher_toggle_frame_interpolation(m);
    if (m->settings.frame_interpolation) {
      if (cycle_row("Presentation target", t, 150.0f, nullptr, launcher_presentation_target_label(m)))
        launcher_cycle_presentation_target(m);
    }
  }
  if (d.vsync_option) {
    const int v = widget_enum_combo("VSync", t, "##vsync_mode", kVsyncTable, 3, m->settings.vsync);
    if (v != m->settings.vsync) launcher_set_vsync(m, v);
    tvx_imgui::TooltipDelayed(
        "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
        "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
        "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
        "fast.");
  }
  if (d.skip_fmv_option) {
    if (check_row("Skip FMVs", t, "##skipfmv", m->settings.skip_fmv != 0)) launcher_toggle_skip_fmv(m);
  }
  if (d.rewind_options) rewind_rows(m, t);
  if (d.run_ahead_option) run_ahead_row_draw(m, t);
  if (d.hd_textures_option) hd_textures_row(m, t);
}

// True only when all eleven flags are off, because their rows exist only in full_layout. A new
// option drawn only there must be added to this test, or a product offering nothing else from the
// list would get the compact layout without its row.
bool compact(const ProductDescriptor& d) {
  return !(d.window_size_option || d.renderer_option || d.supersampling_option || d.antialiasing_option ||
           d.texture_filter_option || d.fmv_filter_option || d.screen_model_option || d.frame_interpolation_option ||
           d.skip_fmv_option || d.perspective_textures_option || d.rewind_options);
}

// The display name of a preset's path relative to the folder: no extension,
// "-", "/" and "_" as spaces, each word's first letter upper-cased.
std::string preset_name(const fs::path& rel) {
  // generic_string uses "/" on each platform, so folder separators turn into spaces on Windows
  // too. "crt/my-scan_lines.glsl" becomes "Crt My Scan Lines".
  std::string s = fs::path(rel).replace_extension().generic_string();
  bool word_start = true;
  for (char& c : s) {
    if (c == '-' || c == '/' || c == '_') c = ' ';
    if (c == ' ') {
      word_start = true;
    } else {
      // The cast matters because toupper is undefined for negative values, which bytes above 127
      // have where char is signed.
      if (word_start) c = char(std::toupper(static_cast<unsigned char>(c)));
      word_start = false;
    }
  }
  return s;
}

// Takes a copy so the caller's string stays unchanged; used to match extensions such as ".GLSL"
// regardless of case.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// file:// URL of an absolute path, with everything outside the unreserved
// set and "/" percent-encoded.
std::string file_url(const std::string& abs) {
  std::string url = "file://";
  // Holds exactly a percent sign, two hex digits and the terminator.
  char hex[4];
  for (unsigned char c : abs) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += char(c);
    } else {
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      url += hex;
    }
  }
  return url;
}

}  // namespace

void page_video(LauncherModel* m, const LauncherTheme& t) {
  // The card fills its column without scrolling only in the two-column layout and with no display
  // options; otherwise it grows to fit its rows. The same flag picks the end call, which must
  // match the begin call.
  const bool fixed = launcher_settings_two_columns() && !launcher_has_display_options(m);
  if (fixed) ImGui::BeginChild("disp", ImVec2(0.0f, 0.0f), true, kFixed);
  else tvx_imgui::BeginChildFitY("disp", 0.0f, true);
  display_settings_draw(m, t);
  if (fixed) ImGui::EndChild();
  else tvx_imgui::EndChildFitY();
}

void display_settings_draw(LauncherModel* m, const LauncherTheme& t) {
  widget_section_header("DISPLAY");
  if (compact(m->desc)) compact_layout(m, t);
  else full_layout(m, t);
}

void aspect_row_draw(LauncherModel* m, const LauncherTheme& t) {
  const ProductDescriptor& d = m->desc;
  // The flag can show this row even when the product lists no aspect names.
  if (!((d.aspect_count > 0 && d.aspect_names) || d.aspect_row_flag)) return;
  // The product's row texts: label, then help.
  const char* label = static_cast<const char*>(d.aspect_row_hooks[0]);
  const char* help = static_cast<const char*>(d.aspect_row_hooks[1]);
  // A null or empty product label falls back to "Aspect ratio". The id stays "aspect_ratio" either
  // way, so it does not depend on the product's text.
  if (cycle_row(label && *label ? label : "Aspect ratio", t, 180.0f, "aspect_ratio", launcher_view_mode_label(m)))
    launcher_cycle_view_mode(m);
  if (help && *help) tvx_imgui::TooltipDelayed(help);
}

void run_ahead_row_draw(LauncherModel* m, const LauncherTheme& t) {
  const int v = widget_enum_combo("Run-ahead", t, "##run_ahead", kRunAheadTable, 5, m->settings.run_ahead);
  if (v != m->settings.run_ahead) launcher_set_run_ahead(m, v);
  tvx_imgui::TooltipDelayed(
      "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
      "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
      "netplay,\nwhere a peer's input cannot be predicted.");
}

void shader_preset_row_draw(LauncherModel* m, const LauncherTheme& t) {
  if (!m->desc.shader_presets) return;
  const float G = t.space_s;
  widget_section_label("Shader", t);
  // Must run before shader_preset_preview below, which looks the stored path up in g_presets. It
  // walks the folder on each draw of this row, so files added while the launcher is open turn up
  // without a restart.
  shader_preset_scan();
  const char* path = m->settings.shader_preset_path;
  // Reserves the three buttons (78 + 72 + 64 = 214) and three gaps. With 500 available and a gap
  // of 8 the combo gets 262; it never goes below 120.
  ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * G));
  if (ImGui::BeginCombo("##shader_preset", shader_preset_preview(m))) {
    // Scanning has to stay ahead of the loop, which holds references into g_presets that a rescan
    // would invalidate.
    shader_preset_scan();
    bool matched = false;
    if (tvx_imgui::ComboEntry(ui_text("None"), path[0] == '\0')) launcher_clear_shader_preset(m);
    for (int i = 0; i < shader_preset_count(); ++i) {
      const ShaderPreset& p = g_presets[size_t(i)];
      // Compares path text, not file identity. Scanned paths begin with "assets/shaders", so an
      // absolute path to the same file does not match and is listed as "Custom".
      const bool selected = p.path == m->settings.shader_preset_path;
      matched = matched || selected;
      ImGui::PushID(i);
      if (tvx_imgui::ComboEntry(p.name.c_str(), selected)) launcher_set_shader_preset(m, p.path.c_str());
      tvx_imgui::TooltipDelayed(p.path.c_str());
      ImGui::PopID();
    }
    // A stored path outside the list still needs a selected entry, or the open list would suggest
    // that nothing is set.
    if (!matched && m->settings.shader_preset_path[0]) {
      ImGui::BeginDisabled();
      tvx_imgui::ComboEntry(ui_text("Custom"), true);  // the focus rests on it: Return changes nothing
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  tvx_imgui::TooltipDelayed(m->settings.shader_preset_path);
  ImGui::SameLine(0.0f, G);
  static const char* const kShaderPatterns[] = {"*.glsl", "*.glslp"};
  char picked[512];
  // The file dialog opens only on the click, and the preset changes only when a file was accepted.
  if (ImGui::Button(ui_text("Browse##shader"), ImVec2(78.0f, 30.0f)) &&
      picker_open_file_ok("Select GLSL shader", kShaderPatterns, 2, "GLSL shader (.glsl .glslp)", picked,
                          sizeof picked))
    launcher_set_shader_preset(m, picked);
  ImGui::SameLine(0.0f, G);
  if (ImGui::Button(ui_text("Folder"), ImVec2(72.0f, 30.0f))) shader_folder_open();
  tvx_imgui::TooltipDelayed("Open assets/shaders to add presets.");
  ImGui::SameLine(0.0f, G);
  // Clear is greyed out while no preset is stored.
  ImGui::BeginDisabled(m->settings.shader_preset_path[0] == '\0');
  if (ImGui::Button(ui_text("Clear"), ImVec2(64.0f, 30.0f))) launcher_clear_shader_preset(m);
  ImGui::EndDisabled();
}

void shader_preset_scan() {
  // Cleared before the folder check, so a deleted folder empties the list and does not leave stale
  // entries.
  g_presets.clear();
  const fs::path root(kShaderFolder);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  fs::recursive_directory_iterator it(root, ec), end;
  // The error_code forms keep the iterator from throwing. A failed step ends the walk, and the
  // presets found so far are kept and sorted.
  for (; !ec && it != end; it.increment(ec)) {
    // Separate from ec so that one unreadable entry is skipped without stopping the loop, whose
    // condition tests ec.
    std::error_code fec;
    if (!fs::is_regular_file(it->path(), fec)) continue;  // follows links
    const std::string ext = lower(it->path().extension().string());
    if (ext != ".glsl" && ext != ".glslp") continue;
    // Only the part below the root is tested for hidden names and used for the display name, so
    // the root's own folders affect neither.
    const fs::path rel = it->path().lexically_relative(root);
    bool hidden = false;
    // One component starting with "_" or "." hides the file, so "_lib/blur.glsl" and
    // "crt/.draft.glsl" are both left out. This lets shader sets keep helper files beside the
    // presets.
    for (const fs::path& part : rel) {
      const std::string s = part.string();
      if (!s.empty() && (s[0] == '_' || s[0] == '.')) hidden = true;
    }
    if (hidden) continue;
    // The stored path keeps the root prefix and is relative to the working directory; this exact
    // text goes into the settings when the entry is picked.
    g_presets.push_back({preset_name(rel), it->path().string()});
  }
  // Directory order is unspecified, so sorting keeps the list steady between scans. The comparison
  // is by byte, and files whose names come out equal, such as "a-b.glsl" and "a_b.glsl", have no
  // fixed order between them.
  std::sort(g_presets.begin(), g_presets.end(),
            [](const ShaderPreset& a, const ShaderPreset& b) { return a.name < b.name; });
}

int shader_preset_count() { return int(g_presets.size()); }

const ShaderPreset* shader_preset_at(int index) {
  // Negative and too large indices give null. A valid pointer lasts until the next scan.
  return index >= 0 && size_t(index) < g_presets.size() ? &g_presets[size_t(index)] : nullptr;
}

// Reads the list as it stands, so before the first scan a stored preset reads as "Custom". A
// returned preset name points into g_presets and must not be kept across a scan.
const char* shader_preset_preview(const LauncherModel* m) {
  if (!m) return "None";
  for (const ShaderPreset& p : g_presets)
    if (p.path == m->settings.shader_preset_path) return p.name.c_str();
  return m->settings.shader_preset_path[0] ? "Custom" : "None";
}

bool shader_folder_open() {
  std::error_code ec;
  // An existing folder is not an error here, so this creates it on first use and does nothing
  // after that.
  fs::create_directories(kShaderFolder, ec);
  if (ec) {
    std::fprintf(stderr, "[launcher] could not create %s: %s\n", kShaderFolder, ec.message().c_str());
    return false;
  }
  // A file URL needs an absolute path. It is resolved against the working directory, the same base
  // the scan uses, so the folder opened is the one searched.
  const fs::path abs = fs::absolute(kShaderFolder, ec);
  if (ec) return false;
  // SDL_OpenURL returns 0 on success, so true means the request was handed to the system, not that
  // a window appeared.
  return SDL_OpenURL(file_url(abs.string()).c_str()) == 0;
}
