// Notices and overlays of the in-game frontend: the state notice of the
// bottom-left stack, the confirm-twice rule of actions that end or restart
// the game, and the small Dear ImGui windows the presenter draws over the
// game each frame (Overlay, FPS corner, pause overlay, notice stack).
//
// While the in-game menu is open a notice goes to the menu's status line
// instead. Times come from frontend_now_us, so tests can move the clock.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

constexpr uint64_t kNoticeLifeMs = 3000;
constexpr uint64_t kNoticeFadeMs = 500;
constexpr uint64_t kConfirmWindowMs = 3000;

// Posts a notice: to the menu's status line while the in-game menu is open
// (whatever show says); else nothing unless show; else nothing while the
// Settings window is open; else it becomes the state notice.
void frontend_notice(const char* text, bool show);
// frontend_notice(text, true); a null text is ignored.
void frontend_notify(const char* text);
// True on the second press of the same key within 3000 ms; otherwise the key
// waits for its second press and message goes to the menu's status line.
bool frontend_confirm_twice(const char* key, const char* message);

// The state notice's alpha at now_ms: 1, fading over its last 500 ms, and 0
// once it is over (the notice is then cleared).
float frontend_notice_alpha(uint64_t now_ms);
// "B + A + X" for a pad mask (bit 0 Up .. bit 11 Mode), "nothing" for none.
std::string frontend_held_names(uint16_t mask);
// The pause overlay's second line: "Held: " and the names.
std::string frontend_held_line(uint16_t mask);

// One bottom-left box; returns the offset for the next box above it.
float frontend_overlay_text(const char* id, const char* text, float alpha, float offset);
// Everything of the above that is due this frame, inside the ImGui frame.
void frontend_draw_overlays();
