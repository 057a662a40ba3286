// The launcher's pages and setting widgets under a headless Dear ImGui: a
// context with a built font atlas and a display size, frames without a
// renderer, and mouse input written into io. Layout is checked on the child
// windows' rectangles, rows on the row record the widgets keep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_accessories.h"
#include "launcher/launcher_cards.h"
#include "launcher/launcher_display.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_save_page.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"
#include "tests/support/launcher_gui.h"
#include "tests/support/launcher_models.h"

namespace {

namespace fs = std::filesystem;

// A constant function pointer, so product() calls the shared helper and returns a fresh descriptor
// that each test can alter.
constexpr auto product = tvx_test::launcher_product;

std::unique_ptr<LauncherModel> build(const ProductDescriptor& d, const LauncherSettings* s = nullptr) {
  return tvx_test::launcher_build(d, s);
}

using Gui = tvx_test::LauncherGui;

// ---- Page table ----

TEST(LauncherPageTable, TwelveRowsEndedByANullRow) {
  const PageDef* t = launcher_page_table();
  const char* ids[12] = {"game",  "controller", "identity", "save",    "tpak",    "video",
                         "audio", "input",      "system",   "solar",   "hotkeys", "controller_config"};
  // Rows of one group stand together: five of group 0, six of group 1 and one of group 2. Within a
  // group the column numbers never go down. A new page has to be added to all three arrays, and
  // the count of 12 raised with it.
  const int groups[12] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
  const int columns[12] = {0, 1, 1, 2, 2, 0, 1, 1, 1, 1, 2, 2};
  for (int i = 0; i < 12; ++i) {
    EXPECT_STREQ(t[i].id, ids[i]);
    EXPECT_EQ(t[i].group, groups[i]) << ids[i];
    EXPECT_EQ(t[i].column, columns[i]) << ids[i];
  }
  EXPECT_EQ(t[12].id, nullptr);
  EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
}

// A page is found only if the caller's null-terminated list names it, the table has it, and its
// own condition holds for the model. A null list finds nothing, even for a page the table holds.
TEST(LauncherPageTable, LookupNeedsTheListTheTableAndThePredicate) {
  const ProductDescriptor d = product();
  auto m = build(d);
  const char* const list[] = {"game", "bogus", "tpak", nullptr};
  EXPECT_EQ(launcher_page_lookup(list, "bogus", m.get()), nullptr);  // listed, not in the table
  EXPECT_EQ(launcher_page_lookup(list, "audio", m.get()), nullptr);  // in the table, not listed
  EXPECT_EQ(launcher_page_lookup(list, "game", m.get()), launcher_find_page("game"));
  EXPECT_EQ(launcher_page_lookup(nullptr, "game", m.get()), nullptr);
  EXPECT_EQ(launcher_page_lookup(list, "tpak", m.get()), nullptr);  // no adapter slots
  ProductDescriptor d2 = d;
  // Only the slot count differs from the first model, so it alone decides whether "tpak" is found.
  d2.adapter_slot_count = 2;
  auto m2 = build(d2);
  EXPECT_EQ(launcher_page_lookup(list, "tpak", m2.get()), launcher_find_page("tpak"));

  EXPECT_EQ(launcher_find_page("controller_config"), &launcher_page_table()[11]);
  EXPECT_EQ(launcher_find_page(nullptr), nullptr);
  EXPECT_EQ(launcher_find_page("nope"), nullptr);
}

// The result is reduced to 0 or 1: echo returns 7 and the caller gets 1. A null call counts as
// failure, while a call record without a function counts as success.
TEST(LauncherPageTable, CallHost) {
  EXPECT_EQ(launcher_call_host(nullptr, 3), 0);
  LauncherHostCall none{};
  EXPECT_EQ(launcher_call_host(&none, 3), 1);
  LauncherHostCall echo{nullptr, nullptr, [](int v) { return v; }};
  EXPECT_EQ(launcher_call_host(&echo, 0), 0);
  EXPECT_EQ(launcher_call_host(&echo, 7), 1);
}

TEST(LauncherPageTable, DisplayOptionsOfThisProductAndOfAPlainDescriptor) {
  const ProductDescriptor d = product();
  auto m = build(d);
  EXPECT_NE(launcher_has_display_options(m.get()), 0);  // rewind
  ProductDescriptor plain = d;
  // Rewind is the only display option this product offers, so clearing it brings the answer to 0.
  // Turning on HD textures alone then brings it back, which shows that one option is enough.
  plain.rewind_options = 0;
  auto p = build(plain);
  EXPECT_EQ(launcher_has_display_options(p.get()), 0);
  plain.hd_textures_option = 1;
  auto h = build(plain);
  EXPECT_NE(launcher_has_display_options(h.get()), 0);
}

// ---- Dashboard ----

TEST_F(Gui, DashboardUsesTwoColumnsFrom820) {
  const ProductDescriptor d = product();
  auto m = build(d);
  // One pixel below the threshold neither column child is made.
  for (int i = 0; i < 2; ++i) frame([&] { page_dashboard(m.get(), theme_, 819.0f); });
  EXPECT_EQ(child("dash_l"), nullptr);
  EXPECT_EQ(child("dash_r"), nullptr);

  for (int i = 0; i < 2; ++i) frame([&] { page_dashboard(m.get(), theme_, 820.0f); });
  ImGuiWindow* l = child("dash_l");
  ImGuiWindow* r = child("dash_r");
  ASSERT_NE(l, nullptr);
  ASSERT_NE(r, nullptr);
  // Case 3: the game column 400 wide and as tall as the body, the controller
  // column after the gap, also full height.
  EXPECT_FLOAT_EQ(l->Size.x, 400.0f);
  EXPECT_FLOAT_EQ(l->Size.y, 880.0f);
  EXPECT_FLOAT_EQ(r->Pos.x, l->Pos.x + 400.0f + theme_.space_m);
  EXPECT_FLOAT_EQ(r->Size.y, 880.0f);
  // The 820 passed in only selects the layout. The right column still runs to x = 1100, so its
  // width is 1100 - 400 - space_m.
  EXPECT_FLOAT_EQ(r->Pos.x + r->Size.x, 1100.0f);
}

TEST_F(Gui, DashboardWithAdapterSlotsFitsItsColumnsAndPutsTheCardsBelow) {
  ProductDescriptor d = product();
  d.platform_title = "QUADRA 64";
  d.adapter_slot_count = 3;
  auto m = build(d);
  // Dear ImGui knows a window's content size only after drawing it, so a height that follows
  // content settles over several frames. The game card sits inside the column, and each level
  // needs its own frame to settle.
  for (int i = 0; i < 3; ++i) frame([&] { page_dashboard(m.get(), theme_, 1100.0f); });
  ImGuiWindow* l = child("dash_l");
  ASSERT_NE(l, nullptr);
  ImGuiWindow* game = child("game");  // the game card inside it
  ASSERT_NE(game, nullptr);
  EXPECT_NEAR(l->Size.y, game->Size.y, 1.0f);  // follows its content
  ImGuiWindow* cards[3] = {child("tpc0"), child("tpc1"), child("tpc2")};
  for (ImGuiWindow* c : cards) ASSERT_NE(c, nullptr);
  // Here the left column no longer fills the body's height, which leaves room for the cartridge
  // cards under it. They start again at the left edge, not under the right column.
  EXPECT_GT(cards[0]->Pos.y, l->Pos.y + l->Size.y);
  EXPECT_FLOAT_EQ(cards[0]->Pos.x, 0.0f);
  // Three cards of equal width, space_s apart, across the width.
  for (ImGuiWindow* c : cards) EXPECT_FLOAT_EQ(c->Size.x, cards[0]->Size.x);
  EXPECT_FLOAT_EQ(cards[1]->Pos.x, cards[0]->Pos.x + cards[0]->Size.x + theme_.space_s);
  EXPECT_NEAR(cards[2]->Pos.x + cards[2]->Size.x, 1100.0f, 1.5f);  // sizes are whole pixels
  // Three slots give the ids tpc0 to tpc2 only.
  EXPECT_EQ(child("tpc3"), nullptr);
}

// ---- Settings view ----

TEST_F(Gui, SettingsSplitsExactlyAtTheThreshold) {
  const ProductDescriptor d = product();
  auto m = build(d);
  const float G = theme_.space_m;
  // An empty frame makes the font current; CalcTextSize below needs it to measure.
  frame([] {});
  // One column has to hold the longest label, a control 150 wide and three gaps; two columns need
  // that twice plus the gap between them. With a label of 200 and G of 10, need is 380 and two_w
  // is 770.
  const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * G;
  const float two_w = 2.0f * need + G;

  for (int i = 0; i < 3; ++i) frame([&] { page_settings(m.get(), theme_); }, ImVec2(two_w, 800));
  EXPECT_TRUE(launcher_settings_two_columns());
  ImGuiWindow* l = child("set_l");
  ImGuiWindow* r = child("set_r");
  ASSERT_TRUE(l && r);
  EXPECT_FLOAT_EQ(l->Size.x, need);
  EXPECT_FLOAT_EQ(r->Pos.y, l->Pos.y);
  EXPECT_FLOAT_EQ(r->Pos.x, l->Pos.x + need + G);
  EXPECT_FLOAT_EQ(r->Size.y, 240.0f);  // a short audio card

  // One pixel less puts the same two children under each other: each starts at the same x, the
  // left one takes the full width, and the right one begins one gap below it.
  for (int i = 0; i < 3; ++i) frame([&] { page_settings(m.get(), theme_); }, ImVec2(two_w - 1.0f, 800));
  EXPECT_FALSE(launcher_settings_two_columns());
  l = child("set_l");
  r = child("set_r");
  ASSERT_TRUE(l && r);
  EXPECT_FLOAT_EQ(l->Size.x, two_w - 1.0f);
  EXPECT_FLOAT_EQ(r->Pos.x, l->Pos.x);
  EXPECT_FLOAT_EQ(r->Pos.y, l->Pos.y + l->Size.y + G);
  EXPECT_LT(r->Size.y, 240.0f);  // follows its content in one column
}

TEST_F(Gui, ThisProductsSettingsHoldDisplayAndAudioWithTheRewindRows) {
  const ProductDescriptor d = product();
  LauncherSettings s{};
  s.window_scale = 2;
  s.volume = 90;
  // With rewind off, its buffer and interval rows (indexes 4 and 5) are still drawn, but disabled.
  s.rewind_enabled = 0;
  s.rewind_buffer = 100;
  s.rewind_interval = 4;
  auto m = build(d, &s);
  WidgetRowLog log{};
  auto draw = [&] {
    // The record is handed over again in every frame, which starts it anew. If rows piled up over
    // the two frames, the count below would be 16 and not 8.
    widget_row_log(&log);
    page_settings(m.get(), theme_);
  };
  for (int i = 0; i < 2; ++i) frame(draw);
  const std::vector<std::string> want = {"Window scale", "Fullscreen", "Linear filtering", "Rewind",
                                         "Rewind buffer", "Rewind interval", "Sample rate", "Volume"};
  ASSERT_EQ(log.count, int(want.size()));
  for (int i = 0; i < log.count; ++i) {
    EXPECT_EQ(log.rows[i].label, want[size_t(i)]);
    EXPECT_EQ(log.rows[i].disabled, i == 4 || i == 5) << want[size_t(i)];
  }
  ImGuiContext& g = *ImGui::GetCurrentContext();
  int further = 0;
  // Dear ImGui keeps windows that are no longer drawn, so Active has to be checked. A child's name
  // ends in "/", its id string, "_" and 8 hex digits. "/set_r_" with 8 digits is 15 characters,
  // while an id such as "set_r_2" would give 17 and be counted as a further column.
  for (ImGuiWindow* w : g.Windows) {
    const char* own = std::strrchr(w->Name, '/');
    // "set_r_" and its 8-digit id is the audio column itself.
    further += w->Active && own && std::strncmp(own, "/set_r_", 7) == 0 && std::strlen(own) != 15;
  }
  EXPECT_EQ(further, 0);
  EXPECT_EQ(child("hotkeys"), nullptr);
  EXPECT_NE(child("disp"), nullptr);
  EXPECT_NE(child("audio"), nullptr);

  // The Rewind box turns rewind on and enables the two rows.
  const WidgetRowEntry rewind = log.rows[3];
  // The row was copied out of the log because the frames drawn by the click write the log again.
  // The box is a square of side frame_h, so half of that in both directions is its centre.
  click(ImVec2(rewind.control_x + rewind.frame_h * 0.5f, rewind.control_y + rewind.frame_h * 0.5f), draw);
  EXPECT_EQ(m->settings.rewind_enabled, 1);
  // The click changed the model; one more frame draws the rows from the new value and records
  // their disabled state.
  frame(draw);
  EXPECT_FALSE(log.rows[4].disabled);
  EXPECT_FALSE(log.rows[5].disabled);

  // Volume "+" steps by 5 and stops at 100.
  const WidgetRowEntry vol = log.rows[7];
  // The control is 150 wide with "-" at its left end and "+" at its right, so 16 pixels in from
  // either end hits a button. From 90 the three clicks give 95, 100 and 100 again.
  const ImVec2 plus(vol.control_x + 150.0f - 16.0f, vol.control_y + 15.0f);
  click(plus, draw);
  EXPECT_EQ(m->settings.volume, 95);
  click(plus, draw);
  EXPECT_EQ(m->settings.volume, 100);
  click(plus, draw);
  EXPECT_EQ(m->settings.volume, 100);
  const ImVec2 minus(vol.control_x + 16.0f, vol.control_y + 15.0f);
  click(minus, draw);
  EXPECT_EQ(m->settings.volume, 95);
}

// After widget_row_label the cursor stands where the control will be drawn, so the test reads the
// control's x from there.
TEST_F(Gui, RowLabelLeavesSpaceBeforeItsControl) {
  float label_end = 0, control_x = 0;
  WidgetRowLog log{};
  frame(
      [&] {
        widget_row_log(&log);
        widget_row_label("A label far wider than its row allows", theme_, 150.0f);
        label_end = ImGui::GetItemRectMax().x;
        control_x = ImGui::GetCursorScreenPos().x;
      },
      ImVec2(200, 100));
  // When the label does not fit, the gap of space_m before the control is kept in place of the
  // right alignment.
  EXPECT_FLOAT_EQ(control_x, label_end + theme_.space_m);
  frame(
      [&] {
        widget_row_label("Short", theme_, 150.0f);
        control_x = ImGui::GetCursorScreenPos().x;
      },
      ImVec2(400, 100));
  // A label that fits leaves the control against the right edge: 400 - 150 = 250.
  EXPECT_FLOAT_EQ(control_x, 400.0f - 150.0f);
}

// ---- Widgets ----

TEST_F(Gui, EnumComboWithAnUnknownValueListsEveryEntry) {
  EXPECT_STREQ(widget_enum_label(kFullscreenTable, 3, 1), "Borderless");
  EXPECT_STREQ(widget_enum_label(kFullscreenTable, 3, 7), "");
  // The starting value 7 is in no entry of the table. The combo then shows an empty preview, but
  // must still open and let the user pick a listed value.
  int chosen = 7;
  auto draw = [&] { chosen = widget_enum_combo("Fullscreen", theme_, "##fs", kFullscreenTable, 3, chosen); };
  frame(draw, ImVec2(400, 300));
  ImGuiWindow* host = child("host");
  ASSERT_NE(host, nullptr);
  // Open the combo (its right end), then take its third entry.
  click(ImVec2(390.0f, 12.0f), draw, ImVec2(400, 300));
  // The popup has to be drawn before its size is known, and its position and content size are used
  // below, so it gets further frames to settle.
  frame(draw, ImVec2(400, 300));
  frame(draw, ImVec2(400, 300));
  // Dear ImGui names combo popups by nesting depth; this is the one for a combo that is not inside
  // another popup.
  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Active);
  const float line = ImGui::GetTextLineHeight(), step = line + ImGui::GetStyle().ItemSpacing.y;
  // Three entries make three text lines with two spacings between them. An entry left out would
  // make the list one step shorter.
  EXPECT_NEAR(popup->ContentSize.y, 3.0f * line + 2.0f * ImGui::GetStyle().ItemSpacing.y, 1.0f);
  // Two steps down from the padding is the top of the third entry, and half a line more is its
  // middle. With a line of 13 and a spacing of 4, that is 2 * 17 + 6.5 = 40.5.
  const ImVec2 third(popup->Pos.x + 20.0f, popup->Pos.y + popup->WindowPadding.y + 2.0f * step + line * 0.5f);
  click(third, draw, ImVec2(400, 300));
  EXPECT_EQ(chosen, 2);
}

