// The settings menu model: building from the capability mask, categories,
// navigation, adjusting values through the owner's callbacks, status line
// and look values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/settings_menu.h"

namespace {

// An owner that keeps its values in a map and counts the callbacks.
struct Owner {
  std::map<std::string, int32_t> values;
  std::map<std::string, int> disabled;
  std::vector<std::string> activated;
  std::vector<int> open_events;
  int changed = 0;
  int set_calls = 0;
  bool refuse_set = false;
  bool activate_answer = true;
  std::string text = "hello";
  std::string stored_text;
};

int owner_get(void* user, const char* key, int32_t* value) {
  auto* o = static_cast<Owner*>(user);
  auto it = o->values.find(key);
  if (it == o->values.end()) return 0;
  *value = it->second;
  return 1;
}
int owner_set(void* user, const char* key, int32_t value) {
  auto* o = static_cast<Owner*>(user);
  ++o->set_calls;
  if (o->refuse_set) return 0;
  o->values[key] = value;
  return 1;
}
int owner_activate(void* user, const char* key) {
  auto* o = static_cast<Owner*>(user);
  o->activated.push_back(key);
  return o->activate_answer ? 1 : 0;
}
int owner_enabled(void* user, const char* key) { return static_cast<Owner*>(user)->disabled.count(key) ? 0 : 1; }
void owner_changed(void* user) { ++static_cast<Owner*>(user)->changed; }
void owner_open_changed(void* user, int open) { static_cast<Owner*>(user)->open_events.push_back(open); }
int owner_format(void* user, const char* key, char* buffer, size_t size) {
  auto* o = static_cast<Owner*>(user);
  if (std::string(key) == "none") return 0;
  std::snprintf(buffer, size, "%s", o->text.c_str());
  return 1;
}
int owner_set_text(void* user, const char* key, const char* text, SettingsMenu*) {
  auto* o = static_cast<Owner*>(user);
  if (std::string(key) == "locked") return 0;
  o->stored_text = text;
  return 1;
}

SettingsMenuSpec owner_spec(Owner* o) {
  SettingsMenuSpec spec{};
  spec.title = "Game";
  spec.user = o;
  spec.get = owner_get;
  spec.set = owner_set;
  spec.activate = owner_activate;
  spec.enabled = owner_enabled;
  spec.changed = owner_changed;
  spec.open_changed = owner_open_changed;
  spec.format = owner_format;
  spec.set_text = owner_set_text;
  return spec;
}

SettingsMenuEntry entry(const char* key, const char* category, int32_t kind, int32_t min = 0, int32_t max = 0,
                        int32_t step = 0, const char* const* labels = nullptr, uint64_t count = 0,
                        const int32_t* values = nullptr) {
  return SettingsMenuEntry{key, category, key, nullptr, kind, min, max, step, labels, count, values};
}

std::vector<std::string> keys_of(const SettingsMenu* m) {
  std::vector<std::string> out;
  for (size_t i = 0; i < m->entry_count; ++i) out.push_back(m->entries[i].key);
  return out;
}

std::vector<std::string> categories_of(const SettingsMenu* m) {
  return std::vector<std::string>(m->categories, m->categories + m->category_count);
}

// A menu over the given entries, opened inside the category of the first one
// with the cursor on the named entry.
class MenuFixture : public testing::Test {
 protected:
  void make(std::vector<SettingsMenuEntry> entries) {
    entries_ = std::move(entries);
    SettingsMenuSpec spec = owner_spec(&owner_);
    spec.entries = entries_.data();
    spec.entry_count = entries_.size();
    menu_ = settings_menu_create(&spec);
    ASSERT_NE(menu_, nullptr);
  }
  void focus(const char* key) {
    settings_menu_open(menu_);
    for (size_t c = 0; c < menu_->category_count; ++c)
      for (size_t n = 0; n < settings_menu_category_count(menu_, c); ++n)
        if (std::string(settings_menu_entry_at(menu_, c, n)->key) == key) {
          settings_menu_enter_category(menu_, c);
          menu_->cursor = n;
          return;
        }
    FAIL() << "no entry " << key;
  }
  void TearDown() override { settings_menu_destroy(menu_); }

