// The settings menu model: building, categories, navigation and the status
// line. See settings_menu.h.
#include "host/settings_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kDefaultCategory[] = "Settings";

const char* const kFullscreenLabels[3] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterLabels[2] = {"Nearest", "Linear"};
const char* const kFmvFilterLabels[4] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// One standard entry per capability bit, in menu order (the FMV filter,
// bit 16, came later but belongs with the other graphics filters).
struct StandardEntry {
  int bit;
  SettingsMenuEntry entry;
};

constexpr int kViewModeBit = 2;
constexpr int kWindowScaleBit = 1;
constexpr int kResolutionScaleBit = 7;
constexpr int32_t kDefaultMaxScale = 8;

const StandardEntry kStandard[] = {
    {0,
     {"display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", kMenuEntryChoice, 0, 2,
      1, kFullscreenLabels, 3, nullptr}},
    {kWindowScaleBit,
     {"display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", kMenuEntryRange,
      1, kDefaultMaxScale, 1, nullptr, 0, nullptr}},
    {kViewModeBit,
     {"display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.",
      kMenuEntryChoice, 0, 2, 1, nullptr, 0, nullptr}},
    {3,
     {"display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", kMenuEntryToggle,
      0, 1, 1, nullptr, 0, nullptr}},
    {4,
     {"graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.",
      kMenuEntryToggle, 0, 1, 1, nullptr, 0, nullptr}},
    {5,
     {"graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", kMenuEntryToggle, 0, 1,
      1, nullptr, 0, nullptr}},
    {6,
     {"graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.",
      kMenuEntryChoice, 0, 1, 1, kTextureFilterLabels, 2, nullptr}},
    {16,
     {"graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.",
      kMenuEntryChoice, 0, 3, 1, kFmvFilterLabels, 4, nullptr}},
    {kResolutionScaleBit,
     {"graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.",
      kMenuEntryRange, 1, kDefaultMaxScale, 1, nullptr, 0, nullptr}},
    {8,
     {"graphics.color_correction", "Graphics", "Color correction", "Use display-aware handheld color correction.",
      kMenuEntryToggle, 0, 1, 1, nullptr, 0, nullptr}},
    {9,
     {"graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", kMenuEntryToggle,
      0, 1, 1, nullptr, 0, nullptr}},
    {10,
     {"audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", kMenuEntryToggle, 0, 1, 1, nullptr, 0,
      nullptr}},
    {11,
     {"audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", kMenuEntryRange, 0, 100, 5, nullptr, 0,
      nullptr}},
    {12,
     {"system.resume", "System", "Resume game", "Close settings and return to the game.", kMenuEntryAction, 0, 0, 0,
      nullptr, 0, nullptr}},
    {13,
     {"system.save_state", "System", "Save state", "Save the current state.", kMenuEntryAction, 0, 0, 0, nullptr, 0,
      nullptr}},
    {14,
     {"system.load_state", "System", "Load state", "Load the current state slot.", kMenuEntryAction, 0, 0, 0,
      nullptr, 0, nullptr}},
    {15,
     {"system.reset", "System", "Reset game", "Reset the emulated machine.", kMenuEntryAction, 0, 0, 0, nullptr, 0,
      nullptr}},
};

const char* category_of(const SettingsMenuEntry& e) {
  return e.category && e.category[0] ? e.category : kDefaultCategory;
}

bool has(uint64_t mask, int bit) { return (mask >> bit) & 1u; }

