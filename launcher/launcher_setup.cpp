/*
 * Draws the first-run setup and the two FMV confirmation dialogs with Dear ImGui, and expects to
 * be called every frame. modal_first_run_setup polls the running job, then shows either the
 * progress dialog or the wizard, whose toolchain page comes before its media page when the product
 * offers one. Buttons pass their work to the launcher, job and picker functions, and the model
 * they change decides what the next frame draws. Status and error text travels through fields of
 * the model, while g_setup carries a pending prepare across frames. Each page must leave the
 * cursor where the shared Quit button is to go.
 */
#include "launcher/launcher_setup.h"

#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_firmware.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_system.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

const char* const kToolchainRepositoryUrl = "https://github.com/volmarsh/volmarsh-toolchains";
const char* const kToolchainReleasesUrl = "https://github.com/volmarsh/volmarsh-toolchains/releases";

namespace {

// ImGui uses each string both as the dialog's title and as its popup key, so opening, testing and
// beginning a dialog must all use the same constant.
constexpr const char* kSetupId = "First-run setup";
constexpr const char* kProgressId = "Setup progress";
constexpr const char* kFmvOptimizeId = "Optimize FMV Playback?";
constexpr const char* kFmvTimingId = "Apply FMV Timing Opt?";
// Where the disc platform's note sends users for dumping their own discs.
constexpr const char* kDiscDumpGuideUrl = "https://github.com/volmarsh/disc-dumping";

// The setup's own file requests: a prepare that waits for the built-in
// browser's pick (the game file it selects is then prepared).
struct SetupState {
  // Set by prepare_step and consumed by prepare_after_pick on a later frame.
  bool prepare_on_pick = false;
  // The game path as it stood when the browser opened. An unchanged path afterwards means nothing
  // new was picked, so nothing is prepared.
  char path_before_pick[512] = "";
};
SetupState g_setup;

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* game_title(const LauncherModel* m) {
  const char* t = m->desc.game_title;
  // The placeholder title counts as missing, so that sentences built around the name still read
  // naturally.
  return (t && *t && std::strcmp(t, "Unknown Game") != 0) ? t : "this game";
}

const char* media_label(const LauncherModel* m) {
  const char* l = m->desc.media_label;
  return (l && *l) ? l : "ROM";
}

bool game_readable(const LauncherModel* m) {
  // A size text of "--" counts as unreadable, so a stored path alone does not satisfy this.
  return m->game_path_set && m->game_path[0] && std::strcmp(m->size_text, "--") != 0;
}

bool has_prepare(const LauncherModel* m) { return m->desc.prepare_disc || m->desc.prepare_disc_progress; }

// Centre of the main viewport, for dialogs placed there every frame.
void centre_next_window() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The 0.5 pivot places the window's middle, not its corner, at this point, so the dialog stays
  // centred while its content changes size.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
}

// A modal that is open but no longer wanted is closed, so it does not keep
// blocking the windows under it.
void close_if_open(const char* id) {
  if (!ImGui::IsPopupOpen(id)) return;
  // ImGui closes a popup from inside its own begin/end pair, so it is begun once more here just to
  // be closed. EndPopup is owed only when the begin returned true.
  if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

void wrapped(const LauncherColor& c, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec(c));
  // The text goes through "%s" because paths and status lines may contain percent signs.
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// A link in the highlight colour that opens address in the system browser
// (no shell involved); the address shows as its tooltip.
void text_link(const char* label, const char* address, const LauncherTheme& t) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.highlight));
  const bool clicked = tvx_imgui::TextLink(ui_text(label));
  ImGui::PopStyleColor();
  // The hover test refers to the last item drawn, so it has to follow the link directly, before
  // anything else is submitted.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", address);
  // SDL_OpenURL returns 0 on success. A failure goes to stderr and the dialog carries on.
  if (clicked && SDL_OpenURL(address) != 0)
    std::fprintf(stderr, "[launcher] could not open %s: %s\n", address, SDL_GetError());
}

// "OK" or "Needed", then a path fitted to width or "(none selected)".
void state_line(bool ok, const char* path, float width, const LauncherTheme& t) {
  // Lowers the text to the baseline of a framed button, since callers put a Browse button on the
  // same line.
  ImGui::AlignTextToFramePadding();
  if (ok) ImGui::TextColored(vec(t.ok), "%s", ui_text("OK"));
  else ImGui::TextColored(vec(t.warn), "%s", ui_text("Needed"));
  ImGui::SameLine();
  // The path is judged apart from ok, so an optional BIOS can read "OK (none selected)".
  if (path && *path) {
    char shown[512];
    text_fit_ellipsis(path, width, shown, sizeof shown);
    ImGui::TextColored(vec(t.text), "%s", shown);
  } else {
    ImGui::TextColored(vec(t.text_dim), "%s", ui_text("(none selected)"));
  }
}