// The host accepts window scales 1 to 8: the list names each (7 and 8 were
// blank), and a pick of its last entry reaches the model as 8.
TEST_F(Gui, WindowScaleListNamesEveryScaleTheHostAccepts) {
  for (int v = 1; v <= 8; ++v)
    EXPECT_EQ(std::string(widget_enum_label(kWindowScaleTable, kLauncherWindowScaleMax, v)), std::to_string(v) + "x");
  const ProductDescriptor d = product();
  LauncherSettings s{};
  // Starting from 7 checks that a scale near the top of the range is kept by the model build and
  // named in the preview.
  s.window_scale = 7;
  s.volume = 90;
  auto m = build(d, &s);
  EXPECT_STREQ(launcher_window_scale_label(m.get()), "7x");
  WidgetRowLog log{};
  auto draw = [&] {
    widget_row_log(&log);
    page_settings(m.get(), theme_);
  };
  for (int i = 0; i < 2; ++i) frame(draw);
  ASSERT_GT(log.count, 0);
  // A copy of the row, as the click and the frames after it fill the log again. Window scale is
  // the first row of the page.
  const WidgetRowEntry row = log.rows[0];
  ASSERT_EQ(std::string(row.label), "Window scale");
  // Open the combo (its right end), then take its eighth entry.
  click(ImVec2(row.control_x + 140.0f, row.control_y + row.frame_h * 0.5f), draw);
  frame(draw);
  frame(draw);
  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Active);
  const float line = ImGui::GetTextLineHeight(), step = line + ImGui::GetStyle().ItemSpacing.y;
  // Eight lines with seven spacings between them, so no scale is dropped from the list.
  EXPECT_NEAR(popup->ContentSize.y, 8.0f * line + 7.0f * ImGui::GetStyle().ItemSpacing.y, 1.0f);
  const ImVec2 eighth(popup->Pos.x + 20.0f, popup->Pos.y + popup->WindowPadding.y + 7.0f * step + line * 0.5f);
  click(eighth, draw);
  EXPECT_EQ(m->settings.window_scale, 8);
  // The model already holds 8, so this shows that 9 is not stored, but not whether it is refused
  // or brought down to the limit.
  launcher_set_window_scale(m.get(), 9);
  EXPECT_EQ(m->settings.window_scale, 8);
}

