/*
 * Connects the capture engine to a LauncherModel, which travels through each callback as the
 * untyped user pointer. binds_capture_context copies the selected port's device data into a fresh
 * context and refills one static table, first with the dispatch entries and then with the
 * launcher's own operations. The gamepad list is kept in two file-level variables, because the
 * GUID lookup runs later, when the engine calls back.
 */
#include "launcher/bindings/capture_wiring.h"

#include <cstring>

#include "launcher/bindings/binds_dispatch.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ports.h"

namespace {

LauncherModel* M(void* u) { return static_cast<LauncherModel*>(u); }

// Borrowed from the caller: the array has to outlive this pointer, since find_pad_by_guid walks it
// on later callbacks.
const GamepadInfo* g_pads = nullptr;
int g_pad_count = 0;

}  // namespace

void binds_capture_ops_fill(BindCaptureOps* ops, LauncherModel* m) {
  ops->user = m;
  ops->set_key = [](void* u, int p, int a, int32_t sc) { binds_set_key(M(u), p, a, sc); };
  ops->set_pad = [](void* u, int p, int a, int k, int i, int d) { binds_set_pad(M(u), p, a, k, i, d); };
  ops->set_hotkey = [](void* u, int id, int32_t kc, uint16_t mods) { binds_set_hotkey(M(u), id, kc, mods); };
  ops->set_camera_key = [](void* u, int a, int32_t sc) { binds_set_camera_key(M(u), a, sc); };
  ops->altkeys_bind_key = [](void* u, int p, int a, int s, int32_t c) { altkeys_bind_key(M(u), p, a, s, c); };
  ops->inputcfg_bind_key = [](void* u, int p, int a, int s, int k, int32_t c) {
    inputcfg_bind_key(M(u), p, a, s, k, c);
  };
}

int32_t binds_capture_backend(const LauncherModel* m) {
  switch (binds_backend(m)) {
    case kBindsAltKeys:
      return kCaptureBackendAltKeys;
    case kBindsInputCfg:
      return kCaptureBackendInputCfg;
    default:
      return kCaptureBackendOther;
  }
}

BindCaptureContext binds_capture_context(LauncherModel* m, const GamepadInfo* pads, int count) {
  g_pads = pads;
  // A null list forces a count of zero, so the lookup loop never dereferences it.
  g_pad_count = pads ? count : 0;
  BindCaptureContext ctx{};
  ctx.state = &m->capture;
  ctx.selected_player = m->controller_player;
  // Clamped for indexing only: player -1 reads port 0 and player 9 reads port 7, while
  // selected_player above keeps the raw value.
  const int p = m->controller_player < 0 ? 0 : (m->controller_player > 7 ? 7 : m->controller_player);
  ctx.port.device = m->settings.device[p];
  ctx.port.pad_instance = m->pad_instance[p];
  launcher_copy_text(ctx.port.pad_guid, sizeof ctx.port.pad_guid, m->settings.pad_guid[p]);
  ctx.key_slots = m->profile ? m->profile->key_slots : 1;
  ctx.backend = binds_capture_backend(m);
  // Static because the context carries just its address; all contexts share this table, and the
  // latest call sets its model.
  static BindCaptureOps ops{};
  binds_capture_ops_fill(&ops, m);
  ops.store_captured_key = [](void* u, int32_t code) { launcher_store_captured_key(M(u), code); };
  ops.store_captured_pad = [](void* u, ShortcutCode code) { launcher_store_captured_pad(M(u), int32_t(code)); };
  ops.map_all_next = [](void* u) { launcher_map_all_next(M(u)); };
  ops.button_mask = [](void*, int32_t id) { return gamepad_button_mask(id); };
  ops.pad_is_idle = [](void*, int32_t id) { return gamepad_is_idle(id) != 0; };
  ops.find_pad_by_guid = [](void*, const char* guid, int32_t* instance) {
    for (int i = 0; i < g_pad_count; ++i) {
      if (guid && std::strcmp(g_pads[i].guid, guid) == 0) {
        *instance = g_pads[i].instance_id;
        return true;
      }
    }
    return false;
  };
  ctx.ops = &ops;
  return ctx;
}
