// Notices, confirmations and the overlay windows drawn over the game.
#include "frontend/frontend_notice.h"

#include <cstdio>

#include "frontend/frontend_shell.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "platform/imgui_compat.h"

namespace {

// Notices and confirmations are timed on this one clock; a time given to frontend_notice_alpha
// must come from it too.
uint64_t now_ms() { return frontend_now_us() / 1000; }

// Notices are output only: without mouse, focus or navigation they cannot take input away from the
// game or a menu.
const ImGuiWindowFlags kNoticeFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoNav;
const ImGuiWindowFlags kOverlayFlags = kNoticeFlags & ~(ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoMouseInputs);

// The index is the bit number in the held mask, so the order is fixed: B, C and A are bits 4, 5
// and 6.
const char* const kPadBitNames[12] = {"Up", "Down", "Left", "Right", "B", "C", "A", "Start", "X", "Y", "Z", "Mode"};
// Same order as kScalingLabels in the menu; both are indexed by video_scaling_mode.
const char* const kScalingNames[4] = {"Pixel Perfect", "Aspect Fit", "Aspect Fill", "Stretch"};

bool menu_open() {
  const FrontendState& s = *frontend_state();
  return s.menu && settings_menu_is_open(s.menu);
}

// Returns the Overlay window's bottom edge (0 when nothing was drawn), so
// the pause overlay can stand below it in the same corner.
float draw_overlay_window() {
  const FrontendState& s = *frontend_state();
  const RuntimePrefs& p = *runtime_prefs();
  float bottom = 0;
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.35f);
  if (ImGui::Begin("Overlay", nullptr, kOverlayFlags)) {
    // ImGui fits an auto-sized window from the previous frame's contents, so an added line moves
    // this edge one frame later.
    bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    ImGui::Text("FPS: %.1f  (game %.1f)", ImGui::GetIO().Framerate, frontend_speed_state()->game_fps);
    ImGui::TextUnformatted("Press ESC for Menu");
    ImGui::Text("Use %s or a shortcut binding for Overlay", shortcut_binding_label(kShortcutToggleOverlay));
    // A mode outside 0 to 3 is shown under the first name instead of reading past the table.
    const int mode = p.video_scaling_mode >= 0 && p.video_scaling_mode < 4 ? p.video_scaling_mode : 0;
    ImGui::Text("Viewport: %d x %d (%s)", s.viewport.width, s.viewport.height, kScalingNames[mode]);
    ImGui::Text("Frames skipped: %llu  Preemptive replays: %llu", (unsigned long long)s.gate.frames_skipped,
                (unsigned long long)s.preemptive_replays);
    if (s.rewind)
      ImGui::Text("Rewind: %u states, %.1f of %d MB", rewind_buffer_count(s.rewind),
                  double(rewind_buffer_used(s.rewind)) / 1048576.0, int(p.emulation_rewind_buffer_mb));
  }
  // ImGui wants End after every Begin, even one that returned false, so it stands outside the if.
  ImGui::End();
  return bottom;
}

void draw_fps_corner(float scale) {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  // The pivot (1, 0) pins the window's top right corner, so a wider number grows to the left and
  // stays on screen.
  ImGui::SetNextWindowPos(ImVec2(d.x - 8 * scale, 8 * scale), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowBgAlpha(0.55f);
  if (ImGui::Begin("##fps_overlay", nullptr, kNoticeFlags)) ImGui::Text("%.1f FPS", frontend_speed_state()->game_fps);
  ImGui::End();
}

// above: the bottom edge of what already stands in the top-left corner (0
// for nothing); the overlay goes one margin below it.
void draw_pause_overlay(float scale, float above) {
  const FrontendState& s = *frontend_state();
  ImGui::SetNextWindowPos(ImVec2(8 * scale, above + 8 * scale), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.55f);
  if (ImGui::Begin("##pause_overlay", nullptr, kNoticeFlags)) {
    // binding labels share one static buffer: copy each before the next
    const std::string pause = shortcut_binding_label(kShortcutPause);
    const std::string advance = shortcut_binding_label(kShortcutFrameAdvance);
    const bool rewind = runtime_prefs()->emulation_rewind;
    const std::string back = rewind ? shortcut_binding_label(kShortcutRewind) : "";
    // With rewind off the last three strings are empty and the line ends after "advance"; with it
    // on, ", ", the binding and ": back" follow.
    ImGui::Text("Paused - %s: resume, %s: advance%s%s%s", pause.c_str(), advance.c_str(), rewind ? ", " : "",
                back.c_str(), rewind ? ": back" : "");
    ImGui::TextUnformatted(frontend_held_line(s.held_mask).c_str());
    ImGui::Text("Frames run with this input: %u", s.held_frames);
  }
  ImGui::End();
}

}  // namespace

// An open menu takes the text into its status line whatever show says. Otherwise the text is
// dropped when show is false or the Settings window is open, and only then becomes the on-screen
// notice. There is one notice at a time: a new one replaces the old and restarts its life.
void frontend_notice(const char* text, bool show) {
  FrontendState& s = *frontend_state();
  if (!text) text = "";
  if (menu_open()) {
    settings_menu_set_status(s.menu, text);
    return;
  }
  if (!show || s.settings_window_open) return;
  s.notice_text = text;
  s.notice_time_ms = now_ms();
}