TEST_F(Gui, EllipsisFittingDropsWholeCodePoints) {
  // Text can only be measured once a frame has made the font current.
  frame([] {});
  char out[64];
  auto w = [](const char* s) { return ImGui::CalcTextSize(s).x; };
  text_fit_ellipsis("abcdef", w("abcdef"), out, sizeof out);
  EXPECT_STREQ(out, "abcdef");
  // Text is cut at its start and the tail is kept after the ellipsis. The literal is split because
  // "d", "e" and "f" are hex digits and would otherwise be read as part of the \xA6 escape.
  text_fit_ellipsis("abcdef", w("\xE2\x80\xA6" "def"), out, sizeof out);
  EXPECT_STREQ(out, "\xE2\x80\xA6" "def");
  // Even a width too small for the ellipsis gives the ellipsis, not an empty string.
  text_fit_ellipsis("abcdef", w("\xE2\x80\xA6") - 1.0f, out, sizeof out);
  EXPECT_STREQ(out, "\xE2\x80\xA6");
  // Two-byte letters: the tail keeps whole letters at every width.
  const char* text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // five é
  // Every width here is below that of the full text, so each result is cut and starts with the
  // three-byte ellipsis. The rest must be an even number of bytes with 0xC3, the first byte of é,
  // at each even offset; half a letter would break one of the two.
  for (float width = 0; width < w(text); width += 1.0f) {
    text_fit_ellipsis(text, width, out, sizeof out);
    const size_t n = std::strlen(out);
    ASSERT_GE(n, 3u);
    EXPECT_EQ(std::memcmp(out, "\xE2\x80\xA6", 3), 0);
    EXPECT_EQ((n - 3) % 2, 0u) << width;
    for (size_t i = 3; i < n; i += 2) EXPECT_EQ(static_cast<unsigned char>(out[i]), 0xC3) << width;
  }
  text_fit_ellipsis(text, w("\xE2\x80\xA6" "\xC3\xA9\xC3\xA9"), out, sizeof out);
  EXPECT_STREQ(out, "\xE2\x80\xA6" "\xC3\xA9\xC3\xA9");
}