// A button that is drawn disabled when `enabled` is false, with a tooltip
// that also shows while it is disabled.
bool gated_button(const char* label, ImVec2 size, bool enabled, const char* why_not) {
  ImGui::BeginDisabled(!enabled);
  const bool pressed = ImGui::Button(ui_text(label), size);
  ImGui::EndDisabled();
  // ImGui reports no hover on a disabled item unless this flag is given, and the reason is wanted
  // exactly then.
  if (!enabled && why_not && *why_not && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", why_not);
  return pressed && enabled;
}

// Prints the shared status line and the side-file error below a page's steps; each takes no space
// while it is empty.
void job_status_and_notice(LauncherModel* m, const LauncherTheme& t) {
  if (m->jobs.status[0]) {
    gap(8.0f);
    wrapped(t.text, m->jobs.status);
  }
  if (m->side_file_error[0]) {
    gap(6.0f);
    wrapped(t.warn, m->side_file_error);
  }
}

// ---- Toolchain page ----

void toolchain_page(LauncherModel* m, const LauncherTheme& t) {
  LauncherJobView& j = m->jobs;
  // A kept toolchain turns the update offer off, which brings back the ordinary wording and
  // removes the Skip button even though a newer pack is known.
  const bool update = j.update_available && !j.toolchain_kept;
  char text[512];
  if (update) {
    ImGui::TextColored(vec(t.accent), "%s", ui_text("Toolchain update"));
    std::snprintf(text, sizeof text,
                  "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current install "
                  "for this session, or install from an offline zip.",
                  game_title(m));
  } else {
    ImGui::TextColored(vec(t.accent), "%s", ui_text("Build tools"));
    std::snprintf(text, sizeof text,
                  "%s builds game sources on your machine. Install the portable cmake/clang pack (kilnpack-v1), or "
                  "provide a matching zip for offline setup.",
                  game_title(m));
  }
  wrapped(t.text_dim, text);
  gap(10.0f);

  ImGui::TextColored(vec(t.accent), "%s", ui_text("1. Portable toolchain"));
  wrapped(t.text_dim,
          "Automatic download pulls the latest kilnpack-v1 release and caches it for reuse across titles (no "
          "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release asset "
          "from the repo below).");
  // Entry 0 is the installed version and entry 1 the latest. Either may be unknown and then shows
  // as a dash, but the line appears as soon as one is known or an update is offered.
  if (j.update_available || m->toolchain_text[0][0] || m->toolchain_text[1][0]) {
    const char* dash = "\xE2\x80\x94";
    std::snprintf(text, sizeof text, "Installed: %s   Latest: %s", m->toolchain_text[0][0] ? m->toolchain_text[0] : dash,
                  m->toolchain_text[1][0] ? m->toolchain_text[1] : dash);
    ImGui::TextColored(vec(update ? t.warn : t.ok), "%s", text);
  }
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("Source / manual download:"));
  ImGui::SameLine();
  text_link(kToolchainRepositoryUrl, kToolchainRepositoryUrl, t);
  gap(4.0f);

  // The checkbox edits a local copy, so the change goes through launcher_set_toolchain_download
  // and is not written straight into the job view.
  bool download = j.auto_download != 0;
  // ImGui hides what follows "##" but still hashes it into the widget's identity, which keeps
  // equal captions on different pages apart.
  if (ImGui::Checkbox(ui_text(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc"),
                      &download))
    launcher_set_toolchain_download(m, download);
  if (!j.auto_download) {
    ImGui::TextColored(vec(t.accent), "%s", ui_text("Toolchain zip"));
    wrapped(t.text_dim, "Download a kilnpack-v1-*.zip from the releases of the toolchain repository, then select it here.");
    text_link("Open volmarsh-toolchains releases", kToolchainReleasesUrl, t);
    state_line(j.toolchain_zip[0] != '\0', j.toolchain_zip, 320.0f, t);
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Browse zip\xE2\x80\xA6##tc"), ImVec2(128.0f, 32.0f))) {
      static const char* const kZip[1] = {"*.zip"};
      picker_request(m, kPickerToolchain, "Select kilnpack-v1 toolchain zip", kZip, 1, "Toolchain zip archives", true);
    }
  }
  job_status_and_notice(m, t);
  gap(14.0f);

  // The label changes with the offer, but both forms start the same job. The tooltip names the two
  // ways to enable the button.
  if (gated_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140.0f, 34.0f),
                   launcher_toolchain_next_allowed(m), "Enable automatic download or select a toolchain zip"))
    job_start_toolchain(m);
  if (update) {
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Skip for now##tc_skip"), ImVec2(140.0f, 34.0f))) launcher_toolchain_skip(m);
    tvx_imgui::TooltipDelayed(ui_text("Keep the installed toolchain for this session."));
  }
  // Leaves the cursor on the button row, where modal_first_run_setup then draws Quit.
  ImGui::SameLine();
}