void frontend_notify(const char* text) {
  // Null is ignored here, whereas frontend_notice treats it as empty text, which would wipe the
  // current notice or status.
  if (text) frontend_notice(text, true);
}

// True only for the second press of the same key within kConfirmWindowMs. Any other press arms its
// own key instead: Restart, Quit, Restart confirms nothing. A null key never confirms.
bool frontend_confirm_twice(const char* key, const char* message) {
  FrontendState& s = *frontend_state();
  const uint64_t now = now_ms();
  if (key && !s.confirm_key.empty() && s.confirm_key == key && now - s.confirm_time_ms <= kConfirmWindowMs) {
    // Disarmed once used, so a third press has to start over.
    s.confirm_key.clear();
    return true;
  }
  s.confirm_key = key ? key : "";
  s.confirm_time_ms = now;
  settings_menu_set_status(s.menu, message);
  return false;
}

float frontend_notice_alpha(uint64_t now) {
  FrontendState& s = *frontend_state();
  if (s.notice_text.empty()) return 0.0f;
  // A time before the notice was posted counts as age 0; the unsigned subtraction would otherwise
  // wrap and expire it at once.
  const uint64_t e = now >= s.notice_time_ms ? now - s.notice_time_ms : 0;
  if (e >= kNoticeLifeMs) {
    // Asking for the alpha also retires the notice, so an expired one is gone for later frames.
    s.notice_text.clear();
    return 0.0f;
  }
  // Fades in a straight line over the last kNoticeFadeMs: with a quarter of that time left the
  // alpha is 0.25.
  if (e > kNoticeLifeMs - kNoticeFadeMs) return float(kNoticeLifeMs - e) / float(kNoticeFadeMs);
  return 1.0f;
}

// Names appear in bit order, not in the order pressed: 0x41 gives "Up + A". Bits 12 and up are
// ignored, and an empty mask gives "nothing".
std::string frontend_held_names(uint16_t mask) {
  std::string out;
  for (int bit = 0; bit < 12; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (!out.empty()) out += " + ";
    out += kPadBitNames[bit];
  }
  return out.empty() ? "nothing" : out;
}

std::string frontend_held_line(uint16_t mask) { return "Held: " + frontend_held_names(mask); }

// Stacks windows upward from the bottom left corner and returns the offset for the next one. At
// scale 1 a window 20 high at offset 0 returns 24: the next one's bottom edge is 32 above the
// screen's, which leaves a gap of 4.
float frontend_overlay_text(const char* id, const char* text, float alpha, float offset) {
  const float s = ImGui::GetIO().FontGlobalScale;
  const float m = 8.0f * s;
  ImGui::SetNextWindowPos(ImVec2(m, ImGui::GetIO().DisplaySize.y - m - offset), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowBgAlpha(0.55f);
  // Fades text and background together; each way out below must pop it again.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  if (ImGui::Begin(id, nullptr, kNoticeFlags)) {
    ImGui::TextUnformatted(text);
    // Read before End, while this window is still the current one.
    const float h = ImGui::GetWindowHeight();
    ImGui::End();
    ImGui::PopStyleVar();
    return h > 0 ? offset + h + m * 0.5f : offset;
  }
  ImGui::End();
  ImGui::PopStyleVar();
  return offset;
}

void frontend_draw_overlays() {
  FrontendState& s = *frontend_state();
  const RuntimePrefs& p = *runtime_prefs();
  const float scale = ImGui::GetIO().FontGlobalScale;
  const bool menu = menu_open();
  const float overlay_bottom = p.diag_show_overlay && !s.settings_window_open ? draw_overlay_window() : 0.0f;
  // The in-game menu stands over the middle of the picture, up to near its
  // corners: the FPS box would sit on its border, and it holds the game.
  if (p.diag_show_fps && !menu) draw_fps_corner(scale);
  if (s.paused && !menu && !s.settings_window_open) draw_pause_overlay(scale, overlay_bottom);
  // Notices are not drawn behind a menu, but their age runs on by the clock, so one posted just
  // before may expire unseen.
  if (menu || s.settings_window_open) return;
  // Carried through the calls below: rewind stands lowest, fast forward above it, the notice on
  // top. One that is not drawn leaves no gap.
  float offset = 0;
  if (p.notify_rewind && shortcut_held_rewind(*shortcut_held_state())) {
    if (s.rewind_notice == 1) offset = frontend_overlay_text("##rewind_overlay", "Rewinding.", 1.0f, offset);
    if (s.rewind_notice == 2)
      offset = frontend_overlay_text("##rewind_overlay", "Reached end of rewind buffer.", 1.0f, offset);
  }
  const FrontendSpeedState& speed = *frontend_speed_state();
  if (p.notify_fast_forward && (speed.max_speed_on || speed.fast_forward_held)) {
    const int32_t pct = frontend_effective_speed_percent();
    char text[64];
    // kSpeedUnlimited is a marker and no percentage, so it gets its own text; an ordinary 300
    // gives "Fast forward (300%)."
    if (pct == kSpeedUnlimited) {
      std::snprintf(text, sizeof text, "Fast forward (unlimited).");
    } else {
      std::snprintf(text, sizeof text, "Fast forward (%d%%).", int(pct));
    }
    offset = frontend_overlay_text("##fast_forward_overlay", text, 1.0f, offset);
  }
  const float alpha = frontend_notice_alpha(now_ms());
  if (alpha > 0) frontend_overlay_text("##state_notice", s.notice_text.c_str(), alpha, offset);
}
