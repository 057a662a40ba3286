#include "launcher/bindings/binding_capture.h"

#include <cstring>

namespace {

constexpr int kDpadUp = 11;  // SDL buttons 11..14: up, down, left, right
constexpr int kDpadRight = 14;

bool axis_moved(int value) { return value <= -kCaptureAxisThreshold || value >= kCaptureAxisThreshold; }

bool is_modifier_scancode(int sc) { return sc >= 224 && sc <= 231; }

// After a bind or unbind: Map All goes on to its next action, anything else ends.
void end_step(BindCaptureContext* ctx) {
  if (ctx->state->map_all_active && ctx->ops && ctx->ops->map_all_next) {
    ctx->ops->map_all_next(ctx->ops->user);
  } else {
    bind_capture_cancel(ctx->state);
  }
}

const BindCaptureOps& ops_of(const BindCaptureContext* ctx) {
  static const BindCaptureOps kEmpty{};
  return ctx->ops ? *ctx->ops : kEmpty;
}

void bind_player_key(BindCaptureContext* ctx, int32_t scancode) {
  const BindCaptureOps& o = ops_of(ctx);
  const BindCaptureState* s = ctx->state;
  const int player = ctx->selected_player + 1;
  if (ctx->key_slots <= 1) {
    if (o.set_key) o.set_key(o.user, player, s->capture_index, scancode);
  } else if (ctx->backend == kCaptureBackendAltKeys) {
    if (o.altkeys_bind_key) o.altkeys_bind_key(o.user, player, s->capture_index, s->capture_alt_slot, scancode);
  } else if (o.inputcfg_bind_key) {
    // Unbinding writes an empty entry on this path.
    if (scancode == 0) {
      o.inputcfg_bind_key(o.user, player, s->capture_index, s->capture_alt_slot, 0, -1);
    } else {
      o.inputcfg_bind_key(o.user, player, s->capture_index, s->capture_alt_slot, 1, scancode);
    }
  }
}

bool on_key_down(BindCaptureContext* ctx, const SDL_KeyboardEvent& key) {
  BindCaptureState* s = ctx->state;
  const BindCaptureOps& o = ops_of(ctx);
  const int32_t sym = key.keysym.sym;
  const int32_t scancode = key.keysym.scancode;
  const bool player_or_extra = s->capture_active != 0;

  if (sym == SDLK_ESCAPE) {
    bind_capture_cancel(s);
    bind_capture_hotkey_cancel(s);
    bind_capture_camera_cancel(s);
    return true;
  }
  if (sym == SDLK_BACKSPACE && !key.repeat) {
    if (s->camkey_capture_active) {
      if (o.set_camera_key) o.set_camera_key(o.user, s->camkey_capture_index, 0);
      bind_capture_camera_cancel(s);
    } else if (s->hotkey_capture_active) {
      if (o.set_hotkey) o.set_hotkey(o.user, s->hotkey_capture_index, 0, 0);
      bind_capture_hotkey_cancel(s);
    } else if (player_or_extra) {
      if (s->capture_from_pad) {
        if (s->capture_extra) {
          if (o.store_captured_pad) o.store_captured_pad(o.user, kShortcutUnbound);
        } else if (o.set_pad) {
          o.set_pad(o.user, ctx->selected_player + 1, s->capture_index, 0, 0, 0);
        }
      } else if (s->capture_extra) {
        if (o.store_captured_key) o.store_captured_key(o.user, 0);
      } else {
        bind_player_key(ctx, 0);
      }
      end_step(ctx);
    }
    return true;
  }
  if (s->camkey_capture_active) {
    if (o.set_camera_key) o.set_camera_key(o.user, s->camkey_capture_index, scancode);
    bind_capture_camera_cancel(s);
    return true;
  }
  if (s->hotkey_capture_active) {
    // Modifier presses only build up the state the next key is stored with.
    if (is_modifier_scancode(scancode)) return true;
    if (o.set_hotkey) o.set_hotkey(o.user, s->hotkey_capture_index, sym, key.keysym.mod);
    bind_capture_hotkey_cancel(s);
    return true;
  }
  if (player_or_extra && !s->capture_from_pad) {
    // A held key must not fill action after action.
    if (s->map_all_active && key.repeat) return true;
    if (s->capture_extra) {
      if (o.store_captured_key) o.store_captured_key(o.user, scancode);
    } else {
      bind_player_key(ctx, scancode);
    }
    end_step(ctx);
  }
  return true;
}

void on_extra_pad(BindCaptureContext* ctx, const SDL_Event* e) {
  const BindCaptureOps& o = ops_of(ctx);
  ShortcutCode code = kShortcutUnbound;
  if (e->type == SDL_CONTROLLERBUTTONDOWN) {
    const int button = e->cbutton.button;
    uint32_t mask = o.button_mask ? o.button_mask(o.user, e->cbutton.which) : 0;
    if (button < 32) mask |= 1u << button;
    if (__builtin_popcount(mask) >= 2) {
      code = shortcut_code_chord(mask);
    } else if (std::strcmp(pad_button_display_name(button), "select") != 0) {
      // Select alone is kept free to start a chord.
      code = shortcut_code_button(button);
    }
  } else if (e->type == SDL_CONTROLLERAXISMOTION) {
    if (axis_moved(e->caxis.value)) code = shortcut_code_axis(e->caxis.axis, e->caxis.value > 0);
  }
  // An input without a code leaves the capture waiting.
  if (code == kShortcutUnbound) return;
  if (o.store_captured_pad) o.store_captured_pad(o.user, code);
  bind_capture_cancel(ctx->state);
}

void on_player_pad(BindCaptureContext* ctx, const SDL_Event* e) {
  BindCaptureState* s = ctx->state;
  const BindCaptureOps& o = ops_of(ctx);
  int32_t which;
  switch (e->type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      which = e->cbutton.which;
      break;
    case SDL_CONTROLLERAXISMOTION:
      which = e->caxis.which;
      break;
    default:
      return;
  }
  bool have_expected = false;
  int32_t expected = ctx->port.pad_instance;
  if (expected >= 0) {
    have_expected = true;
  } else if (ctx->port.device == 2 && ctx->port.pad_guid[0] && o.find_pad_by_guid) {
    char guid[kCaptureGuidSize];
    std::memcpy(guid, ctx->port.pad_guid, sizeof guid);
    guid[sizeof guid - 1] = '\0';
    have_expected = o.find_pad_by_guid(o.user, guid, &expected);
  }
  if (have_expected) {
    if (which != expected) return;
  } else if (ctx->backend == kCaptureBackendAltKeys || ctx->backend == kCaptureBackendInputCfg) {
    // These keep sources per pad GUID: without a known pad there is nowhere to put one.
    return;
  }
  if (s->capture_wait_release) {
    if (!o.pad_is_idle || o.pad_is_idle(o.user, which)) s->capture_wait_release = 0;
    return;
  }
  const int action = s->capture_index;
  const int player = ctx->selected_player + 1;
  const bool altkeys = ctx->backend == kCaptureBackendAltKeys;
  if (e->type == SDL_CONTROLLERBUTTONDOWN) {
    const int button = e->cbutton.button;
    if (altkeys) {
      const bool dpad = button >= kDpadUp && button <= kDpadRight;
      if (action >= 0 && action <= 3) {
        if (button != kDpadUp + action) return;
      } else if (dpad) {
        return;
      }
    }
    if (o.set_pad) o.set_pad(o.user, player, action, 1, button, 0);
    end_step(ctx);
  } else if (e->type == SDL_CONTROLLERAXISMOTION) {
    const int value = e->caxis.value;
    if (!axis_moved(value)) return;
    const int axis = e->caxis.axis;
    if (altkeys && axis <= 3 && !(action >= 16 && action <= 23)) return;
    if (o.set_pad) o.set_pad(o.user, player, action, 2, axis, value < 0 ? -1 : 1);
    end_step(ctx);
  }
  // A release with no wait pending binds nothing.
}

}  // namespace