TEST_F(Gui, UnloadedImageReservesItsBox) {
  ImVec2 size, min;
  frame(
      [&] {
        // Texture 0 stands for an image that did not load. The item still takes 60 by 66, so the
        // layout around it does not shift.
        widget_image_fit(0, 0, 0, 60.0f, 66.0f);
        size = ImGui::GetItemRectSize();
        widget_image_centered(nullptr, 60.0f, 66.0f, 200.0f);
        min = ImGui::GetItemRectMin();
      },
      ImVec2(300, 300));
  EXPECT_FLOAT_EQ(size.x, 60.0f);
  EXPECT_FLOAT_EQ(size.y, 66.0f);
  // Centred in 200, a box 60 wide starts at (200 - 60) / 2 = 70.
  EXPECT_FLOAT_EQ(min.x, 70.0f);
}

TEST(LauncherHotkeys, ColumnsFollowTheWidth) {
  EXPECT_EQ(launcher_hotkey_columns(900.0f), 3);
  EXPECT_EQ(launcher_hotkey_columns(600.0f), 2);
  // The count never falls below one column, however narrow the page is.
  EXPECT_EQ(launcher_hotkey_columns(500.0f), 1);
  EXPECT_EQ(launcher_hotkey_columns(100.0f), 1);
  const ProductDescriptor d = product();
  auto m = build(d);
  EXPECT_EQ(launcher_hotkey_mask(m.get()), 0u);
  // 2047 has its eleven lowest bits set, so without a model all eleven are reported, while this
  // product's model gives none.
  EXPECT_EQ(launcher_hotkey_mask(nullptr), 2047u);
}

TEST_F(Gui, DeferredFieldFollowsItsRecordUntilEdited) {
  ModOptionInfo opt{};
  std::snprintf(opt.label, sizeof opt.label, "Name");
  std::snprintf(opt.value, sizeof opt.value, "alpha");
  char out[128] = "";
  bool committed = false;
  ImGuiID id = 0;
  auto draw = [&] {
    // GetID hashes the name with the current window's id stack, so the id has to be taken inside
    // the frame, where the field itself is drawn.
    id = ImGui::GetID("##text");
    // The widget returns true only when an edit is handed over. A click runs more than one frame,
    // so the result is latched here; a plain assignment could lose it in a later frame.
    if (widget_text_edit_row(&opt, out)) committed = true;
  };
  frame(draw, ImVec2(600, 100));
  // The record changes while the field is idle, so the field has to take up the new value before
  // the edit begins.
  std::snprintf(opt.value, sizeof opt.value, "beta");
  frame(draw, ImVec2(600, 100));
  // Clicking the field starts the edit with what it shows: the new value.
  ImGuiIO& io = ImGui::GetIO();
  click(ImVec2(480.0f, 10.0f), draw, ImVec2(600, 100));
  // Dear ImGui returns this state only for the field that is active, so a non-null result also
  // proves that the click reached the field.
  ImGuiInputTextState* st = ImGui::GetInputTextState(id);
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->TextA.Data, "beta");
  io.AddInputCharacter('X');
  frame(draw, ImVec2(600, 100));
  // A record change while editing does not replace the user's text.
  std::snprintf(opt.value, sizeof opt.value, "gamma");
  frame(draw, ImVec2(600, 100));
  st = ImGui::GetInputTextState(id);
  ASSERT_NE(st, nullptr);
  // The click landed to the right of the short text, which puts the cursor at its end, so X is
  // appended.
  EXPECT_STREQ(st->TextA.Data, "betaX");
  EXPECT_FALSE(committed);
  // Clicking elsewhere ends the edit and hands the text over.
  click(ImVec2(20.0f, 80.0f), draw, ImVec2(600, 100));
  EXPECT_TRUE(committed);
  // The output holds the user's text and not "gamma", though the record changed during the edit.
  EXPECT_STREQ(out, "betaX");
}

