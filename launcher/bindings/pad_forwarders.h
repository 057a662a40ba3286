// The three families of forwarders to the pad-binding stores: each back end
// that keeps pad sources per pad GUID reaches its own input.ini store
// through operations named after it (altkeys_pads_*: the 24-action store,
// gamepadmap_pads_*: the 12-action store, inputcfg_pads_*: the 18-action
// store). Arguments and results are those of the pad_binds_* operation of the
// same role; open reloads the store from the path ("input.ini" when null).
#pragma once
#include "launcher/bindings/pad_binds.h"

#define TVX_PAD_FAMILY_DECLARE(prefix)                                                                            \
  PadBindsStore* prefix##_open(const char* path);                                                                 \
  void prefix##_label(const char* path, const char* guid, int action, char* out, int capacity);                  \
  void prefix##_set_source(const char* path, const char* guid, int action, int kind, int index, int direction);   \
  void prefix##_reset(const char* path, const char* guid);                                                        \
  void prefix##_remember(const char* path, const char* guid, const char* name, int deadzone);                    \
  void prefix##_store(const char* path, const char* guid, const char* name, int custom, int deadzone);           \
  void prefix##_rename(const char* path, const char* guid, const char* name);                                    \
  void prefix##_forget(const char* path, const char* guid);                                                       \
  int prefix##_count(const char* path);                                                                           \
  int prefix##_at(const char* path, int index, char* guid_out, int guid_capacity, char* name_out,                \
                  int name_capacity);                                                                             \
  void prefix##_name(const char* path, const char* guid, char* out, int capacity);                               \
  int prefix##_has_custom_name(const char* path, const char* guid);                                               \
  int prefix##_deadzone(const char* path, const char* guid);

TVX_PAD_FAMILY_DECLARE(altkeys_pads)
TVX_PAD_FAMILY_DECLARE(gamepadmap_pads)
TVX_PAD_FAMILY_DECLARE(inputcfg_pads)

// The SDL game-controller button name for one of 19 other names ("l1", "lb",
// "dpadup", ...; case ignored, at most 23 characters); null for none.
const char* pad_button_alias(const char* name);
// The action shown at display position 0..11 of the 12-action set; -1 beyond.
int gamepadmap_action_order(int position);