int popcount64(uint64_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

void set_flash(SettingsMenu* menu, const char* text) {
  std::snprintf(menu->status, sizeof menu->status, "%s", text);
  menu->status_frames = kSettingsMenuFlashFrames;
}

void end_editing(SettingsMenu* menu) {
  menu->editing_text = 0;
  menu->edit_buffer[0] = '\0';
}

// Non-negative remainder: values below the choice range still land on a
// choice instead of running further out of range.
int64_t wrap(int64_t v, int64_t n) {
  const int64_t r = v % n;
  return r < 0 ? r + n : r;
}

// The number of choices of a choice entry (0 when there are none).
int64_t choice_total(const SettingsMenuEntry& e) {
  if (e.choices && e.choice_count > 0) return int64_t(e.choice_count);
  return int64_t(e.maximum) - int64_t(e.minimum) + 1;
}

// The new value of a toggle, range or choice for one step, or false when
// there is none.
bool stepped_value(const SettingsMenuEntry& e, int32_t value, int direction, int repeat, int32_t* out) {
  const bool less = direction < 0;
  switch (e.kind) {
    case kMenuEntryToggle:
      if (repeat) return false;
      *out = value == 0 ? 1 : 0;
      return true;
    case kMenuEntryRange: {
      const int64_t step = e.step < 1 ? 1 : e.step;
      int64_t v = less ? int64_t(value) - step : int64_t(value) + step;
      if (v < e.minimum) v = e.minimum;
      if (v > e.maximum) v = e.maximum;
      *out = int32_t(v);
      return true;
    }
    case kMenuEntryChoice: {
      const int64_t n = choice_total(e);
      if (n < 1) return false;
      if (e.choice_values) {
        int64_t index = 0;
        for (int64_t i = 0; i < n; ++i)
          if (e.choice_values[i] == value) {
            index = i;
            break;
          }
        *out = e.choice_values[wrap(index + (less ? -1 : 1), n)];
        return true;
      }
      const int64_t offset = int64_t(value) - e.minimum;
      *out = int32_t(e.minimum + wrap(offset + (less ? -1 : 1), n));
      return true;
    }
    default:
      return false;
  }
}

// Moves a position within count items, wrapping at both ends.
size_t move(size_t position, size_t count, bool up) {
  if (count == 0) return 0;
  if (position >= count) position = count - 1;
  if (up) return position == 0 ? count - 1 : position - 1;
  return position + 1 >= count ? 0 : position + 1;
}

}  // namespace

// ---- building ---------------------------------------------------------------------------------

SettingsMenu* settings_menu_create(const SettingsMenuSpec* spec) {
  if (!spec || !spec->entries || spec->entry_count == 0) return nullptr;
  auto* menu = static_cast<SettingsMenu*>(std::calloc(1, sizeof(SettingsMenu)));
  if (!menu) return nullptr;
  menu->title = spec->title;
  menu->subtitle = spec->subtitle;
  menu->entries = spec->entries;
  menu->entry_count = size_t(spec->entry_count);
  menu->user = spec->user;
  menu->get = spec->get;
  menu->set = spec->set;
  menu->activate = spec->activate;
  menu->enabled = spec->enabled;
  menu->changed = spec->changed;
  menu->open_changed = spec->open_changed;
  menu->format = spec->format;
  menu->set_text = spec->set_text;
  menu->platform_id = spec->platform_id;
  menu->accept_hint = spec->accept_hint;
  menu->back_hint = spec->back_hint;
  menu->layout_flags = spec->layout_flags;
  menu->dim = kSettingsMenuDefaultDim;
  menu->opacity = 1.0f;
  menu->categories = static_cast<const char**>(std::calloc(menu->entry_count, sizeof(const char*)));
  if (!menu->categories) {
    std::free(menu);
    return nullptr;
  }
  for (size_t i = 0; i < menu->entry_count; ++i) {
    const char* name = category_of(menu->entries[i]);
    bool seen = false;
    for (size_t c = 0; c < menu->category_count && !seen; ++c) seen = std::strcmp(menu->categories[c], name) == 0;
    if (!seen) menu->categories[menu->category_count++] = name;
  }
  return menu;
}