// ---- Media page ----

void heading(LauncherModel* m, const LauncherTheme& t, bool needs_rebuild, bool generate) {
  const bool fw = m->desc.firmware_required != 0;
  const char* label = media_label(m);
  char title[160], text[512];
  // A BIOS mismatch takes precedence over the generate wording, because it is what the user has to
  // resolve first.
  if (needs_rebuild) {
    std::snprintf(title, sizeof title, "%s", "Rebuild required for this BIOS");
    std::snprintf(text, sizeof text,
                  "%s was built against a different BIOS. Keep this selection and compile it in with Generate & "
                  "rebuild (a disc image is needed for that), or switch back to %s to play now.",
                  game_title(m), kOpenFirmwareName);
  } else if (generate) {
    // Both formats take one string, the media label. The conditional formats below work the same
    // way: each alternative must accept the same arguments in the same order.
    std::snprintf(title, sizeof title, fw ? "Confirm BIOS and %s" : "Confirm %s", label);
    std::snprintf(text, sizeof text,
                  fw ? "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                       "previous picks were cleared from settings."
                     : "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was "
                       "cleared from settings.",
                  label);
  } else {
    std::snprintf(title, sizeof title, "%s", "Setup required");
    std::snprintf(text, sizeof text,
                  fw ? "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                       "legally own these dumps)."
                     : "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                       "this dump).",
                  game_title(m), label);
  }
  ImGui::TextColored(vec(t.accent), "%s", ui_text(title));
  wrapped(t.text_dim, text);
  gap(10.0f);
}

void firmware_step(LauncherModel* m, const LauncherTheme& t) {
  const bool disc = launcher_is_disc_platform(m);
  ImGui::TextColored(vec(t.accent), "%s", ui_text(disc ? "1. BIOS (optional)" : "1. BIOS"));
  wrapped(t.text_dim, disc ? "Browse for a BIOS image required by this console. Optional: the included open BIOS "
                             "is used unless you choose a retail dump."
                           : "Browse for a BIOS image required by this console.");
  state_line(m->firmware_ok != 0, m->settings.firmware_path, 300.0f, t);
  ImGui::SameLine();
  // This padding covers the buttons of the step and is popped after the disc branch, so an early
  // return in between would leave the style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
  if (ImGui::Button(ui_text("Browse BIOS##setup"), ImVec2(128.0f, 32.0f))) {
    static const char* const kPatterns[2] = {"*.bin", "*.rom"};
    picker_request(m, kPickerFirmware, "Select BIOS file", kPatterns, 2, "BIOS image (.bin .rom)", true);
  }
  if (disc) {
    ImGui::SameLine();
    // With no BIOS path stored the included one is already in use, so the button is enabled only
    // while there is a choice to undo.
    const bool chosen = m->settings.firmware_path[0] != '\0';
    if (gated_button("Use open BIOS##setup", ImVec2(0.0f, 32.0f), chosen, "The included open BIOS is already selected."))
      launcher_choose_firmware(m, "");
    if (chosen) tvx_imgui::TooltipDelayed(ui_text("Switch to the included open BIOS; no rebuild is needed."));
  }
  ImGui::PopStyleVar();
  // The message can be purely informative; it takes the warning colour for a warning or when the
  // chosen BIOS calls for a rebuild.
  if (m->firmware_message[0])
    wrapped((m->firmware_warning || m->firmware_needs_rebuild) ? t.warn : t.text_dim, m->firmware_message);
  gap(10.0f);
}

bool ends_with_ci(const char* s, const char* tail) {
  const size_t n = std::strlen(s), k = std::strlen(tail);
  // The length test comes first, because s + n - k would point before the string when the tail is
  // the longer one.
  return n >= k && launcher_str_ieq(s + n - k, tail);
}