TEST_F(Gui, FitChildSettlesOnItsContentHeight) {
  float h = 0;
  auto draw = [&] {
    tvx_imgui::BeginChildFitY("fit", 200.0f, true);
    ImGui::Dummy(ImVec2(10, 123));
    tvx_imgui::EndChildFitY();
  };
  // The first frame measures the content and the second applies it. The result is the 123 of the
  // dummy item plus the window padding above and below.
  for (int i = 0; i < 2; ++i) frame(draw, ImVec2(300, 600));
  h = child("fit")->Size.y;
  EXPECT_FLOAT_EQ(h, 123.0f + 2.0f * ImGui::GetStyle().WindowPadding.y);
}

TEST_F(Gui, DelayedTooltipWaitsForTheNormalDelay) {
  bool shown = false;
  auto draw = [&] {
    ImGui::Button("b", ImVec2(100, 30));
    shown = tvx_imgui::ItemHoveredFor(tvx_imgui::kHoverDelayNormal);
  };
  // The button covers 100 by 30 from the window's corner, so this point is inside it, and the
  // point used at the end is outside.
  ImGui::GetIO().MousePos = ImVec2(50, 15);
  frame(draw, ImVec2(300, 300));
  EXPECT_FALSE(shown);
  for (int i = 0; i < 20; ++i) frame(draw, ImVec2(300, 300));  // 1/3 s
  EXPECT_FALSE(shown);
  // The frames run at 60 per second. After 21 hovered frames, about 0.35 s, the delay has not
  // passed; after 27, about 0.45 s, it has. A changed delay constant has to stay between the two
  // or the counts must follow it.
  for (int i = 0; i < 6; ++i) frame(draw, ImVec2(300, 300));
  EXPECT_TRUE(shown);
  // Moving off the item ends the hover at once; no delay applies on the way out.
  ImGui::GetIO().MousePos = ImVec2(250, 250);
  frame(draw, ImVec2(300, 300));
  EXPECT_FALSE(shown);
}

// ---- Shader presets ----

class ShaderFolder : public Gui {
 protected:
  // The preset scan uses the relative folder assets/shaders, so each test works in a scratch
  // directory made current. The current directory belongs to the whole process, so these tests
  // must not share it with others running in parallel threads.
  void SetUp() override {
    Gui::SetUp();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tvx_shaders_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // The old directory is made current first, so that the scratch folder is not the working
  // directory when it is removed.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    Gui::TearDown();
  }
  // Paths are relative and so land in the scratch folder. The parent folders are made first
  // because ofstream does not create them.
  static void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "// preset\n";
  }
  std::string dir_;
  // The working directory from before the test, restored in TearDown.
  fs::path old_;
};

TEST_F(ShaderFolder, ScanNamesSkipsHiddenAndSorts) {
  shader_preset_scan();
  EXPECT_EQ(shader_preset_count(), 0);  // no folder yet
  // The display name comes from the path below assets/shaders without its extension: "/", "_" and
  // "-" turn into spaces and each word gets a capital, so the folder "crt" adds the first "Crt".
  touch("assets/shaders/crt/crt_royale-fast.glslp");
  // A leading "_" or "." on a folder hides everything in it, even files with a valid extension.
  touch("assets/shaders/_private/secret.glsl");
  touch("assets/shaders/.cache/x.glsl");
  // The extension is matched without regard to case, and capitals already in the name are kept.
  touch("assets/shaders/PRESET.GLSL");
  touch("assets/shaders/notes.txt");
  // The link's target is relative to the link's own folder, so it points at the PRESET.GLSL made
  // above. Linked files are listed like plain ones.
  fs::create_symlink("PRESET.GLSL", "assets/shaders/linked.glsl");
  shader_preset_scan();
  ASSERT_EQ(shader_preset_count(), 3);
  EXPECT_EQ(shader_preset_at(0)->name, "Crt Crt Royale Fast");
  EXPECT_EQ(shader_preset_at(0)->path, "assets/shaders/crt/crt_royale-fast.glslp");
  EXPECT_EQ(shader_preset_at(1)->name, "Linked");
  EXPECT_EQ(shader_preset_at(2)->name, "PRESET");
  // An index equal to the count gives null and not a read past the list.
  EXPECT_EQ(shader_preset_at(3), nullptr);
}

TEST_F(ShaderFolder, DeletedPresetPreviewsCustomWithADisabledEntry) {
  touch("assets/shaders/crt/crt_royale-fast.glslp");
  ProductDescriptor d = product();
  d.shader_presets = 1;
  auto m = build(d);
  shader_preset_scan();
  EXPECT_STREQ(shader_preset_preview(m.get()), "None");
  launcher_set_shader_preset(m.get(), shader_preset_at(0)->path.c_str());
  EXPECT_STREQ(shader_preset_preview(m.get()), "Crt Crt Royale Fast");
  fs::remove("assets/shaders/crt/crt_royale-fast.glslp");
  // The list changes only when scanned again. The settings still hold the deleted path, which now
  // matches no entry, so the preview becomes "Custom" and not "None".
  shader_preset_scan();
  EXPECT_STREQ(shader_preset_preview(m.get()), "Custom");

  // The open combo lists "None" and the disabled "Custom".
  float combo_x = 0, combo_y = 0;
  auto draw = [&] {
    shader_preset_row_draw(m.get(), theme_);
    combo_x = ImGui::GetItemRectMin().x;  // "Clear"
  };
  frame(draw, ImVec2(700, 200));
  ImGuiWindow* host = child("host");
  ASSERT_NE(host, nullptr);
  combo_y = ImGui::GetFrameHeight() * 0.5f;
  click(ImVec2(80.0f + 70.0f, combo_y), draw, ImVec2(700, 200));
  frame(draw, ImVec2(700, 200));
  frame(draw, ImVec2(700, 200));
  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->Active);
  const float line = ImGui::GetTextLineHeight(), sy = ImGui::GetStyle().ItemSpacing.y;
  // Two entries and one spacing: the deleted preset itself is no longer listed under its name.
  EXPECT_NEAR(popup->ContentSize.y, 2.0f * line + sy, 1.0f);
  // Taking "Custom" changes nothing.
  const ImVec2 custom(popup->Pos.x + 20.0f, popup->Pos.y + popup->WindowPadding.y + line + sy + line * 0.5f);
  // A copy of the text, so that a write into the settings cannot change both sides of the
  // comparison.
  const std::string before = m->settings.shader_preset_path;
  click(custom, draw, ImVec2(700, 200));
  EXPECT_EQ(before, m->settings.shader_preset_path);
  (void)combo_x;
}