SettingsMenu* settings_menu_build(const SettingsMenuSpec* spec) {
  if (!spec) return nullptr;
  const uint64_t caps = spec->capabilities;
  const uint64_t total = uint64_t(popcount64(caps)) + spec->extra_entry_count;
  if (total == 0 || (spec->extra_entry_count && !spec->extra_entries)) return nullptr;
  if (total > SIZE_MAX / sizeof(SettingsMenuEntry)) return nullptr;

  auto* entries = static_cast<SettingsMenuEntry*>(std::calloc(size_t(total), sizeof(SettingsMenuEntry)));
  const char** view_labels = nullptr;
  int32_t* view_values = nullptr;
  auto fail = [&]() -> SettingsMenu* {
    std::free(entries);
    std::free(view_labels);
    std::free(view_values);
    return nullptr;
  };
  if (!entries) return fail();

  size_t view_count = 0;
  if (has(caps, kViewModeBit)) {
    const uint32_t modes = spec->view_mode_mask;
    const size_t slots = 1 + ((modes >> 1) & 1u) + ((modes >> 2) & 1u);
    view_labels = static_cast<const char**>(std::calloc(slots, sizeof(const char*)));
    view_values = static_cast<int32_t*>(std::calloc(slots, sizeof(int32_t)));
    if (!view_labels || !view_values) return fail();
    view_labels[view_count] = spec->view_label_native ? spec->view_label_native : "Native";
    view_values[view_count++] = 0;
    if (modes & 0x2u) {
      view_labels[view_count] = spec->view_label_fixed ? spec->view_label_fixed : "16:9 fixed";
      view_values[view_count++] = 1;
    }
    if (modes & 0x4u) {
      view_labels[view_count] = spec->view_label_adaptive ? spec->view_label_adaptive : "Adaptive";
      view_values[view_count++] = 2;
    }
  }

  size_t n = 0;
  for (const StandardEntry& s : kStandard) {
    if (!has(caps, s.bit)) continue;
    SettingsMenuEntry e = s.entry;
    if (s.bit == kWindowScaleBit && spec->max_window_scale > 0) e.maximum = spec->max_window_scale;
    if (s.bit == kResolutionScaleBit && spec->max_resolution_scale > 0) e.maximum = spec->max_resolution_scale;
    if (s.bit == kViewModeBit) {
      e.choices = view_labels;
      e.choice_count = view_count;
      e.choice_values = view_values;
    }
    entries[n++] = e;
  }
  for (uint64_t i = 0; i < spec->extra_entry_count; ++i) entries[n++] = spec->extra_entries[i];

  SettingsMenuSpec own = *spec;
  own.entries = entries;
  own.entry_count = n;
  SettingsMenu* menu = settings_menu_create(&own);
  if (!menu) return fail();
  menu->owned_entries = entries;
  menu->owned_view_labels = view_labels;
  menu->owned_view_values = view_values;
  return menu;
}

void settings_menu_destroy(SettingsMenu* menu) {
  if (!menu) return;
  if (menu->is_open && menu->open_changed) menu->open_changed(menu->user, 0);
  std::free(menu->categories);
  std::free(menu->owned_entries);
  std::free(menu->owned_view_labels);
  std::free(menu->owned_view_values);
  std::free(menu);
}

// ---- categories ---------------------------------------------------------------------------------

size_t settings_menu_category_count(const SettingsMenu* menu, size_t index) {
  if (!menu || index >= menu->category_count) return 0;
  const char* name = menu->categories[index];
  size_t n = 0;
  for (size_t i = 0; i < menu->entry_count; ++i)
    if (std::strcmp(category_of(menu->entries[i]), name) == 0) ++n;
  return n;
}

const SettingsMenuEntry* settings_menu_entry_at(const SettingsMenu* menu, size_t category, size_t n) {
  if (!menu || category >= menu->category_count) return nullptr;
  const char* name = menu->categories[category];
  for (size_t i = 0; i < menu->entry_count; ++i) {
    if (std::strcmp(category_of(menu->entries[i]), name) != 0) continue;
    if (n == 0) return &menu->entries[i];
    --n;
  }
  return nullptr;
}

const SettingsMenuEntry* settings_menu_current_entry(const SettingsMenu* menu) {
  if (!menu || !menu->in_category) return nullptr;
  return settings_menu_entry_at(menu, menu->current_category, menu->cursor);
}

void settings_menu_enter_category(SettingsMenu* menu, size_t index) {
  if (!menu || index >= menu->category_count) return;
  menu->current_category = index;
  menu->cursor = 0;
  menu->in_category = 1;
}

void settings_menu_leave_category(SettingsMenu* menu) {
  if (!menu) return;
  // An edit in progress belongs to the entry being left.
  end_editing(menu);
  menu->in_category = 0;
  menu->cursor = 0;
}

// ---- open and close -----------------------------------------------------------------------------

int settings_menu_is_open(const SettingsMenu* menu) { return menu && menu->is_open ? 1 : 0; }

void settings_menu_open(SettingsMenu* menu) {
  if (!menu) return;
  menu->in_category = 0;
  menu->cursor = 0;
  if (menu->is_open) return;
  menu->is_open = 1;
  if (menu->open_changed) menu->open_changed(menu->user, 1);
}

void settings_menu_close(SettingsMenu* menu) {
  if (!menu) return;
  end_editing(menu);
  if (!menu->is_open) return;
  menu->is_open = 0;
  menu->in_category = 0;
  if (menu->open_changed) menu->open_changed(menu->user, 0);
}

// ---- values -------------------------------------------------------------------------------------

int settings_menu_entry_enabled(const SettingsMenu* menu, const SettingsMenuEntry* entry) {
  if (!menu || !entry) return 0;
  return !menu->enabled || menu->enabled(menu->user, entry->key) ? 1 : 0;
}