void disc_rows(LauncherModel* m, const LauncherTheme& t, int step) {
  const int count = m->disc_count;
  // Counted once, so the summary line and the "Find other discs" button use the same number within
  // a frame.
  const int located = launcher_discs_present(m);
  char text[160];
  std::snprintf(text, sizeof text, "%d. Disc images (%d)", step, count);
  ImGui::TextColored(vec(t.accent), "%s", text);
  std::snprintf(text, sizeof text, "%d of %d located", located, count);
  ImGui::TextColored(vec(located >= count ? t.ok : t.warn), "%s", text);
  ImGui::SameLine();
  ImGui::TextColored(vec(t.text_dim), "%s", ui_text("- all discs are required."));
  ImGui::SameLine();
  ImGui::TextColored(vec(t.text_dim), "%s", "(?)");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", ui_text("Every disc of the set must be found before you can continue. Pick one disc and "
                                    "use Find other discs, or browse for each."));
  const float row_h = ImGui::GetFrameHeightWithSpacing();
  // Sized for one framed row per disc plus 8 pixels, so the list grows with the set.
  ImGui::BeginChild("##setup_discs", ImVec2(0.0f, row_h * float(count) + 8.0f), true);
  for (int i = 0; i < count; ++i) {
    // Each row has a button with the same "Browse" caption; without the index in the ID stack,
    // ImGui would treat them as one widget.
    ImGui::PushID(i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(t.text_dim), "%s", launcher_disc_label(m, i));
    ImGui::SameLine(120.0f);
    const char* chosen = m->disc_paths[i];
    // Keeps 88 pixels free for the Browse button and a theme gap beside the path. The floor of 60
    // keeps the width positive in a narrow window.
    const float width = std::max(60.0f, ImGui::GetContentRegionAvail().x - 88.0f - t.space_m);
    char shown[512];
    if (chosen[0]) {
      text_fit_ellipsis(chosen, width, shown, sizeof shown);
      // A path that was chosen but no longer exists is shown in the warning colour, so it is not
      // mistaken for an empty slot.
      ImGui::TextColored(vec(launcher_disc_exists(m, i) ? t.text : t.warn), "%s", shown);
    } else {
      // With nothing chosen, the row shows the file name to look for, if one is known, in dim
      // text; the tooltip has it in full.
      const char* expected = launcher_disc_file_name(m, i);
      if (expected && *expected) {
        text_fit_ellipsis(expected, width, shown, sizeof shown);
        ImGui::TextColored(vec(t.text_dim), "%s", shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", expected);
      } else {
        ImGui::TextColored(vec(t.text_dim), "%s", ui_text("(not selected)"));
      }
    }
    // Places the button against the right edge. The 88 must match the button's width below and the
    // space reserved for the path above.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88.0f);
    if (ImGui::Button(ui_text("Browse"), ImVec2(88.0f, 0.0f))) {
      static const char* const kDisc[5] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car"};
      char title[96];
      std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car)", launcher_disc_label(m, i));
      // The request below says only that a disc slot is being picked; this call records which one.
      picker_set_pending_disc(i);
      picker_request(m, kPickerDiscSlot, title, kDisc, 5, "Disc image (.cue .bin .img .iso .car)", true);
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  // The search starts from a disc already found, so it needs at least one located and at least one
  // missing.
  const bool can_find = located >= 1 && located < count;
  if (gated_button("Find other discs", ImVec2(150.0f, 28.0f), can_find,
                   "Pick one disc first, then this looks for the rest.")) {
    // The outcome goes into the shared job status, which media_page prints further down in the
    // same frame.
    const int found = launcher_locate_disc_set(m);
    if (found > 0) std::snprintf(m->jobs.status, sizeof m->jobs.status, "Located %d more disc image(s).", found);
    else
      launcher_copy_text(m->jobs.status, sizeof m->jobs.status,
                         "No sibling disc images found next to the one you picked -- browse for them.");
  }
}

void game_step(LauncherModel* m, const LauncherTheme& t, int step) {
  const bool disc = launcher_is_disc_platform(m);
  // A set of several discs replaces the single image picker, along with its dump guide, checklist
  // and track warning.
  if (disc && m->disc_count > 1) {
    disc_rows(m, t, step);
    gap(10.0f);
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text, "%d. %s image", step, media_label(m));
  ImGui::TextColored(vec(t.accent), "%s", ui_text(text));
  if (disc) {
    wrapped(t.text_dim,
            "Use a dump of your own disc: the .cue sheet with its track .bin files, or a single-file image. Raw track "
            "files alone may not boot.");
    text_link("How to dump your discs", kDiscDumpGuideUrl, t);
  } else {
    wrapped(t.text_dim, "Select your game ROM file.");
  }
  const int verdict = launcher_disc_verdict(m);
  // Verdicts 0 and 3 are the refusals, the same pair that continue_blocker tests. On other
  // platforms a readable file is enough.
  const bool needed = !game_readable(m) || (disc && (verdict == 0 || verdict == 3));
  state_line(!needed, m->game_path_set ? m->game_path : "", 360.0f, t);
  ImGui::SameLine();
  char button[96];
  std::snprintf(button, sizeof button, "Browse %s##setup", media_label(m));
  if (ImGui::Button(ui_text(button), ImVec2(0.0f, 32.0f))) {
    std::snprintf(text, sizeof text, "Select %s", media_label(m));
    const PlatformProfile* p = m->profile;
    // Without a profile the picker is given no patterns and no description.
    picker_request(m, kPickerGame, text, p ? p->file_patterns : nullptr, p ? p->file_pattern_count : 0,
                   p ? p->file_description : nullptr, true);
  }
  if (disc) {
    disc_checklist_draw(m, t, ImGui::GetContentRegionAvail().x);
    // Advice only: a track image is still accepted as the selection, and this does not affect the
    // Continue button.
    if (m->game_path_set && (ends_with_ci(m->game_path, ".bin") || ends_with_ci(m->game_path, ".img"))) {
      std::snprintf(text, sizeof text,
                    "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs "
                    "are handled correctly.",
                    launcher_path_file_name(m->game_path));
      wrapped(t.warn, text);
    }
  }
  gap(10.0f);
}

void prepare_step(LauncherModel* m, const LauncherTheme& t, int step) {
  const ProductDescriptor& d = m->desc;
  const bool disc = launcher_is_disc_platform(m);
  gap(12.0f);
  char text[192];
  if (d.prepare_step_name && *d.prepare_step_name) std::snprintf(text, sizeof text, "%d. %s", step, d.prepare_step_name);
  else std::snprintf(text, sizeof text, disc ? "%d. Generate from disc" : "%d. Convert raw dump (optional)", step);
  ImGui::TextColored(vec(t.accent), "%s", ui_text(text));
  const char* help = (d.prepare_help && *d.prepare_help)
                         ? d.prepare_help
                         : (disc ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) "
                                   "with the local SDK, then verifies digests against the game identity. Always point "
                                   "Generate at the .cue when one exists."
                                 : "If your disc image is a raw dump that this game cannot boot directly, convert it "
                                   "here. Output is written next to the game.");
  wrapped(t.text_dim, help);
  // The product's own label wins. Otherwise the caption promises a rebuild only when one is
  // configured to follow the prepare, and falls back to wording for the platform.
  const char* label = (d.prepare_label && *d.prepare_label) ? d.prepare_label
                      : (d.build_after_prepare && d.rebuild)
                          ? "Generate & rebuild\xE2\x80\xA6"
                          : (disc ? "Prepare disc\xE2\x80\xA6" : "Convert raw dump\xE2\x80\xA6");
  // Products of this kind prepare the file already selected in the game step, so no second dialog
  // opens. The others ask for a source file below.
  if (d.prepare_uses_chosen_file) {
    char why[128];
    std::snprintf(why, sizeof why, "Select a verified %s first", media_label(m));
    if (gated_button(label, ImVec2(240.0f, 32.0f), game_readable(m) && !m->job_running, why))
      job_start_disc_prepare(m, m->game_path);
    return;
  }
  if (ImGui::Button(ui_text(label), ImVec2(240.0f, 32.0f)) && !m->job_running) {
    static const char* const kDisc[3] = {"*.cue", "*.bin", "*.car"};
    static const char* const kRaw[7] = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
    const char* title = disc ? "Select disc (.cue/.bin/.car)" : "Select raw disc dump to convert";
    const char* const* patterns = disc ? kDisc : kRaw;
    // Must equal the length of the pattern array chosen above.
    const int count = disc ? 3 : 7;
    const char* description = disc ? "Disc image (.cue .bin .car)" : "Disc dump";
    char picked[512];
    // 1 means a file was picked and a negative result that no desktop dialog could be used, which
    // includes the case where none is available. Anything else, such as a cancelled dialog, starts
    // nothing; picked is read only after a 1.
    const int rc = picker_native_available() ? picker_open_file(title, patterns, count, description, picked, sizeof picked) : -1;
    if (rc == 1) {
      job_start_disc_prepare(m, picked);
    } else if (rc < 0) {
      // No desktop dialog: the built-in browser picks the game file, which
      // is prepared once the browser closes with a new choice.
      g_setup.prepare_on_pick = true;
      // Saved before the browser opens, as prepare_after_pick compares against it to recognise a
      // new choice.
      launcher_copy_text(g_setup.path_before_pick, sizeof g_setup.path_before_pick, m->game_path);
      picker_open_builtin(m, kPickerGame, title, patterns, count, description, true);
    }
  }
}

