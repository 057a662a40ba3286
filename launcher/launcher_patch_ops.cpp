#include "launcher/launcher_patch_ops.h"

#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/bindings/binds_dispatch.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_patch_prepare.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

namespace {

void set_status(LauncherModel* m, const char* text) { launcher_copy_text(m->patch_status, sizeof m->patch_status, text); }

void clear_prepared(LauncherModel* m) {
  m->patched_rom_path[0] = '\0';
  m->patched_rom_sha1[0] = '\0';
}

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

}  // namespace

void launcher_set_patch_path(LauncherModel* m, const char* path) {
  if (!m || !m->desc.rom_patching) return;
  LauncherSettings& s = m->settings;
  launcher_copy_text(s.patch_path, sizeof s.patch_path, path ? path : "");
  s.patch_enabled = s.patch_path[0] ? 1 : 0;
  clear_prepared(m);
  m->patch_status[0] = '\0';
}

void launcher_clear_patch(LauncherModel* m) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  s.patch_enabled = 0;
  s.patch_path[0] = '\0';
  s.patch_source_path[0] = '\0';
  s.patched_sha1[0] = '\0';
  s.patched_crc32[0] = '\0';
  clear_prepared(m);
  m->patch_status[0] = '\0';
}

void launcher_toggle_patch(LauncherModel* m) {
  if (!m || !m->desc.rom_patching) return;
  LauncherSettings& s = m->settings;
  if (!s.patch_path[0]) {
    s.patch_enabled = 0;
    set_status(m, "Select a patch file first.");
    return;
  }
  s.patch_enabled = s.patch_enabled ? 0 : 1;
  clear_prepared(m);
}

int launcher_prepare_rom_patch(LauncherModel* m) {
  if (!m) return 1;
  LauncherSettings& s = m->settings;
  if (!m->desc.rom_patching || !s.patch_enabled) {
    clear_prepared(m);
    launcher_copy_text(s.patch_source_path, sizeof s.patch_source_path, m->game_path);
    s.patched_sha1[0] = '\0';
    s.patched_crc32[0] = '\0';
    return 1;
  }
  PatchPrepareRequest req{};
  req.game_path = m->game_path_set ? m->game_path : nullptr;
  req.game_sha1 = m->sha1_hex[0] ? m->sha1_hex : nullptr;
  req.source_verified = m->game_path_set && launcher_identity_ok(m) ? 1 : 0;
  req.patch_path = s.patch_path;
  req.cache_folder = m->desc.patch_cache_folder;
  req.expected_patched_sha1 = m->desc.patched_sha1_expected;
  req.image_size_min = m->desc.media_size_min;
  req.image_size_max = m->desc.media_size_max;
  PatchPrepareResult res{};
  const int ok = launcher_patch_prepare(&req, &res);
  set_status(m, res.status);
  if (!ok) return 0;
  launcher_copy_text(m->patched_rom_path, sizeof m->patched_rom_path, res.cache_path);
  launcher_copy_text(m->patched_rom_sha1, sizeof m->patched_rom_sha1, res.patched_sha1);
  launcher_copy_text(s.patched_sha1, sizeof s.patched_sha1, res.patched_sha1);
  launcher_copy_text(s.patched_crc32, sizeof s.patched_crc32, res.patched_crc32);
  launcher_copy_text(s.patch_source_path, sizeof s.patch_source_path, m->game_path);
  return 1;
}

void launcher_write_audio_patch_rom(LauncherModel* m) {
  if (!m || !m->audio_patch_shown || !m->game_path_set) return;
  const char* patch = m->desc.audio_patch_path;
  if (!patch || !*patch) return;
  char written[600];
  if (!launcher_patch_write_enhancement_copy(m->game_path, patch, written, sizeof written)) return;
  std::fprintf(stderr, "launcher: wrote the enhanced copy %s\n", written);
  m->audio_patch_decided = 1;
  m->audio_patch_shown = 0;
  launcher_select_media(m, written);
}

void launcher_skip_audio_patch(LauncherModel* m) {
  if (!m || !m->audio_patch_shown) return;
  m->audio_patch_shown = 0;
  m->audio_patch_decided = 1;
}

void launcher_toggle_lightgun_mouse(LauncherModel* m) {
  if (!m || !m->desc.light_gun_option) return;
  m->lightgun_mouse = m->lightgun_mouse ? 0 : 1;
  camkeys_lightgun_store(m->lightgun_mouse, m->lightgun_crosshair);
}

void launcher_toggle_lightgun_crosshair(LauncherModel* m) {
  if (!m || !m->desc.light_gun_option) return;
  m->lightgun_crosshair = m->lightgun_crosshair ? 0 : 1;
  camkeys_lightgun_store(m->lightgun_mouse, m->lightgun_crosshair);
}

void rom_patch_draw(LauncherModel* m, const LauncherTheme& t) {
  if (!m || !m->desc.rom_patching) return;
  LauncherSettings& s = m->settings;
  ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true);
  widget_section_header("ROM PATCH");
  bool enabled = s.patch_enabled != 0;
  if (ImGui::Checkbox(ui_text("Enable ROM patch"), &enabled)) launcher_toggle_patch(m);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 95.0f - 70.0f - 8.0f);
  if (ImGui::Button(ui_text("Browse..."), ImVec2(95.0f, 28.0f))) {
    static const char* const kPatterns[3] = {"*.ips", "*.ips32", "*.bps"};
    char chosen[512] = "";
    if (picker_open_file_ok("Select ROM patch", kPatterns, 3, "ROM patches", chosen, sizeof chosen))
      launcher_set_patch_path(m, chosen);
  }
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::BeginDisabled(!s.patch_path[0]);
  if (ImGui::Button(ui_text("Clear"), ImVec2(70.0f, 28.0f))) launcher_clear_patch(m);
  ImGui::EndDisabled();

  char shown[512];
  text_fit_ellipsis(s.patch_path[0] ? s.patch_path : ui_text("No patch selected"), ImGui::GetContentRegionAvail().x, shown,
                    sizeof shown);
  ImGui::TextColored(vec(t.text_dim), "%s", shown);
  if (s.patch_path[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.patch_path);
  const char* note = m->desc.rom_patch_note;
  if (note && *note) ImGui::TextWrapped("%s", ui_text(note));
  if (m->patch_status[0]) ImGui::TextColored(vec(t.accent), "%s", ui_text(m->patch_status));
  ImGui::EndChild();
}