void bind_capture_cancel(BindCaptureState* s) {
  if (!s) return;
  s->capture_active = 0;
  s->capture_extra = 0;
  s->capture_from_pad = 0;
  s->map_all_active = 0;
  s->capture_wait_release = 0;
  s->map_all_step = 0;
}

void bind_capture_hotkey_cancel(BindCaptureState* s) {
  if (s) s->hotkey_capture_active = 0;
}

void bind_capture_camera_cancel(BindCaptureState* s) {
  if (s) s->camkey_capture_active = 0;
}

bool binds_capture_event(BindCaptureContext* ctx, const SDL_Event* event) {
  if (!ctx || !ctx->state) return false;
  BindCaptureState* s = ctx->state;
  const bool player_or_extra = s->capture_active != 0;
  if (!player_or_extra && !s->hotkey_capture_active && !s->camkey_capture_active) return false;
  if (!event) return true;
  if (event->type == SDL_KEYDOWN) return on_key_down(ctx, event->key);
  if (!player_or_extra) return true;  // hotkey or camera capture: swallowed
  if (!s->capture_from_pad) {
    const BindCaptureOps& o = ops_of(ctx);
    if (event->type == SDL_MOUSEBUTTONDOWN && !s->capture_extra && ctx->key_slots >= 2 &&
        s->capture_mouse_ok) {
      const int button = event->button.button;
      if (button >= 1 && button <= 5) {
        // Only the alternate-keys back end keeps mouse buttons (512 + n).
        if (o.altkeys_bind_key) {
          o.altkeys_bind_key(o.user, ctx->selected_player + 1, s->capture_index, s->capture_alt_slot,
                             512 + button);
        }
        end_step(ctx);
      }
    }
    return true;
  }
  if (s->capture_extra) {
    on_extra_pad(ctx, event);
  } else {
    on_player_pad(ctx, event);
  }
  return true;
}

void binds_capture_pad_poll(BindCaptureContext* ctx) {
  if (!ctx || !ctx->state) return;
  BindCaptureState* s = ctx->state;
  if (!s->capture_active || !s->capture_from_pad || s->capture_extra) return;
  const BindCaptureOps& o = ops_of(ctx);
  const int32_t instance = ctx->port.pad_instance;
  if (instance < 0) return;
  if (s->capture_wait_release) {
    if (!o.pad_is_idle || o.pad_is_idle(o.user, instance)) s->capture_wait_release = 0;
    if (s->capture_wait_release) return;
  }
  const int action = s->capture_index;
  if (ctx->backend == kCaptureBackendAltKeys && action >= 0 && action <= 3 && o.button_mask) {
    const int button = kDpadUp + action;
    if (o.button_mask(o.user, instance) & (1u << button)) {
      if (o.set_pad) o.set_pad(o.user, ctx->selected_player + 1, action, 1, button, 0);
      end_step(ctx);
    }
  }
}