// The first condition that keeps "Continue" disabled.
const char* continue_blocker(const LauncherModel* m, char* buf, size_t size) {
  // Comes first because the later reasons make little sense without a game file. The result is
  // either buf or a literal, so buf must live as long as the returned text is used.
  if (!m->game_path_set || !m->game_path[0]) {
    std::snprintf(buf, size, "Select a %s first", media_label(m));
    return buf;
  }
  if (m->job_running) return "Wait for the current job to finish";
  if (launcher_firmware_needs_rebuild(m))
    return "Generate & rebuild with this BIOS, or switch to the included open BIOS to play now";
  if (m->desc.firmware_required && !m->firmware_ok) return "BIOS check required";
  // The disc verdict holds Continue back only with netplay enabled; otherwise the single-disc game
  // step merely shows it as "Needed".
  if (launcher_is_disc_platform(m) && m->netplay_enabled) {
    const int v = launcher_disc_verdict(m);
    if (v == 0 || v == 3) return "Disc mount / track layout not accepted";
  }
  // Reached when none of the known reasons applies although continuing was refused, so the general
  // request is repeated.
  std::snprintf(buf, size, "Select a %s first", media_label(m));
  return buf;
}

void closing_buttons(LauncherModel* m, const LauncherTheme& t, bool needs_rebuild, bool generate) {
  const ProductDescriptor& d = m->desc;
  (void)t;
  // The rebuild pair is shown for a BIOS mismatch, except where the product requires a prepared
  // disc and generating is not offered; that case goes on to the branch below.
  if (needs_rebuild && !(d.prepared_disc_required && !generate)) {
    const char* blocker = launcher_generate_blocker(m);
    // A null blocker means the action is allowed. Otherwise the same string disables the button
    // and explains why.
    if (gated_button("Generate & rebuild##setup", ImVec2(220.0f, 34.0f), blocker == nullptr, blocker))
      launcher_setup_generate(m);
    ImGui::SameLine();
    if (ImGui::Button(ui_text("Use open BIOS##setup_close"), ImVec2(130.0f, 34.0f))) launcher_choose_firmware(m, "");
    tvx_imgui::TooltipDelayed(ui_text("Switch to the included open BIOS and play now, without a rebuild."));
    ImGui::SameLine();
    return;
  }
  if (d.prepared_disc_required) {
    // Nothing to confirm: the setup closes by itself once the disc is ready.
    if (launcher_setup_can_continue(m) && m->exit_code != 3) launcher_setup_continue(m);
    return;
  }
  char label[128];
  if (generate)
    std::snprintf(label, sizeof label, d.firmware_required ? "Confirm BIOS and %s" : "Confirm %s", media_label(m));
  else
    std::snprintf(label, sizeof label, "%s", "Continue to launcher");
  char why[160];
  const bool ok = launcher_setup_can_continue(m);
  // The reason is worked out only when continuing is refused. The why buffer is still alive when
  // gated_button draws the tooltip, because that happens within this call.
  if (gated_button(label, ImVec2(220.0f, 34.0f), ok, ok ? nullptr : continue_blocker(m, why, sizeof why)))
    launcher_setup_continue(m);
  ImGui::SameLine();
}