  Owner owner_;
  std::vector<SettingsMenuEntry> entries_;
  SettingsMenu* menu_ = nullptr;
};

// ---- building -----------------------------------------------------------------------------------

TEST(SettingsMenuBuild, NullOrEmptySpecsBuildNothing) {
  EXPECT_EQ(settings_menu_build(nullptr), nullptr);
  SettingsMenuSpec spec{};
  EXPECT_EQ(settings_menu_build(&spec), nullptr);
  // Bits above 16 count but give no entry: still nothing to show.
  spec.capabilities = uint64_t(1) << 40;
  EXPECT_EQ(settings_menu_build(&spec), nullptr);
  // A count without an array is refused rather than read.
  spec.capabilities = 0;
  spec.extra_entry_count = 2;
  EXPECT_EQ(settings_menu_build(&spec), nullptr);
  EXPECT_EQ(settings_menu_create(nullptr), nullptr);
  SettingsMenuEntry one = entry("a", nullptr, kMenuEntryToggle);
  spec = SettingsMenuSpec{};
  spec.entries = &one;
  EXPECT_EQ(settings_menu_create(&spec), nullptr) << "entry_count 0";
  spec.entries = nullptr;
  spec.entry_count = 1;
  EXPECT_EQ(settings_menu_create(&spec), nullptr) << "null entries";
}

TEST(SettingsMenuBuild, CapabilityMaskGivesStandardEntriesInTableOrder) {
  struct Case {
    uint64_t caps;
    std::vector<std::string> keys;
    std::vector<std::string> categories;
  };
  const Case cases[] = {
      {0x1823,
       {"display.fullscreen", "display.window_scale", "graphics.linear_filter", "audio.volume", "system.resume"},
       {"Display", "Graphics", "Audio", "System"}},
      {0x1FFFF,
       {"display.fullscreen", "display.window_scale", "display.view_mode", "display.widescreen_hud",
        "graphics.integer_scale", "graphics.linear_filter", "graphics.texture_filter", "graphics.fmv_filter",
        "graphics.resolution_scale", "graphics.color_correction", "graphics.lcd_ghosting", "audio.enabled",
        "audio.volume", "system.resume", "system.save_state", "system.load_state", "system.reset"},
       {"Display", "Graphics", "Audio", "System"}},
      {0x8000 | (uint64_t(1) << 63), {"system.reset"}, {"System"}},
  };
  for (const Case& c : cases) {
    SettingsMenuSpec spec{};
    spec.capabilities = c.caps;
    SettingsMenu* m = settings_menu_build(&spec);
    ASSERT_NE(m, nullptr) << std::hex << c.caps;
    EXPECT_EQ(keys_of(m), c.keys) << std::hex << c.caps;
    EXPECT_EQ(categories_of(m), c.categories) << std::hex << c.caps;
    settings_menu_destroy(m);
  }
}

TEST(SettingsMenuBuild, StandardEntryFieldsAndScaleLimits) {
  SettingsMenuSpec spec{};
  spec.capabilities = 0x10883;  // fullscreen, window scale, resolution scale, volume, FMV filter
  SettingsMenu* m = settings_menu_build(&spec);
  ASSERT_NE(m, nullptr);
  const SettingsMenuEntry& full = m->entries[0];
  EXPECT_STREQ(full.label, "Fullscreen");
  EXPECT_STREQ(full.help, "Choose windowed or fullscreen output.");
  EXPECT_EQ(full.kind, kMenuEntryChoice);
  ASSERT_EQ(full.choice_count, 3u);
  EXPECT_STREQ(full.choices[1], "Borderless");
  EXPECT_EQ(m->entries[1].maximum, 8) << "default window scale limit";
  EXPECT_STREQ(m->entries[2].key, "graphics.fmv_filter");
  EXPECT_STREQ(m->entries[2].choices[3], "Bicubic");
  EXPECT_EQ(m->entries[3].maximum, 8) << "default resolution scale limit";
  EXPECT_EQ(m->entries[4].step, 5);
  EXPECT_EQ(m->entries[4].maximum, 100);
  settings_menu_destroy(m);

  spec.max_window_scale = 4;
  spec.max_resolution_scale = 3;
  m = settings_menu_build(&spec);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->entries[1].maximum, 4);
  EXPECT_EQ(m->entries[3].maximum, 3);
  EXPECT_FLOAT_EQ(m->dim, 150.0f / 255.0f);
  EXPECT_FLOAT_EQ(m->opacity, 1.0f);
  settings_menu_destroy(m);
}

