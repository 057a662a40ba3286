#include "launcher/bindings/pad_forwarders.h"

#include <cstring>

#include "launcher/bindings/ini_lines.h"

#define TVX_PAD_FAMILY_DEFINE(prefix, spec)                                                                       \
  PadBindsStore* prefix##_open(const char* path) { return pad_binds_reload(&spec, path ? path : "input.ini"); }   \
  void prefix##_label(const char* path, const char* guid, int action, char* out, int capacity) {                 \
    pad_binds_label(&spec, path, guid, action, out, capacity);                                                    \
  }                                                                                                               \
  void prefix##_set_source(const char* path, const char* guid, int action, int kind, int index, int direction) {  \
    pad_binds_set_source(&spec, path, guid, action, kind, index, direction);                                      \
  }                                                                                                               \
  void prefix##_reset(const char* path, const char* guid) { pad_binds_reset_pad(&spec, path, guid); }             \
  void prefix##_remember(const char* path, const char* guid, const char* name, int deadzone) {                   \
    pad_binds_remember_pad(&spec, path, guid, name, deadzone);                                                    \
  }                                                                                                               \
  void prefix##_store(const char* path, const char* guid, const char* name, int custom, int deadzone) {          \
    pad_binds_store_pad(&spec, path, guid, name, custom, deadzone);                                               \
  }                                                                                                               \
  void prefix##_rename(const char* path, const char* guid, const char* name) {                                   \
    pad_binds_rename_pad(&spec, path, guid, name);                                                                \
  }                                                                                                               \
  void prefix##_forget(const char* path, const char* guid) { pad_binds_forget_pad(&spec, path, guid); }           \
  int prefix##_count(const char* path) { return pad_binds_pad_count(&spec, path); }                               \
  int prefix##_at(const char* path, int index, char* guid_out, int guid_capacity, char* name_out,                \
                  int name_capacity) {                                                                            \
    return pad_binds_pad_at(&spec, path, index, guid_out, guid_capacity, name_out, name_capacity);                \
  }                                                                                                               \
  void prefix##_name(const char* path, const char* guid, char* out, int capacity) {                              \
    pad_binds_pad_name(&spec, path, guid, out, capacity);                                                         \
  }                                                                                                               \
  int prefix##_has_custom_name(const char* path, const char* guid) {                                              \
    return pad_binds_has_custom_name(&spec, path, guid);                                                          \
  }                                                                                                               \
  int prefix##_deadzone(const char* path, const char* guid) { return pad_binds_deadzone(&spec, path, guid); }

TVX_PAD_FAMILY_DEFINE(altkeys_pads, kPadBindsSpec24)
TVX_PAD_FAMILY_DEFINE(gamepadmap_pads, kPadBindsSpec12)
TVX_PAD_FAMILY_DEFINE(inputcfg_pads, kPadBindsSpec18)

const char* pad_button_alias(const char* name) {
  struct Alias {
    const char* from;
    const char* to;
  };
  static const Alias kAliases[19] = {
      {"dpadup", "dpup"},           {"dpaddown", "dpdown"},        {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
      {"a", "a"},                   {"b", "b"},                    {"x", "x"},             {"y", "y"},
      {"back", "back"},             {"start", "start"},            {"guide", "guide"},     {"l1", "leftshoulder"},
      {"lb", "leftshoulder"},       {"r1", "rightshoulder"},       {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
      {"r2", "righttrigger"},       {"l3", "leftstick"},           {"r3", "rightstick"},
  };
  if (!name || !*name || std::strlen(name) > 23) return nullptr;
  for (const Alias& a : kAliases)
    if (str_ieq(name, a.from)) return a.to;
  return nullptr;
}

int gamepadmap_action_order(int position) {
  static const int kOrder[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
  return (position >= 0 && position < 12) ? kOrder[position] : -1;
}