void media_page(LauncherModel* m, const LauncherTheme& t) {
  // Both answers are taken before any step is drawn, so the heading, the prepare step and the
  // closing buttons agree for the whole frame even if a button in between changes the selection.
  const bool needs_rebuild = launcher_firmware_needs_rebuild(m);
  const bool generate = launcher_generate_offered(m);
  const bool fw = m->desc.firmware_required != 0;
  heading(m, t, needs_rebuild, generate);
  if (fw) firmware_step(m, t);
  // Step numbers close up when no BIOS is required: the game is step 2 and prepare step 3 with
  // one, 1 and 2 without.
  game_step(m, t, fw ? 2 : 1);
  // Left out when generating is offered, since the closing buttons then take the user on.
  if (!generate && has_prepare(m)) prepare_step(m, t, fw ? 3 : 2);
  job_status_and_notice(m, t);
  gap(14.0f);
  if (m->desc.toolchain_offer) {
    if (ImGui::Button(ui_text("Back##setup"), ImVec2(100.0f, 34.0f))) launcher_toolchain_back(m);
    ImGui::SameLine();
  }
  closing_buttons(m, t, needs_rebuild, generate);
}

// A prepare that waited for the built-in browser starts once it closed with
// a new game file.
void prepare_after_pick(LauncherModel* m) {
  if (!g_setup.prepare_on_pick || picker_browser()->open) return;
  // Cleared before the path is compared, so a cancelled browse drops the request and a later,
  // unrelated pick does not start a job.
  g_setup.prepare_on_pick = false;
  if (m->game_path_set && std::strcmp(m->game_path, g_setup.path_before_pick) != 0)
    job_start_disc_prepare(m, m->game_path);
}