TEST(SettingsMenuBuild, ViewModeChoicesFollowTheMask) {
  struct Case {
    uint32_t mask;
    std::vector<std::string> labels;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {0, {"Native"}, {0}},
      {1, {"Native"}, {0}},
      {2, {"Native", "16:9 fixed"}, {0, 1}},
      {4, {"Native", "Adaptive"}, {0, 2}},
      {7, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SettingsMenuSpec spec{};
    spec.capabilities = kMenuCapViewMode;
    spec.view_mode_mask = c.mask;
    SettingsMenu* m = settings_menu_build(&spec);
    ASSERT_NE(m, nullptr);
    const SettingsMenuEntry& e = m->entries[0];
    EXPECT_STREQ(e.key, "display.view_mode");
    ASSERT_EQ(e.choice_count, c.labels.size()) << c.mask;
    ASSERT_NE(e.choice_values, nullptr);
    for (size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_EQ(e.choices[i], c.labels[i]) << c.mask;
      EXPECT_EQ(e.choice_values[i], c.values[i]) << c.mask;
    }
    EXPECT_EQ(m->owned_view_labels, e.choices);
    settings_menu_destroy(m);
  }
  SettingsMenuSpec spec{};
  spec.capabilities = kMenuCapViewMode;
  spec.view_mode_mask = 6;
  spec.view_label_native = "Off";
  spec.view_label_adaptive = "Fit";
  SettingsMenu* m = settings_menu_build(&spec);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->entries[0].choices[0], "Off");
  EXPECT_STREQ(m->entries[0].choices[1], "16:9 fixed");
  EXPECT_STREQ(m->entries[0].choices[2], "Fit");
  settings_menu_destroy(m);
}

TEST(SettingsMenuBuild, ExtraEntriesFollowAndCategoriesAreDistinctInFirstOrder) {
  const SettingsMenuEntry extras[] = {
      entry("a", "Display", kMenuEntryToggle), entry("b", "System", kMenuEntryToggle),
      entry("c", "Display", kMenuEntryToggle), entry("d", nullptr, kMenuEntryToggle),
      entry("e", "display", kMenuEntryToggle), entry("f", "", kMenuEntryToggle),
  };
  SettingsMenuSpec spec{};
  spec.capabilities = kMenuCapAudioVolume;
  spec.extra_entries = extras;
  spec.extra_entry_count = 6;
  SettingsMenu* m = settings_menu_build(&spec);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"audio.volume", "a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(categories_of(m), (std::vector<std::string>{"Audio", "Display", "System", "Settings", "display"}));
  EXPECT_EQ(settings_menu_category_count(m, 1), 2u);
  EXPECT_EQ(settings_menu_category_count(m, 3), 2u) << "null and empty categories";
  EXPECT_EQ(settings_menu_category_count(m, 9), 0u);
  EXPECT_STREQ(settings_menu_entry_at(m, 1, 1)->key, "c");
  EXPECT_STREQ(settings_menu_entry_at(m, 3, 1)->key, "f");
  EXPECT_EQ(settings_menu_entry_at(m, 1, 2), nullptr);
  EXPECT_EQ(settings_menu_entry_at(m, 7, 0), nullptr);
  EXPECT_NE(m->entries, extras) << "the builder copies the records";
  settings_menu_destroy(m);
}

// ---- navigation ---------------------------------------------------------------------------------