TEST(LauncherDisplay, RunAheadOffersFiveValues) {
  // Each value equals its index, so the entry at position i means i frames.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kRunAheadTable[i].value, i);
  EXPECT_STREQ(kRunAheadTable[0].label, "Off");
  EXPECT_STREQ(kRunAheadTable[4].label, "4 frames");
  EXPECT_EQ(sizeof kRunAheadTable / sizeof kRunAheadTable[0], 5u);
}

// ---- Accessory options ----

TEST(LauncherOptions, MultitapOnTheDiscPlatform) {
  ProductDescriptor d = product();
  EXPECT_EQ(launcher_player_count(build(d).get()), 2);
  EXPECT_EQ(launcher_memcard_offer_state(build(d).get()), -1);
  // Without a model the answer is one player, so a caller always has at least one to draw.
  EXPECT_EQ(launcher_player_count(nullptr), 1);
  d.platform_title = "ORBIS DISC";
  d.player_count = 4;
  auto m = build(d);
  EXPECT_TRUE(launcher_multitap_offered(m.get()));
  // The descriptor allows four players, but on this platform only two count until the multitap is
  // on.
  EXPECT_EQ(launcher_player_count(m.get()), 2);
  launcher_toggle_multitap(m.get());
  EXPECT_EQ(launcher_player_count(m.get()), 4);
  // The selected player is zero-based. Switching the multitap off removes players 3 and 4, so the
  // selection has to move back to the last one left, index 1, or it would name a player that is
  // gone.
  m->controller_player = 3;  // player 4
  launcher_toggle_multitap(m.get());
  EXPECT_EQ(launcher_player_count(m.get()), 2);
  EXPECT_EQ(m->controller_player, 1);  // player 2
  // Off the disc platform nothing is offered and the toggle does nothing.
  d.platform_title = "QUADRA 64";
  auto q = build(d);
  EXPECT_FALSE(launcher_multitap_offered(q.get()));
  launcher_toggle_multitap(q.get());
  EXPECT_EQ(q->settings.multitap, 0);
  // On this platform the descriptor's four players count without a multitap.
  EXPECT_EQ(launcher_player_count(q.get()), 4);
}

TEST(LauncherOptions, LightSensorClampsAndTrims) {
  ProductDescriptor d = product();
  auto off = build(d);
  launcher_set_light_full_sun(off.get(), 100);
  EXPECT_EQ(off->settings.light_sensor_period, 0);  // not offered
  d.light_sensor_option = 1;
  auto m = build(d);
  struct {
    int in, out;
  } sun[] = {{100, 300}, {5000, 1200}, {700, 700}}, level[] = {{12, 8}, {-3, 0}, {5, 5}};
  for (auto c : sun) {
    launcher_set_light_full_sun(m.get(), c.in);
    EXPECT_EQ(m->settings.light_sensor_period, c.out) << c.in;
  }
  for (auto c : level) {
    launcher_set_light_level(m.get(), c.in);
    EXPECT_EQ(m->settings.light_sensor_level, c.out) << c.in;
  }
  launcher_set_light_postal_code(m.get(), " \t 80331  ");
  EXPECT_STREQ(m->settings.light_sensor_text_a, "80331");
  launcher_set_light_country(m.get(), "  de ");
  EXPECT_STREQ(m->settings.light_sensor_text_b, "de");
  // Null clears the stored text.
  launcher_set_light_postal_code(m.get(), nullptr);
  EXPECT_STREQ(m->settings.light_sensor_text_a, "");
  launcher_set_light_fixed(m.get(), 5);
  // The argument counts only as on or off: 5 is stored as 1.
  EXPECT_EQ(m->settings.light_sensor_on, 1);
}

// A probe that reports a title, an owner and a colour outside the range that has its own picture.
// Returning 1 reports that the cartridge was read.
int probe_colour7(const char*, const char*, LauncherAdapterInfo* out, LauncherModel*) {
  std::snprintf(out->title, sizeof out->title, "Crystal Cart");
  std::snprintf(out->owner_name, sizeof out->owner_name, "ASH");
  out->colour = 7;
  return 1;
}

int probe_blue(const char*, const char*, LauncherAdapterInfo* out, LauncherModel*) {
  std::snprintf(out->title, sizeof out->title, "Blue Cart");
  out->colour = 2;
  return 1;
}

TEST(LauncherOptions, AdapterSlots) {
  ProductDescriptor d = product();
  d.adapter_slot_count = 3;
  // The descriptor holds the probe as a generic function pointer. The cast hides the signature
  // from the compiler, so the function must match exactly the type through which the launcher
  // calls it.
  d.adapter_probe = reinterpret_cast<DescriptorFn>(probe_colour7);
  auto m = build(d);
  EXPECT_STREQ(tpak_slot_label(m.get(), 0), "Empty");
  launcher_adapter_set_cartridge(m.get(), 0, "/games/carts/crystal.hdg");
  EXPECT_EQ(m->settings.adapter_flags[0], 1);
  EXPECT_EQ(tpak_picture_index(m.get(), 0), 0);  // colour 7: the empty picture
  EXPECT_STREQ(tpak_slot_label(m.get(), 0), "Crystal Cart");
  EXPECT_TRUE(launcher_adapter_slot_on(m.get(), 0));
  // Slot 3 is outside three slots.
  launcher_adapter_set_cartridge(m.get(), 3, "/x.hdg");
  // The settings arrays have room for index 3, so the product's slot count has to be checked apart
  // from the array size.
  EXPECT_STREQ(m->settings.adapter_rom_path[3], "");
  EXPECT_EQ(m->settings.adapter_flags[3], 0);

  ProductDescriptor d2 = d;
  d2.adapter_probe = reinterpret_cast<DescriptorFn>(probe_blue);
  auto b = build(d2);
  launcher_adapter_set_cartridge(b.get(), 1, "/c/blue.hdg");
  // Colour 2 has its own picture, index 2, where colour 7 above fell back to 0.
  EXPECT_EQ(tpak_picture_index(b.get(), 1), 2);
  launcher_adapter_set_save(b.get(), 1, "/c/blue.sav");
  EXPECT_STREQ(b->settings.adapter_save_path[1], "/c/blue.sav");
  // Ejecting clears the save path with the cartridge path, so the next cartridge in the slot does
  // not take over the old save file.
  launcher_adapter_eject(b.get(), 1);
  EXPECT_STREQ(b->settings.adapter_rom_path[1], "");
  EXPECT_STREQ(b->settings.adapter_save_path[1], "");
  EXPECT_EQ(b->settings.adapter_flags[1], 0);
  EXPECT_EQ(tpak_picture_index(b.get(), 1), 0);

  // Without a probe the label is the file name.
  ProductDescriptor d3 = d;
  d3.adapter_probe = nullptr;
  auto n = build(d3);
  // The label splits at backslashes as well as slashes, so a Windows path is also cut to its file
  // name.
  launcher_adapter_set_cartridge(n.get(), 2, "C:\\carts\\gold.hdg");
  EXPECT_STREQ(tpak_slot_label(n.get(), 2), "gold.hdg");
  launcher_adapter_toggle_slot(n.get(), 2);
  // A slot switched off with its cartridge still in holds -1. It differs from the 0 of an ejected
  // slot, so the user's choice can be told from an empty slot.
  EXPECT_EQ(n->settings.adapter_flags[2], -1);
  EXPECT_FALSE(launcher_adapter_slot_on(n.get(), 2));
}