// Callback for launcher_job_shorten; user must point to a float holding the wrap width. A
// candidate fits when it wraps to at most two lines, with half a pixel allowed for rounding.
bool status_fits(const char* candidate, void* user) {
  const float width = *static_cast<float*>(user);
  return ImGui::CalcTextSize(candidate, nullptr, false, width).y <= ImGui::GetTextLineHeight() * 2.0f + 0.5f;
}

bool warning_status(const char* s) {
  // Case-sensitive: "WARNING" has to open the text, while the other two phrases count anywhere in
  // it.
  return std::strncmp(s, "WARNING", 7) == 0 || std::strstr(s, "Do not close") || std::strstr(s, "DO NOT");
}

}  // namespace

void setup_status_fit(const char* text, float width, char* out, size_t out_size) {
  // The callback takes a non-const void pointer, so it is given the address of a local copy that
  // lives through the call.
  float w = width;
  launcher_job_shorten(text, status_fits, &w, out, int(out_size));
}

void modal_first_run_setup(LauncherModel* m, const LauncherTheme& t) {
  if (!m || !m->desc.setup_jobs) return;
  // Neither dialog is wanted, so both are closed; a modal left open would go on blocking the
  // launcher behind it.
  if (!m->setup_open && !m->job_running) {
    close_if_open(kSetupId);
    close_if_open(kProgressId);
    return;
  }
  // Polling comes before the tests below because it can change the job state, and
  // prepare_after_pick may start a job at once. job_running is therefore read again afterwards.
  job_poll(m);
  prepare_after_pick(m);
  if (m->job_running) {
    // The wizard is closed while a job runs, so the two modals do not stack. If setup_open is
    // still set when the job ends, the wizard opens again further down.
    close_if_open(kSetupId);
    modal_setup_progress(m, t);
    return;
  }
  close_if_open(kProgressId);
  // setup_open is tested again because the first check also lets a running job through, and that
  // job may have ended with no wizard to return to.
  if (!m->setup_open) {
    close_if_open(kSetupId);
    return;
  }
  BuiltinBrowserState& browser = *picker_browser();
  // An inline browser is drawn inside this same popup in place of the page, which is why the
  // dialog widens for it.
  const bool browsing = browser.open && browser.inline_form;
  const float width = browsing ? 720.0f : 640.0f;
  const float max_h = ImGui::GetMainViewport()->WorkSize.y * 0.92f;
  if (!ImGui::IsPopupOpen(kSetupId)) ImGui::OpenPopup(kSetupId);
  centre_next_window();
  // Minimum and maximum width come out equal, 640 or 720, so the width is fixed while the height
  // follows the content up to 92% of the work area.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(520.0f, width), 0.0f), ImVec2(width, max_h));
  if (!ImGui::BeginPopupModal(kSetupId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
    return;
  if (browsing) {
    modal_file_browser(m, t, false);
  } else {
    // The toolchain page stays until its step is marked done; products that do not offer a
    // toolchain start on the media page.
    if (m->desc.toolchain_offer && !m->jobs.toolchain_step_done) toolchain_page(m, t);
    else media_page(m, t);
    // Both pages end with "Quit" on the line of their last buttons.
    if (ImGui::Button(ui_text("Quit##setup"), ImVec2(100.0f, 34.0f))) launcher_setup_quit(m);
  }
  // A button above may have finished or quit the setup, so this is tested after the page is drawn
  // and before EndPopup, while the popup can still be closed from within.
  if (!m->setup_open || m->exit_code != 0) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void modal_setup_progress(LauncherModel* m, const LauncherTheme& t) {
  // Guards itself as well, so a call with no job running just closes a leftover progress dialog.
  if (!m || !m->job_running) {
    close_if_open(kProgressId);
    return;
  }
  if (!ImGui::IsPopupOpen(kProgressId)) ImGui::OpenPopup(kProgressId);
  centre_next_window();
  // Fixes the width at 480 pixels; FLT_MAX leaves the height free to follow the content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(480.0f, 0.0f), ImVec2(480.0f, FLT_MAX));
  if (!ImGui::BeginPopupModal(kProgressId, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                  ImGuiWindowFlags_NoCollapse))
    return;
  const ProductDescriptor& d = m->desc;
  // Falls back from the job's own title to the product's prepare label, then to a plain word.
  const char* title = m->jobs.title[0] ? m->jobs.title : ((d.prepare_label && *d.prepare_label) ? d.prepare_label : "Setup");
  ImGui::TextColored(vec(t.accent), "%s", ui_text(title));
  char text[256];
  std::snprintf(text, sizeof text, "Please wait \xE2\x80\x94 %s is working. Do not close this window.", game_title(m));
  wrapped(t.text_dim, text);
  gap(14.0f);
  const char* status = m->jobs.status[0] ? m->jobs.status : "Working\xE2\x80\xA6";
  const float avail = ImGui::GetContentRegionAvail().x;
  // The box is always two lines high, matching the limit in status_fits, so the dialog does not
  // jump as status texts change length.
  const float box_h = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
  ImGui::BeginChild("##setup_status", ImVec2(avail, box_h), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  char shown[256];
  setup_status_fit(status, avail, shown, sizeof shown);
  // Wraps at the width the text was shortened for; a different value here could push it onto a
  // third line and out of the box.
  ImGui::PushTextWrapPos(avail);
  ImGui::PushStyleColor(ImGuiCol_Text, vec(warning_status(shown) ? t.warn : t.accent));
  ImGui::TextUnformatted(shown);
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  gap(8.0f);
  // A negative progress means the share done is unknown, and the spinner value moves the bar
  // instead. The empty overlay text suppresses ImGui's percentage.
  const float fraction = m->jobs.progress >= 0.0f ? m->jobs.progress : m->jobs.spinner;
  ImGui::ProgressBar(fraction, ImVec2(-1.0f, 14.0f), "");
  if (m->side_file_error[0]) {
    gap(8.0f);
    wrapped(t.warn, m->side_file_error);
  }
  ImGui::EndPopup();
}

namespace {

// Shared frame of the two FMV confirmations. Its buttons just call start or cancel; the popup
// itself goes away on a later frame, once the caller passes open as false.
void fmv_dialog(LauncherModel* m, const LauncherTheme& t, const char* id, bool open, const char* body,
                const char* warning, const char* dim, const char* go, float go_w, void (*start)(LauncherModel*),
                void (*cancel)(LauncherModel*)) {
  if (!open) {
    close_if_open(id);
    return;
  }
  if (!ImGui::IsPopupOpen(id)) {
    ImGui::OpenPopup(id);
    // Centred only on the frame that opens it, so the user can move the dialog afterwards, unlike
    // the setup dialogs.
    centre_next_window();
  }
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // The wrap position is a window coordinate, so the cursor's offset is added to get 460 pixels of
  // text. It covers all three paragraphs up to the pop.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  ImGui::TextUnformatted(ui_text(body));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
  ImGui::TextUnformatted(ui_text(warning));
  ImGui::PopStyleColor();
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextUnformatted(ui_text(dim));
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button(ui_text(go), ImVec2(go_w, 32.0f))) start(m);
  ImGui::SameLine();
  // Escape takes the same path as the button, so the cancel callback runs for both.
  if (ImGui::Button(ui_text("Cancel"), ImVec2(100.0f, 32.0f)) || tvx_imgui::EscapeCancels()) cancel(m);
  ImGui::EndPopup();
}

}  // namespace

void modal_fmv_optimize(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  // The open flag lives in the job view, and confirming hands over to the training job.
  fmv_dialog(m, t, kFmvOptimizeId, m->jobs.fmv_optimize_open != 0,
             "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
             "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
             "generated C is reused; the setup wizard is not run.",
             "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
             "relaunches.",
             "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training",
             160.0f, job_start_fmv_optimize, launcher_cancel_fmv_optimize);
}

void modal_fmv_timing(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  // Same dialog with its own flag, but confirming starts a regenerate job without any training
  // run.
  fmv_dialog(m, t, kFmvTimingId, m->jobs.fmv_timing_open != 0,
             "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It "
             "does not disable load-delay and does not run PGO training.",
             "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
             "Both peers need the same load_charge_batch setting for matching rollback digests.", "Generate & rebuild",
             180.0f, job_start_regenerate, launcher_cancel_fmv_timing);
}