TEST_F(MenuFixture, ClosedMenuReactsOnlyToAFreshOpenPress) {
  make({entry("a", "One", kMenuEntryToggle), entry("b", "Two", kMenuEntryToggle)});
  for (int code = 1; code <= 7; ++code) EXPECT_EQ(settings_menu_input(menu_, code, 1, 0), 0) << code;
  EXPECT_EQ(settings_menu_input(menu_, 0, 1, 1), 0) << "repeat";
  EXPECT_EQ(settings_menu_input(menu_, 0, 0, 0), 0) << "release";
  EXPECT_FALSE(settings_menu_is_open(menu_));
  EXPECT_TRUE(owner_.open_events.empty());

  menu_->current_category = 1;
  menu_->cursor = 3;
  EXPECT_EQ(settings_menu_input(menu_, 0, 1, 0), 1);
  EXPECT_TRUE(settings_menu_is_open(menu_));
  EXPECT_EQ(menu_->in_category, 0u);
  EXPECT_EQ(menu_->cursor, 0u);
  EXPECT_EQ(menu_->current_category, 1u) << "the highlighted category is kept";
  EXPECT_EQ(owner_.open_events, std::vector<int>{1});

  EXPECT_EQ(settings_menu_input(menu_, 0, 1, 1), 1) << "repeat is consumed but ignored";
  EXPECT_TRUE(settings_menu_is_open(menu_));
  EXPECT_EQ(settings_menu_input(menu_, 0, 1, 0), 1);
  EXPECT_FALSE(settings_menu_is_open(menu_));
  EXPECT_EQ(owner_.open_events, (std::vector<int>{1, 0}));
  EXPECT_EQ(settings_menu_input(nullptr, 0, 1, 0), 0);
}

TEST_F(MenuFixture, UpDownWrapAcceptEntersBackLeaves) {
  make({entry("a1", "A", kMenuEntryToggle), entry("b1", "B", kMenuEntryToggle), entry("a2", "A", kMenuEntryToggle),
        entry("c1", "C", kMenuEntryToggle), entry("a3", "A", kMenuEntryToggle)});
  settings_menu_open(menu_);
  EXPECT_EQ(settings_menu_input(menu_, kSettingsMenuInputUp, 1, 0), 1);
  EXPECT_EQ(menu_->current_category, 2u) << "up from the first category goes to the last";
  EXPECT_EQ(settings_menu_input(menu_, kSettingsMenuInputDown, 1, 1), 1);
  EXPECT_EQ(menu_->current_category, 0u) << "down from the last wraps, repeats allowed";
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 1);
  EXPECT_EQ(menu_->in_category, 0u) << "a repeated accept does not enter";
  settings_menu_input(menu_, kSettingsMenuInputLeft, 1, 0);
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  EXPECT_EQ(owner_.set_calls, 0) << "left/right do nothing on the category list";
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 0);
  ASSERT_EQ(menu_->in_category, 1u);
  EXPECT_STREQ(settings_menu_current_entry(menu_)->key, "a1");
  settings_menu_input(menu_, kSettingsMenuInputDown, 1, 0);
  settings_menu_input(menu_, kSettingsMenuInputDown, 1, 0);
  EXPECT_STREQ(settings_menu_current_entry(menu_)->key, "a3");
  settings_menu_input(menu_, kSettingsMenuInputDown, 1, 0);
  EXPECT_STREQ(settings_menu_current_entry(menu_)->key, "a1") << "down on the last entry wraps to the first";
  settings_menu_input(menu_, kSettingsMenuInputUp, 1, 0);
  EXPECT_STREQ(settings_menu_current_entry(menu_)->key, "a3");

  // Releases and unknown codes are consumed without effect.
  EXPECT_EQ(settings_menu_input(menu_, kSettingsMenuInputDown, 0, 0), 1);
  EXPECT_EQ(settings_menu_input(menu_, 7, 1, 0), 1);
  EXPECT_EQ(settings_menu_input(menu_, -1, 1, 0), 1);
  EXPECT_STREQ(settings_menu_current_entry(menu_)->key, "a3");

  EXPECT_EQ(settings_menu_input(menu_, kSettingsMenuInputBack, 1, 1), 1);
  EXPECT_EQ(menu_->in_category, 1u) << "a repeated back is ignored";
  settings_menu_input(menu_, kSettingsMenuInputBack, 1, 0);
  EXPECT_EQ(menu_->in_category, 0u);
  EXPECT_EQ(menu_->cursor, 0u);
  EXPECT_TRUE(settings_menu_is_open(menu_));
  settings_menu_input(menu_, kSettingsMenuInputBack, 1, 0);
  EXPECT_FALSE(settings_menu_is_open(menu_)) << "back on the category list closes";
  EXPECT_EQ(owner_.open_events, (std::vector<int>{1, 0}));
}

