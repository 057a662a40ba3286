/*
 * Polls SDL for game controllers and keeps a fixed table of open handles, matched to devices by
 * instance id. A refresh fills the caller's records, opens newly seen controllers, then closes
 * slots whose controller is not in the list. The idle test and the button mask read that table, so
 * they know a controller only after a refresh has opened it.
 */
#include "launcher/launcher_gamepads.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"

namespace {

struct Slot {
  int32_t instance;
  SDL_GameController* pad;  // null: free
  bool gyro_on;
};

Slot g_slots[kGamepadSlots];

// The pad test matters: an emptied slot holds instance 0, which SDL can also give to a real
// controller.
Slot* find_slot(int32_t instance) {
  for (Slot& s : g_slots)
    if (s.pad && s.instance == instance) return &s;
  return nullptr;
}

// The gyro is switched off first because the handle is invalid once closed; the reset then frees
// the slot.
void close_slot(Slot* s) {
  if (!s->pad) return;
  if (s->gyro_on) SDL_GameControllerSetSensorEnabled(s->pad, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(s->pad);
  *s = Slot{};
}

// A failed step leaves the record's zeroed gyro fields alone, and the next call tries again.
void read_gyro(Slot* s, GamepadInfo* rec) {
  if (!s->gyro_on) {
    if (!SDL_GameControllerHasSensor(s->pad, SDL_SENSOR_GYRO)) return;
    if (SDL_GameControllerSetSensorEnabled(s->pad, SDL_SENSOR_GYRO, SDL_TRUE) != 0) return;
    s->gyro_on = true;
  }
  float data[3] = {0, 0, 0};
  if (SDL_GameControllerGetSensorData(s->pad, SDL_SENSOR_GYRO, data, 3) == 0) {
    rec->gyro_valid = 1;
    rec->gyro_value = data[2];
  }
}

}  // namespace

int gamepad_refresh(GamepadInfo* list, int capacity, bool want_gyro) {
  if (!list || capacity <= 0) return 0;
  if (capacity > kGamepadSlots) capacity = kGamepadSlots;
  std::memset(list, 0, sizeof(GamepadInfo) * size_t(capacity));
  int filled = 0;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n && filled < capacity; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0) continue;
    // The record is counted before the open, so a controller that cannot be opened is still
    // listed; it then reads as idle with an empty mask.
    GamepadInfo* rec = &list[filled++];
    rec->instance_id = id;
    const char* name = SDL_GameControllerNameForIndex(i);
    launcher_copy_text(rec->name, sizeof rec->name, (name && *name) ? name : "Gamepad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), rec->guid, sizeof rec->guid);
    Slot* slot = find_slot(id);
    if (slot) {
      if (want_gyro) {
        read_gyro(slot, rec);
      } else if (slot->gyro_on) {
        SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_FALSE);
        slot->gyro_on = false;
      }
      continue;
    }
    for (Slot& s : g_slots) {
      if (s.pad) continue;
      SDL_GameController* pad = SDL_GameControllerOpen(i);
      if (!pad) break;
      s.instance = id;
      s.pad = pad;
      s.gyro_on = false;
      char* mapping = SDL_GameControllerMapping(pad);
      std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", unsigned(id),
                   rec->name[0] ? rec->name : "Gamepad", rec->guid[0] ? rec->guid : "unknown",
                   mapping ? mapping : "");
      if (mapping) SDL_free(mapping);
      if (want_gyro) read_gyro(&s, rec);
      break;
    }
  }
  // Closing goes by the filled list, so a call with capacity 1 also closes a second controller
  // that is still connected.
  for (Slot& s : g_slots) {
    if (!s.pad) continue;
    bool listed = false;
    for (int i = 0; i < filled; ++i) listed = listed || list[i].instance_id == s.instance;
    if (!listed) close_slot(&s);
  }
  return filled;
}

// An id with no open slot counts as idle. An axis at 7999 is still idle, at 8000 it is not.
int gamepad_is_idle(int32_t instance_id) {
  Slot* s = find_slot(instance_id);
  if (!s) return 1;
  for (int b = 0; b <= 20; ++b)
    if (SDL_GameControllerGetButton(s->pad, SDL_GameControllerButton(b))) return 0;
  for (int a = 0; a < 6; ++a) {
    const int v = SDL_GameControllerGetAxis(s->pad, SDL_GameControllerAxis(a));
    if (v < -kGamepadIdleAxis || v > kGamepadIdleAxis) return 0;
  }
  return 1;
}

// Bit b stands for button b: buttons 0 and 3 held give 1 + 8 = 9.
uint32_t gamepad_button_mask(int32_t instance_id) {
  Slot* s = find_slot(instance_id);
  if (!s) return 0;
  uint32_t mask = 0;
  for (int b = 0; b <= 20; ++b)
    if (SDL_GameControllerGetButton(s->pad, SDL_GameControllerButton(b))) mask |= 1u << b;
  return mask;
}

void gamepad_close_all() {
  for (Slot& s : g_slots) close_slot(&s);
}

int gamepad_open_count() {
  int n = 0;
  for (const Slot& s : g_slots) n += s.pad ? 1 : 0;
  return n;
}