int settings_menu_get_value(const SettingsMenu* menu, const SettingsMenuEntry* entry, int32_t* value) {
  if (!menu || !entry || !value || !menu->get) return 0;
  return menu->get(menu->user, entry->key, value) ? 1 : 0;
}

void settings_menu_format_value(const SettingsMenu* menu, const SettingsMenuEntry* entry, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  if (menu && entry && menu->format && !menu->format(menu->user, entry->key, buffer, size)) buffer[0] = '\0';
  buffer[size - 1] = '\0';
}

int settings_menu_set_text(SettingsMenu* menu, const SettingsMenuEntry* entry, const char* text) {
  if (!menu || !entry || !text || !menu->set_text) return 0;
  if (!menu->set_text(menu->user, entry->key, text, menu)) return 0;
  set_flash(menu, "Saved");
  if (menu->changed) menu->changed(menu->user);
  return 1;
}

int settings_menu_is_editing_text(const SettingsMenu* menu) {
  return menu && menu->is_open && menu->editing_text ? 1 : 0;
}

void settings_menu_set_look(SettingsMenu* menu, float dim, float opacity) {
  if (!menu) return;
  auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };  // NaN gives 0
  menu->dim = clamp01(dim);
  menu->opacity = clamp01(opacity);
}

void settings_menu_set_status(SettingsMenu* menu, const char* text) {
  if (!menu) return;
  std::snprintf(menu->status, sizeof menu->status, "%s", text ? text : "");
  menu->status_frames = menu->status[0] ? kSettingsMenuStatusFrames : 0;
}

void settings_menu_adjust(SettingsMenu* menu, int direction, int accept, int repeat) {
  const SettingsMenuEntry* e = settings_menu_current_entry(menu);
  if (!e || !settings_menu_entry_enabled(menu, e)) return;
  if (e->kind == kMenuEntryAction) {
    if (!accept || repeat || !menu->activate) return;
    if (menu->activate(menu->user, e->key)) set_flash(menu, "Done");
    return;
  }
  if (e->kind == kMenuEntryText) {
    if (!accept || repeat) return;
    settings_menu_format_value(menu, e, menu->edit_buffer, sizeof menu->edit_buffer);
    menu->editing_text = 1;
    return;
  }
  if (!menu->set || !menu->get) return;
  int32_t value = 0;
  if (!menu->get(menu->user, e->key, &value)) return;
  int32_t next = value;
  if (!stepped_value(*e, value, direction, repeat, &next) || next == value) return;
  if (!menu->set(menu->user, e->key, next)) return;
  set_flash(menu, "Saved");
  if (menu->changed) menu->changed(menu->user);
}

// ---- navigation ---------------------------------------------------------------------------------

int settings_menu_input(SettingsMenu* menu, int code, int pressed, int repeat) {
  if (!menu) return 0;
  if (!menu->is_open) {
    if (code != kSettingsMenuInputOpenClose || !pressed || repeat) return 0;
    menu->cursor = 0;
    menu->is_open = 1;
    menu->in_category = 0;
    if (menu->open_changed) menu->open_changed(menu->user, 1);
    return 1;
  }
  if (!pressed) return 1;
  switch (code) {
    case kSettingsMenuInputOpenClose:
      if (!repeat) settings_menu_close(menu);
      break;
    case kSettingsMenuInputBack:
      if (repeat) break;
      if (menu->in_category)
        settings_menu_leave_category(menu);
      else
        settings_menu_close(menu);
      break;
    case kSettingsMenuInputUp:
    case kSettingsMenuInputDown: {
      const bool up = code == kSettingsMenuInputUp;
      if (menu->in_category)
        menu->cursor = move(menu->cursor, settings_menu_category_count(menu, menu->current_category), up);
      else
        menu->current_category = move(menu->current_category, menu->category_count, up);
      break;
    }
    case kSettingsMenuInputLeft:
    case kSettingsMenuInputRight:
      if (menu->in_category) settings_menu_adjust(menu, code == kSettingsMenuInputLeft ? -1 : 1, 0, repeat);
      break;
    case kSettingsMenuInputAccept:
      if (menu->in_category)
        settings_menu_adjust(menu, 1, 1, repeat);
      else if (!repeat && menu->current_category < menu->category_count)
        settings_menu_enter_category(menu, menu->current_category);
      break;
    default:
      break;
  }
  return 1;
}