TEST_F(MenuFixture, OpenWhileOpenReturnsToTheListWithoutAnotherReport) {
  make({entry("a", "A", kMenuEntryToggle), entry("b", "B", kMenuEntryToggle)});
  settings_menu_open(menu_);
  settings_menu_enter_category(menu_, 1);
  settings_menu_open(menu_);
  EXPECT_EQ(menu_->in_category, 0u);
  EXPECT_EQ(menu_->current_category, 1u);
  EXPECT_EQ(owner_.open_events, std::vector<int>{1});
  settings_menu_enter_category(menu_, 5);
  EXPECT_EQ(menu_->in_category, 0u) << "a bad index is ignored";
  settings_menu_close(menu_);
  settings_menu_close(menu_);
  EXPECT_EQ(owner_.open_events, (std::vector<int>{1, 0}));
  settings_menu_open(menu_);
  settings_menu_destroy(menu_);
  menu_ = nullptr;
  EXPECT_EQ(owner_.open_events, (std::vector<int>{1, 0, 1, 0})) << "destroying an open menu reports the close";
}

// ---- adjusting ----------------------------------------------------------------------------------

TEST_F(MenuFixture, RangesStepAndClamp) {
  make({entry("vol", "A", kMenuEntryRange, 0, 100, 5), entry("zero", "A", kMenuEntryRange, 0, 10, 0)});
  struct Case {
    const char* key;
    int32_t start;
    int code;
    int repeat;
    int32_t want;
  };
  const Case cases[] = {
      {"vol", 98, kSettingsMenuInputRight, 0, 100}, {"vol", 3, kSettingsMenuInputLeft, 0, 0},
      {"vol", 50, kSettingsMenuInputRight, 1, 55},  {"vol", 50, kSettingsMenuInputAccept, 0, 55},
      {"vol", 120, kSettingsMenuInputLeft, 0, 100}, {"zero", 4, kSettingsMenuInputRight, 0, 5},
      {"zero", 4, kSettingsMenuInputLeft, 1, 3},
  };
  for (const Case& c : cases) {
    owner_.values[c.key] = c.start;
    focus(c.key);
    settings_menu_input(menu_, c.code, 1, c.repeat);
    EXPECT_EQ(owner_.values[c.key], c.want) << c.key << " from " << c.start;
  }
  // At the limit nothing is stored, nothing saved, nothing flashed.
  owner_.values["vol"] = 100;
  owner_.changed = 0;
  owner_.set_calls = 0;
  menu_->status_frames = 0;
  focus("vol");
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  EXPECT_EQ(owner_.set_calls, 0);
  EXPECT_EQ(owner_.changed, 0);
  EXPECT_EQ(menu_->status_frames, 0);
  // A change is stored, reported and flashed.
  settings_menu_input(menu_, kSettingsMenuInputLeft, 1, 0);
  EXPECT_EQ(owner_.values["vol"], 95);
  EXPECT_EQ(owner_.changed, 1);
  EXPECT_STREQ(menu_->status, "Saved");
  EXPECT_EQ(menu_->status_frames, 90);
}