TEST(LauncherOptions, SettersNeedTheirOffers) {
  ProductDescriptor d = product();
  auto m = build(d);
  // The product offers none of these options, so the toggles must leave the settings at 0.
  launcher_toggle_integer_scaling(m.get());
  launcher_toggle_hd_textures(m.get());
  launcher_toggle_audio_patch_music(m.get());
  launcher_toggle_virtual_stylus(m.get());
  EXPECT_EQ(m->settings.integer_scaling, 0);
  EXPECT_EQ(m->settings.hd_textures, 0);
  EXPECT_EQ(m->settings.audio_patch_music, 0);
  EXPECT_FALSE(launcher_virtual_stylus_on(m.get()));
  EXPECT_STREQ(launcher_audio_device_label(m.get()), "(system default)");
  // The audio device needs no offer: an unset name shows the default text, and a chosen name is
  // shown as it is.
  launcher_set_audio_device(m.get(), "USB Speakers");
  EXPECT_STREQ(launcher_audio_device_label(m.get()), "USB Speakers");
  d.integer_scaling_option = d.hd_textures_option = d.virtual_stylus_option = 1;
  auto o = build(d);
  launcher_toggle_integer_scaling(o.get());
  launcher_toggle_hd_textures(o.get());
  EXPECT_EQ(o->settings.integer_scaling, 1);
  EXPECT_EQ(o->settings.hd_textures, 1);
  // -1 is an explicit off, so the toggle has to go to 1 and not merely flip zero and non-zero.
  o->settings.virtual_stylus = -1;
  launcher_toggle_virtual_stylus(o.get());
  EXPECT_EQ(o->settings.virtual_stylus, 1);
  EXPECT_TRUE(launcher_virtual_stylus_on(o.get()));
}

TEST_F(Gui, CartridgeCardOpensTheDialogForItsSlot) {
  ProductDescriptor d = product();
  d.adapter_slot_count = 2;
  auto m = build(d);
  // Both calls are needed: the page only records which slot was clicked, and the dialog's function
  // takes up that request and opens the popup.
  auto draw = [&] {
    page_tpak(m.get(), theme_);
    modal_cartridge_adapter(m.get(), theme_);
  };
  for (int i = 0; i < 2; ++i) frame(draw);
  ImGuiWindow* second = child("tpc1");
  ASSERT_NE(second, nullptr);
  // The picture area of the second card.
  click(ImVec2(second->Pos.x + second->Size.x * 0.5f, second->Pos.y + 60.0f), draw);
  EXPECT_EQ(tpak_dialog_current_slot(), 1);
  // The pending slot is back at -1 because the dialog has already taken the request; left set, it
  // would ask for the dialog again.
  EXPECT_EQ(tpak_dialog_pending_slot(), -1);
  frame(draw);
  frame(draw);
  ImGuiWindow* dialog = ImGui::FindWindowByName(kCartridgeAdapterName);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Active);
  EXPECT_FLOAT_EQ(dialog->Size.x, 440.0f);
}

}  // namespace

