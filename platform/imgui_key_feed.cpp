/*
 * Sorts SDL events into those Dear ImGui gets at once and those that wait in a ring for a later
 * frame. Keyboard events go through deliver, which updates the down and changed bits that
 * second_change judges by, or through push while the ring holds anything. The end-of-frame call
 * clears the changed bits and drains the ring through the same deliver. The struct has no initial
 * values, so a feed must be reset before its first event.
 */
#include "platform/imgui_key_feed.h"

#include <cstring>

#include <imgui.h>

#include "imgui_impl_sdl.h"

namespace {

bool is_key(const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP; }
bool is_keyboard(const SDL_Event& e) { return is_key(e) || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING; }

// Gives -1 for a code outside SDL's range, so the bit arrays are not indexed past their ends; such
// a key is still delivered, but never tracked or held back.
int scancode_of(const SDL_Event& e) {
  const int sc = int(e.key.keysym.scancode);
  return sc >= 0 && sc < SDL_NUM_SCANCODES ? sc : -1;
}

// One bit per scancode: 44 is bit 4 of byte 5 (44 >> 3 = 5, 44 & 7 = 4).
bool bit(const uint8_t* bits, int i) { return (bits[i >> 3] >> (i & 7)) & 1; }
void set_bit(uint8_t* bits, int i, bool on) {
  if (on) bits[i >> 3] |= uint8_t(1u << (i & 7));
  else bits[i >> 3] &= uint8_t(~(1u << (i & 7)));
}

// A key event that would be its key's second change this frame. A repeat
// (down while down) or a release of a key never seen down changes nothing.
bool second_change(const ImguiKeyFeed& f, const SDL_Event& e) {
  if (!is_key(e)) return false;
  const int sc = scancode_of(e);
  if (sc < 0) return false;
  const bool want_down = e.type == SDL_KEYDOWN;
  // Press and release in one frame: the press sets both bits, so the release differs from down,
  // finds changed set and has to wait.
  return bit(f.down, sc) != want_down && bit(f.changed, sc);
}

bool is_nav_key(int sc) {
  switch (sc) {
    case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN: case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_TAB:
      return true;
    default:
      return false;
  }
}

void deliver(ImguiKeyFeed* f, const SDL_Event& e) {
  ImGui_ImplSDL2_ProcessEvent(&e);
  if (!is_key(e)) return;
  const int sc = scancode_of(e);
  if (sc < 0) return;
  const bool want_down = e.type == SDL_KEYDOWN;
  if (want_down && is_nav_key(sc)) f->keys_in_use = true;
  if (bit(f->down, sc) != want_down) {
    set_bit(f->down, sc, want_down);
    set_bit(f->changed, sc, true);
  }
  // The backend reads the modifiers from SDL's present state, which a key
  // that waited a frame has already left behind: the event's own are right.
  ImGuiIO& io = ImGui::GetIO();
  const Uint16 mod = e.key.keysym.mod;
  io.KeyShift = (mod & KMOD_SHIFT) != 0;
  io.KeyCtrl = (mod & KMOD_CTRL) != 0;
  io.KeyAlt = (mod & KMOD_ALT) != 0;
  io.KeySuper = (mod & KMOD_GUI) != 0;
}

void push(ImguiKeyFeed* f, const SDL_Event& e) {
  if (f->count == ImguiKeyFeed::kCapacity) {
    // Full (hundreds of keys within a frame): the oldest goes to Dear ImGui
    // now rather than being lost.
    deliver(f, f->waiting[f->first]);
    // Wraps round: after slot 255 the oldest event is in slot 0.
    f->first = (f->first + 1) % ImguiKeyFeed::kCapacity;
    --f->count;
    ++f->dropped;
  }
  f->waiting[(f->first + f->count) % ImguiKeyFeed::kCapacity] = e;
  ++f->count;
}

}  // namespace

void imgui_key_feed_reset(ImguiKeyFeed* feed) {
  if (!feed) return;
  feed->first = feed->count = 0;
  std::memset(feed->changed, 0, sizeof feed->changed);
  std::memset(feed->down, 0, sizeof feed->down);
  feed->dropped = 0;
  feed->keys_in_use = false;
}

void imgui_key_feed_event(ImguiKeyFeed* feed, const SDL_Event* event) {
  if (!event) return;
  if (feed && (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEWHEEL)) feed->keys_in_use = false;
  if (!feed || !is_keyboard(*event)) {
    ImGui_ImplSDL2_ProcessEvent(event);
    return;
  }
  // Once one event waits, a first press of another key waits behind it too, or it would overtake.
  if (feed->count > 0 || second_change(*feed, *event)) {
    push(feed, *event);
    return;
  }
  deliver(feed, *event);
}

void imgui_key_feed_end_frame(ImguiKeyFeed* feed) {
  if (!feed) return;
  // Must come before the drain: with the old bits still set, the event that was held back would be
  // a second change again and the ring would never move.
  std::memset(feed->changed, 0, sizeof feed->changed);
  while (feed->count > 0) {
    // A reference into the ring, so the slot is given up only after deliver is done with it.
    const SDL_Event& e = feed->waiting[feed->first];
    if (second_change(*feed, e)) break;
    deliver(feed, e);
    feed->first = (feed->first + 1) % ImguiKeyFeed::kCapacity;
    --feed->count;
  }
}

void imgui_key_feed_return_activates() {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) return;
  // The SDL2 backend indexes KeysDown by scancode, so SDL's constants serve directly.
  if (io.KeysDown[SDL_SCANCODE_RETURN] || io.KeysDown[SDL_SCANCODE_KP_ENTER])
    io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

bool imgui_key_feed_capture_passes(const SDL_Event* event) {
  if (!event) return false;
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION:
      return false;
    default:
      return true;
  }
}

int imgui_key_feed_waiting(const ImguiKeyFeed* feed) { return feed ? feed->count : 0; }