TEST_F(MenuFixture, TogglesFlipOnceAndIgnoreRepeats) {
  make({entry("t", "A", kMenuEntryToggle, 0, 1, 1)});
  owner_.values["t"] = 0;
  focus("t");
  settings_menu_input(menu_, kSettingsMenuInputLeft, 1, 0);
  EXPECT_EQ(owner_.values["t"], 1) << "direction does not matter";
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 1);
  EXPECT_EQ(owner_.values["t"], 1) << "a held key does not flip";
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 0);
  EXPECT_EQ(owner_.values["t"], 0);
  owner_.values["t"] = 7;
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  EXPECT_EQ(owner_.values["t"], 0);
}

TEST_F(MenuFixture, ChoicesWrapByIndexOrByValue) {
  static const char* const kThree[] = {"x", "y", "z"};
  static const int32_t kValues[] = {0, 2, 4};
  make({entry("vals", "A", kMenuEntryChoice, 0, 4, 1, kThree, 3, kValues),
        entry("lab", "A", kMenuEntryChoice, 1, 3, 1, kThree, 3),
        entry("bare", "A", kMenuEntryChoice, 10, 12, 1),
        entry("empty", "A", kMenuEntryChoice, 5, 4, 1)});
  struct Case {
    const char* key;
    int32_t start;
    int code;
    int32_t want;
  };
  const Case cases[] = {
      {"vals", 3, kSettingsMenuInputRight, 2},  // not in the list: counts as the first choice
      {"vals", 3, kSettingsMenuInputLeft, 4},   {"vals", 4, kSettingsMenuInputRight, 0},
      {"vals", 2, kSettingsMenuInputAccept, 4}, {"lab", 3, kSettingsMenuInputRight, 1},
      {"lab", 1, kSettingsMenuInputLeft, 3},    {"lab", 2, kSettingsMenuInputRight, 3},
      {"bare", 12, kSettingsMenuInputRight, 10}, {"bare", 10, kSettingsMenuInputLeft, 12},
      // Far below the range still lands on a choice.
      {"lab", -10, kSettingsMenuInputRight, 3},
      {"empty", 5, kSettingsMenuInputRight, 5},  // no choices: nothing
  };
  for (const Case& c : cases) {
    owner_.values[c.key] = c.start;
    focus(c.key);
    settings_menu_input(menu_, c.code, 1, 0);
    EXPECT_EQ(owner_.values[c.key], c.want) << c.key << " from " << c.start << " code " << c.code;
  }
}

TEST_F(MenuFixture, ActionsRunOnAFreshAcceptOnly) {
  make({entry("go", "A", kMenuEntryAction), entry("nope", "A", kMenuEntryAction)});
  focus("go");
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 1);
  EXPECT_TRUE(owner_.activated.empty()) << "left/right and a repeated accept do not run actions";
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 0);
  EXPECT_EQ(owner_.activated, std::vector<std::string>{"go"});
  EXPECT_STREQ(menu_->status, "Done");
  EXPECT_EQ(menu_->status_frames, 90);
  EXPECT_EQ(owner_.changed, 0);

  menu_->status_frames = 0;
  owner_.activate_answer = false;
  focus("nope");
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 0);
  EXPECT_EQ(owner_.activated.size(), 2u);
  EXPECT_EQ(menu_->status_frames, 0) << "a failed action shows nothing";
}

TEST_F(MenuFixture, RefusalsUnavailableValuesAndGreyedEntriesChangeNothing) {
  make({entry("r", "A", kMenuEntryRange, 0, 10, 1), entry("grey", "A", kMenuEntryRange, 0, 10, 1),
        entry("gone", "A", kMenuEntryRange, 0, 10, 1), entry("act", "A", kMenuEntryAction)});
  owner_.values["r"] = 5;
  owner_.values["grey"] = 5;
  owner_.disabled["grey"] = 1;
  owner_.disabled["act"] = 1;

  owner_.refuse_set = true;
  focus("r");
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  EXPECT_EQ(owner_.set_calls, 1);
  EXPECT_EQ(owner_.values["r"], 5);
  EXPECT_EQ(owner_.changed, 0);
  EXPECT_EQ(menu_->status_frames, 0);
  owner_.refuse_set = false;

  focus("grey");
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  focus("gone");  // get answers 0
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  focus("act");
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 0);
  EXPECT_EQ(owner_.set_calls, 1);
  EXPECT_TRUE(owner_.activated.empty());
  EXPECT_EQ(settings_menu_entry_enabled(menu_, &menu_->entries[1]), 0);
  EXPECT_EQ(settings_menu_entry_enabled(menu_, &menu_->entries[0]), 1);

  // Without a set callback values are read-only.
  menu_->set = nullptr;
  focus("r");
  settings_menu_input(menu_, kSettingsMenuInputRight, 1, 0);
  EXPECT_EQ(owner_.values["r"], 5);
  settings_menu_adjust(nullptr, 1, 1, 0);
}