namespace {

TEST_F(Gui, DashboardWithASavePageFollowsThePlayerCount) {
  ProductDescriptor d = product();
  d.platform_title = "ORBIS DISC";  // lists a save page; memory cards always show it
  d.player_count = 4;
  auto m = build(d);
  // Four players are possible, but without the multitap only two count, and that selects the first
  // layout below.
  ASSERT_EQ(launcher_player_count(m.get()), 2);
  for (int i = 0; i < 2; ++i) frame([&] { page_dashboard(m.get(), theme_, 1100.0f); });
  ImGuiWindow* l = child("dash_l");
  ImGuiWindow* r = child("dash_r");
  ASSERT_TRUE(l && r);
  EXPECT_FLOAT_EQ(l->Size.x, 400.0f);
  EXPECT_LT(r->Size.y, 100.0f);  // follows its content
  EXPECT_EQ(child("dash_ctrl"), nullptr);

  launcher_toggle_multitap(m.get());  // four players
  for (int i = 0; i < 2; ++i) frame([&] { page_dashboard(m.get(), theme_, 1100.0f); });
  r = child("dash_r");
  ImGuiWindow* c = child("dash_ctrl");
  ASSERT_TRUE(r && c);
  EXPECT_FLOAT_EQ(r->Size.y, 880.0f);
  // With four players the controllers get their own child inside the right column. Its height
  // leaves 300 plus one gap of the 880 below it for the save page.
  EXPECT_FLOAT_EQ(c->Size.y, 880.0f - 300.0f - theme_.space_m);
}

TEST_F(Gui, SolarPostalCodeEditSavesTrimmed) {
  ProductDescriptor d = product();
  d.light_sensor_option = 1;
  auto m = build(d);
  WidgetRowLog log{};
  auto draw = [&] {
    widget_row_log(&log);
    page_solar(m.get(), theme_);
  };
  const ImVec2 size(600, 400);
  for (int i = 0; i < 2; ++i) frame(draw, size);
  // Without a fixed level the page has four rows; after "Fixed" it has two, so row indexes from
  // one mode do not hold in the other.
  ASSERT_EQ(log.count, 4);
  EXPECT_STREQ(log.rows[1].label, "Postal code");
  EXPECT_STREQ(log.rows[3].label, "Full sun");
  ImGuiWindow* card = child("solar");
  ASSERT_NE(card, nullptr);
  // The buttons are placed from the card's inner right edge, so the clicks below count back from
  // here.
  const float right = card->Pos.x + card->Size.x - card->WindowPadding.x;
  // "Edit" at the row's right end opens the field; typing and Enter store
  // the text without its blanks.
  const WidgetRowEntry zip = log.rows[1];
  click(ImVec2(right - 39.0f, zip.control_y + 14.0f), draw, size);
  click(ImVec2(zip.control_x + 30.0f, zip.control_y + 10.0f), draw, size);
  ImGuiIO& io = ImGui::GetIO();
  for (const char* c = "  80331 "; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
  frame(draw, size);
  EXPECT_STREQ(m->settings.light_sensor_text_a, "");  // nothing stored while typing
  // KeyMap tells Dear ImGui which KeysDown entry stands for Enter. The key is held for one frame
  // and then released, which makes a single press.
  io.KeyMap[ImGuiKey_Enter] = 13;
  io.KeysDown[13] = true;
  frame(draw, size);
  io.KeysDown[13] = false;
  frame(draw, size);
  EXPECT_STREQ(m->settings.light_sensor_text_a, "80331");

  // "Fixed" switches to the level slider.
  click(ImVec2(right - 48.0f, log.rows[0].control_y + 14.0f), draw, size);
  EXPECT_EQ(m->settings.light_sensor_on, 1);
  // The log still describes the earlier layout, so a frame is drawn in the new mode before its
  // rows are counted.
  frame(draw, size);
  ASSERT_EQ(log.count, 2);
  EXPECT_STREQ(log.rows[1].label, "Level");
}


// ---- The save page ----

TEST_F(Gui, MemoryCardSlotsSideBySideOrStacked) {
  ProductDescriptor d = product();
  d.platform_title = "ORBIS DISC";
  auto m = build(d);
  struct Case {
    float width;
    bool side_by_side;
  } cases[] = {{500.0f, false}, {700.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    for (int i = 0; i < 3; ++i) frame([&] { page_save(m.get(), theme_); }, ImVec2(c.width, 880.0f));
    ImGuiWindow* a = child("mcc0");
    ImGuiWindow* b = child("mcc1");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(a->Size.x, 300.0f);
    EXPECT_FLOAT_EQ(b->Size.x, 300.0f);
    if (c.side_by_side) {
      EXPECT_FLOAT_EQ(b->Pos.x, a->Pos.x + 300.0f + theme_.space_s);
      EXPECT_FLOAT_EQ(b->Pos.y, a->Pos.y);
    } else {
      EXPECT_FLOAT_EQ(b->Pos.x, a->Pos.x);
      EXPECT_FLOAT_EQ(b->Pos.y, a->Pos.y + a->Size.y + theme_.space_s);
    }
    EXPECT_LT(a->Size.y, 300.0f);  // follows its content
  }
}

TEST_F(Gui, MemoryCardSlotsStretchBelowTheControllersOfFourPlayers) {
  ProductDescriptor d = product();
  d.platform_title = "ORBIS DISC";
  d.player_count = 4;
  auto m = build(d);
  launcher_toggle_multitap(m.get());  // four players need the multitap
  ASSERT_EQ(launcher_player_count(m.get()), 4);
  for (int i = 0; i < 3; ++i) frame([&] { page_dashboard(m.get(), theme_, 1100.0f); });
  ImGuiWindow* r = child("dash_r");
  ImGuiWindow* a = child("mcc0");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(a, nullptr);
  // The cards take the height the controller column leaves, to its bottom.
  EXPECT_GT(a->Size.y, 250.0f);
  // The card's bottom meets the column's bottom, so the stretched height uses up what is left
  // without running over.
  EXPECT_NEAR(a->Pos.y + a->Size.y, r->Pos.y + r->Size.y, 1.0f);
  EXPECT_FALSE(launcher_save_page_stretch());  // only while the page draws
}

TEST_F(Gui, PasswordRowEditSaveAndCancel) {
  // The process id keeps test runs at the same time from sharing a record.
  const std::string dir = fs::temp_directory_path() / ("tvx-password-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string record = dir + "/progress.sav";
  ProductDescriptor d = product();
  // The descriptor stores only the pointer, so the record string has to stay alive and unchanged
  // while it is in use.
  d.password_fields[2] = record.c_str();
  d.password_fields[3] = "Passcode";
  auto m = build(d);
  const float W = 600.0f, S = theme_.space_s;
  const ImVec2 size(W, 200.0f);
  auto draw = [&] { save_import_draw(m.get(), theme_); };
  auto type = [&](const char* text) {
    // The characters are queued, and the active field takes them in the next frame; without a
    // field being edited they would not reach the text.
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame(draw, size);
    frame(draw, size);
  };
  frame(draw, size);
  click(ImVec2(W - 42.0f, 15.0f), draw, size);  // "Edit"
  click(ImVec2(200.0f, 15.0f), draw, size);     // into the field
  type("1234 5678 1234");
  // The buttons are 84 wide and S apart. "Save" is the second from the right, so its middle is 84
  // + S + 42 in from the edge; "Cancel" takes the place that "Edit" had.
  click(ImVec2(W - 84.0f - S - 42.0f, 15.0f), draw, size);  // "Save"
  // The stored text is the normalised form, with the typed spaces turned into dashes.
  EXPECT_STREQ(m->password_text, "1234-5678-1234");
  EXPECT_EQ(fs::file_size(record), 2048u);

  // Edit again, change the text, and cancel: nothing is stored.
  click(ImVec2(W - 42.0f, 15.0f), draw, size);
  click(ImVec2(200.0f, 15.0f), draw, size);
  type("8");
  click(ImVec2(W - 42.0f, 15.0f), draw, size);  // "Cancel"
  EXPECT_STREQ(m->password_text, "1234-5678-1234");
  // A new model built from the same descriptor reads the text back from the record, which proves
  // that the save reached the file and the cancelled edit did not.
  auto again = build(d);
  EXPECT_STREQ(again->password_text, "1234-5678-1234");
  fs::remove_all(dir);
}

}  // namespace