TEST_F(MenuFixture, TextEntriesEditThroughTheOwner) {
  make({entry("name", "A", kMenuEntryText), entry("none", "A", kMenuEntryText),
        entry("locked", "A", kMenuEntryText)});
  focus("name");
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 1);
  EXPECT_EQ(settings_menu_is_editing_text(menu_), 0);
  settings_menu_input(menu_, kSettingsMenuInputAccept, 1, 0);
  EXPECT_EQ(settings_menu_is_editing_text(menu_), 1);
  EXPECT_STREQ(menu_->edit_buffer, "hello");
  EXPECT_EQ(settings_menu_set_text(menu_, &menu_->entries[0], "world"), 1);
  EXPECT_EQ(owner_.stored_text, "world");
  EXPECT_EQ(owner_.changed, 1);
  EXPECT_STREQ(menu_->status, "Saved");
  EXPECT_EQ(settings_menu_set_text(menu_, &menu_->entries[2], "x"), 0);
  EXPECT_EQ(settings_menu_set_text(menu_, &menu_->entries[0], nullptr), 0);
  EXPECT_EQ(owner_.changed, 1);
  settings_menu_close(menu_);
  EXPECT_EQ(settings_menu_is_editing_text(menu_), 0) << "closing ends editing";

  char buf[4] = "abc";
  owner_.text = "longer than four";
  settings_menu_format_value(menu_, &menu_->entries[0], buf, sizeof buf);
  EXPECT_STREQ(buf, "lon");
  settings_menu_format_value(menu_, &menu_->entries[1], buf, sizeof buf);
  EXPECT_STREQ(buf, "") << "the owner has no text";
  settings_menu_format_value(nullptr, &menu_->entries[0], buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  settings_menu_format_value(menu_, &menu_->entries[0], nullptr, 8);  // tolerated
}

TEST_F(MenuFixture, StatusLineAndLookValues) {
  make({entry("a", "A", kMenuEntryToggle)});
  const std::string sixty(60, 'x');
  settings_menu_set_status(menu_, sixty.c_str());
  EXPECT_EQ(std::string(menu_->status), sixty.substr(0, 47));
  EXPECT_EQ(menu_->status_frames, 180);
  settings_menu_set_status(menu_, "");
  EXPECT_EQ(menu_->status_frames, 0);
  settings_menu_set_status(menu_, "x");
  settings_menu_set_status(menu_, nullptr);
  EXPECT_EQ(menu_->status_frames, 0);
  EXPECT_STREQ(menu_->status, "");

  settings_menu_set_look(menu_, -0.5f, 2.0f);
  EXPECT_EQ(menu_->dim, 0.0f);
  EXPECT_EQ(menu_->opacity, 1.0f);
  settings_menu_set_look(menu_, 0.25f, 0.75f);
  EXPECT_EQ(menu_->dim, 0.25f);
  EXPECT_EQ(menu_->opacity, 0.75f);

  // Null menus are tolerated everywhere.
  settings_menu_set_look(nullptr, 0, 0);
  settings_menu_set_status(nullptr, "x");
  settings_menu_open(nullptr);
  settings_menu_close(nullptr);
  settings_menu_destroy(nullptr);
  settings_menu_leave_category(nullptr);
  EXPECT_EQ(settings_menu_is_open(nullptr), 0);
  EXPECT_EQ(settings_menu_current_entry(nullptr), nullptr);
}

}  // namespace
