// The lobby room's dialogs: Lobby Settings for host and guest, the seat-swap
// question and its decline cooldown, and Lobby Mods with the plan rows,
// downloads and the digest check of fetched packages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/hash.h"
#include "host/host_settings_mods.h"
#include "launcher/netplay/netplay_host_api.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/netplay_room_dialogs.h"
#include "launcher/netplay/page_lobby.h"
#include "launcher/launcher_footer.h"
#include "launcher/launcher_settings_ops.h"
#include "tests/launcher/netplay_dialog_fixture.h"
#include "tests/support/launcher_models.h"

namespace {

using tvx_test::g_netplay_test_clock;

// The key takes the form title#sha256=<64 hex digits>, with the digest computed here from the
// bytes passed in. Without a package the key stays empty, as the entry starts zeroed. A test that
// wants a mismatch therefore gives this function the host's bytes and puts different ones in
// fake_.mod_packages.
LobbyModEntry plan_entry(const char* title, const char* version, int installed, const char* status = "",
                         const std::string& package = {}) {
  LobbyModEntry e{};
  std::snprintf(e.title, sizeof e.title, "%s", title);
  std::snprintf(e.version, sizeof e.version, "%s", version);
  std::snprintf(e.status, sizeof e.status, "%s", status);
  e.installed = installed;
  if (!package.empty()) {
    uint8_t d[32];
    sha256_buffer(package.data(), package.size(), d);
    char hex[65];
    sha256_hex(d, hex);
    std::snprintf(e.key, sizeof e.key, "%s#sha256=%s", title, hex);
  }
  return e;
}

// A mods table with one feature whose enable switch can be refused.
struct OneFeature {
  // The callbacks are captureless lambdas stored as plain function pointers, so they reach the
  // counters through api.user. That pointer is this object's own address: a copied or moved
  // OneFeature would still work on the original.
  ModsHostApi api{};
  int enabled = 0;
  int refuse = 0;
  int toggles = 0;
  int option_reads = 0;
  OneFeature() {
    api.user = this;
    api.feature_count = [](void*) { return 1; };
    api.get_feature = [](void* u, int i, ModFeatureInfo* out) {
      if (i != 0 || !out) return 0;
      std::snprintf(out->feature_id, sizeof out->feature_id, "widescreen");
      std::snprintf(out->package_id, sizeof out->package_id, "custom-widescreen");
      std::snprintf(out->title, sizeof out->title, "Widescreen");
      std::snprintf(out->version, sizeof out->version, "1");
      out->enabled = static_cast<OneFeature*>(u)->enabled;
      out->option_count = 1;
      return 1;
    };
    api.get_option = [](void* u, const char*, const char*, int i, ModOptionInfo* out) {
      // Counted before the index check, so a refused read counts too. A count of zero thus proves
      // that the dialog did not ask for options at all.
      ++static_cast<OneFeature*>(u)->option_reads;
      if (i != 0 || !out) return 0;
      std::snprintf(out->id, sizeof out->id, "mode");
      std::snprintf(out->label, sizeof out->label, "Mode");
      out->type = 0;
      return 1;
    };
    api.set_feature_enabled = [](void* u, const char*, const char*, int on) {
      OneFeature& f = *static_cast<OneFeature*>(u);
      // Counted before the refusal, so a test can tell a switch that was tried and turned down
      // from one that never reached the table.
      ++f.toggles;
      if (f.refuse) return 0;
      f.enabled = on;
      return 1;
    };
  }
};

// Each test prepares the fake table's answers, calls room() to build the model and hook up the
// drawing, sets the flag that opens a dialog, then draws frames and reads the trace, the fake's
// call log and the model.
class RoomDialogs : public tvx_test::NetplayDialogTest {
 protected:
  void SetUp() override {
    NetplayDialogTest::SetUp();
    // The decline cooldown is read by netplay_swap_decline_seconds(), which takes no model, so
    // building a new model would not by itself separate one test's cooldown from the next.
    netplay_room_dialogs_reset();
  }
  // Both hooks capture the fixture and read m_ and snap_ when a frame is drawn. A test may
  // therefore change either after this call, but not snap_ before it, since the snapshot is
  // replaced here.
  void room(bool host) {
    build();
    snap_ = LobbySnapshot{};
    snap_.is_host = host ? 1 : 0;
    snap_.seat_count = 2;
    body_ = [this] { netplay_swap_cooldown_note(theme_); };
    dialogs_ = [this] { netplay_room_dialogs(m_.get(), theme_, snap_); };
  }
  // Formats the row from the fake's present state, so a test can check the text apart from what
  // was drawn. The index must be valid for lobby_mods; mod_percent may be shorter, and a missing
  // percentage counts as 0.
  std::string row_line(int index) {
    LobbyModEntry e = fake_.lobby_mods[static_cast<size_t>(index)];
    const int32_t pct = static_cast<size_t>(index) < fake_.mod_percent.size()
                            ? fake_.mod_percent[static_cast<size_t>(index)]
                            : 0;
    char line[320];
    lobby_mod_row_text(e, pct, line, sizeof line);
    return line;
  }
  LobbySnapshot snap_{};
  OneFeature feature_;
};

TEST_F(RoomDialogs, GuestSeesTheHostsSettingsEveryFrameDisabled) {
  fake_.answer(NetSlot::get_input_delay, 40);
  fake_.answer(NetSlot::get_prediction, 1);
  fake_.answer(NetSlot::get_rollback, 1);
  room(false);
  m_->netplay.manual_delay = 1;
  m_->netplay.lobby_settings_open = 1;
  frames(2);
  // The table's 40 is brought down to the upper limit of 20, and on the next line its prediction
  // of 1 is raised to 2. Values from the host are limited before they are shown, not just those
  // typed here.
  EXPECT_EQ(m_->netplay.input_delay, 20);
  EXPECT_EQ(m_->netplay.prediction, 2);
  EXPECT_TRUE(trace_.has(" (set by the host)"));
  EXPECT_TRUE(disabled("##lobby_input_delay"));
  EXPECT_TRUE(disabled("##manual_input_delay"));
  EXPECT_TRUE(disabled("##lobby_input_prediction"));
  fake_.answer(NetSlot::get_input_delay, 5);
  frame();
  EXPECT_EQ(m_->netplay.input_delay, 5) << "a guest reads the host's values every frame";
  // Only the settings are locked; a guest must still be able to leave the dialog.
  EXPECT_FALSE(disabled("Close"));
}

TEST_F(RoomDialogs, HostReadsTheSettingsOncePerLatch) {
  fake_.answer(NetSlot::get_input_delay, 6);
  fake_.answer(NetSlot::get_rollback, 1);
  room(true);
  m_->netplay.manual_delay = 1;
  m_->netplay.lobby_settings_open = 1;
  frames(2);
  EXPECT_EQ(m_->netplay.input_delay, 6);
  EXPECT_FALSE(trace_.has(" (set by the host)"));
  EXPECT_FALSE(disabled("##lobby_input_delay"));
  fake_.answer(NetSlot::get_input_delay, 9);
  frame();
  EXPECT_EQ(m_->netplay.input_delay, 6) << "latched";
  // Three frames were drawn and the table was asked once. Without the latch the host's own edits
  // would be overwritten by the next frame's read.
  EXPECT_EQ(fake_.calls(NetSlot::get_input_delay), 1);
  // Clearing the latch by hand makes the next frame read again, which picks up the 9 that was
  // ignored above.
  m_->netplay.match_settings_latched = 0;
  frame();
  EXPECT_EQ(m_->netplay.input_delay, 9);
}

TEST_F(RoomDialogs, HostsDelayEditIsClampedAndSent) {
  fake_.answer(NetSlot::get_input_delay, 6);
  fake_.answer(NetSlot::get_rollback, 1);
  room(true);
  m_->netplay.manual_delay = 1;
  m_->netplay.lobby_settings_open = 1;
  frames(3);
  ASSERT_TRUE(click("##lobby_input_delay"));
  type("25");
  // 13 is the Enter key, which commits the typed text.
  key(13);
  EXPECT_EQ(m_->netplay.input_delay, 20);
  // back() on an empty list is undefined, so the test stops here if nothing was sent.
  ASSERT_FALSE(fake_.args(NetSlot::set_input_delay).empty());
  EXPECT_EQ(fake_.args(NetSlot::set_input_delay).back(), "20");
  // Looks at each value sent and not just the last, so an out-of-range value passed on while the
  // text was still being typed would fail too.
  for (const std::string& a : fake_.args(NetSlot::set_input_delay)) {
    const int v = std::stoi(a);
    EXPECT_TRUE(v >= 2 && v <= 20) << a;
  }
}

TEST_F(RoomDialogs, RollbackOffLocksPrediction) {
  for (int rollback = 0; rollback < 2; ++rollback) {
    SCOPED_TRACE(rollback);
    fake_.answer(NetSlot::get_rollback, rollback);
    room(true);
    // Manual prediction is on in both passes, so the rollback answer is the only difference and
    // the lock must come from it.
    m_->netplay.manual_prediction = 1;
    m_->netplay.lobby_settings_open = 1;
    frames(2);
    ASSERT_TRUE(trace_.has("##manual_input_prediction"));
    EXPECT_EQ(disabled("##manual_input_prediction"), rollback == 0);
    EXPECT_EQ(disabled("##lobby_input_prediction"), rollback == 0);
    // Closing has to clear the open flag as well; a flag left at 1 would bring the dialog back on
    // a later frame.
    ASSERT_TRUE(click("Close"));
    frame();
    EXPECT_EQ(m_->netplay.lobby_settings_open, 0);
  }
}

TEST_F(RoomDialogs, LanRoomAsksThePublicAddressOnce) {
  room(true);
  m_->netplay.local_lobby = 1;
  std::snprintf(m_->netplay.lobby_endpoint, sizeof m_->netplay.lobby_endpoint, "192.168.1.4:7001");
  m_->netplay.lobby_settings_open = 1;
  frames(3);
  EXPECT_TRUE(trace_.has("##lobby_ip"));
  EXPECT_TRUE(trace_.has("##lobby_public_ip"));
  EXPECT_FALSE(trace_.has("##lobby_server"));
  // Three frames but one request: the lookup must not be repeated by each redraw, even when it
  // gives no address and the field ends as "Unavailable".
  EXPECT_EQ(fake_.calls(NetSlot::get_public_address), 1);
  EXPECT_STREQ(m_->netplay.public_ip, "Unavailable");
}

TEST_F(RoomDialogs, KeepMySeatDeclinesNewRequestsForThirtySeconds) {
  fake_.swap_name = "Kim";
  fake_.swap_seat = 1;
  room(false);
  frames(3);
  EXPECT_TRUE(trace_.has("Kim wants to swap seats with you."));
  EXPECT_TRUE(trace_.has("They are in P2; you would move there."));
  ASSERT_TRUE(click("Keep my seat"));
  // An answer of 0 keeps the seat and 1 accepts the swap; the logged arguments are compared as
  // text.
  EXPECT_EQ(fake_.args(NetSlot::answer_swap), std::vector<std::string>{"0"});

  // The same player asks again 10.5 s later: declined at once, no question.
  fake_.clear_log();
  g_netplay_test_clock = 110.5;
  frames(3);
  EXPECT_FALSE(trace_.has("Kim wants to swap seats with you."));
  EXPECT_TRUE(trace_.has("Declining seat requests for another 20 s."));
  // The fake goes on reporting the request, so each of the three frames declines it once.
  EXPECT_EQ(fake_.calls(NetSlot::answer_swap), 3);
  for (const std::string& a : fake_.args(NetSlot::answer_swap)) EXPECT_EQ(a, "0");
  // The cooldown runs from 100 to 130, so 19.5 s are left at 110.5 and the count shown is 20.
  EXPECT_EQ(netplay_swap_decline_seconds(), 20);

  // After the cooldown the question comes back.
  fake_.clear_log();
  g_netplay_test_clock = 130.1;
  frames(3);
  EXPECT_FALSE(trace_.find_part("Declining seat requests"));
  EXPECT_TRUE(trace_.has("Kim wants to swap seats with you."));
  EXPECT_EQ(fake_.calls(NetSlot::answer_swap), 0);
  ASSERT_TRUE(click("Swap"));
  EXPECT_EQ(fake_.args(NetSlot::answer_swap), std::vector<std::string>{"1"});
}

// Seats count from 0 and labels from 1, so seat 2 reads P3. From a nonzero spectator_base upward
// the label restarts with S: seat 5 with base 4 gives 5 - 4 + 1, or S2. A base of 0 means no
// spectator seats, which is why seat 0 is still P1, and seat -1 drops the second line.
TEST_F(RoomDialogs, SwapQuestionLines) {
  struct Case {
    int seat;
    int spectator_base;
    const char* second;  // null: only the first line
  };
  const Case cases[] = {
      {-1, 0, nullptr},
      {0, 0, "They are in P1; you would move there."},
      {5, 4, "They are watching from S2; you would move there and they would take your seat."},
      {2, 4, "They are in P3; you would move there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seat);
    fake_.swap_name = "";
    fake_.swap_seat = c.seat;
    fake_.answer(NetSlot::get_swap_request, 1);
    room(false);
    // Set after room(), which resets the snapshot.
    snap_.spectator_base = c.spectator_base;
    frames(3);
    EXPECT_TRUE(trace_.has("Another player wants to swap seats with you."));
    // Compares presence with expectation both ways, so the seat -1 case fails if a second line
    // does appear.
    EXPECT_EQ(trace_.find_part("They are") != nullptr, c.second != nullptr);
    if (c.second) {
      EXPECT_TRUE(trace_.has(c.second));
    }
    // Answers the question so that it does not stay open into the next case.
    ASSERT_TRUE(click("Swap"));
    frame();
  }
}

TEST(LobbyModRow, StateText) {
  struct Case {
    LobbyModEntry e;
    int32_t percent;
    const char* line;
  };
  LobbyModEntry built_in = plan_entry("Core", "2.0", 1);
  built_in.built_in = 1;
  // A percentage of -2 means failed and outranks the status text, while at 40 the status is shown
  // and the number itself is not. With -1 the row falls back to the installed state: just the
  // version when installed, otherwise "not installed". The built-in mark is added in brackets.
  const Case cases[] = {
      {plan_entry("Hud", "1.2", 0, "checking"), -2, "1.2  \u2014 download failed"},
      {plan_entry("Hud", "1.2", 0, "checking"), 40, "1.2  \u2014 checking"},
      {plan_entry("Hud", "1.2", 1), -1, "1.2"},
      {plan_entry("Hud", "1.2", 0), -1, "1.2  \u2014 not installed"},
      {built_in, -1, "2.0  [built-in]"},
  };
  for (const Case& c : cases) {
    char line[320];
    lobby_mod_row_text(c.e, c.percent, line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(LobbyModDigest, KeyCarriesTheDigest) {
  const std::string pkg = "package bytes";
  LobbyModEntry e = plan_entry("Hud", "1", 0, "", pkg);
  uint8_t d[32];
  ASSERT_TRUE(netplay_mod_digest(e, d));
  EXPECT_TRUE(netplay_mod_package_verified(e, pkg.data(), pkg.size()));
  // Same length with only the last byte changed, so comparing sizes would not be enough to pass.
  EXPECT_FALSE(netplay_mod_package_verified(e, "package bytez", pkg.size()));
  // A null pointer with a nonzero size must be refused before any byte is read.
  EXPECT_FALSE(netplay_mod_package_verified(e, nullptr, 4));

  LobbyModEntry none = plan_entry("Hud", "1", 0);
  EXPECT_FALSE(netplay_mod_digest(none, d));
  EXPECT_FALSE(netplay_mod_package_verified(none, pkg.data(), pkg.size())) << "no digest: never installed";

  LobbyModEntry bad = e;
  bad.key[std::strlen(bad.key) - 1] = 'g';  // not a hex digit
  EXPECT_FALSE(netplay_mod_digest(bad, d));
  LobbyModEntry cut = e;
  cut.key[std::strlen(cut.key) - 1] = '\0';  // 63 digits
  EXPECT_FALSE(netplay_mod_digest(cut, d));
  LobbyModEntry full{};  // a peer's key filling the whole field, unterminated
  // The letter a is a valid hex digit, so the refusal has to come from the missing digest marker
  // or terminator. The parser must also stop at the end of the field, where no zero byte halts a
  // string function.
  std::memset(full.key, 'a', sizeof full.key);
  EXPECT_FALSE(netplay_mod_digest(full, d));
}

TEST_F(RoomDialogs, DownloadButtonNamesTheMissingCount) {
  fake_.answer(NetSlot::can_download_mods, 1);
  fake_.answer(NetSlot::mod_download_progress, -1);
  mods_api_ = &feature_.api;
  fake_.lobby_mods = {plan_entry("Hud", "1", 1), plan_entry("Sky", "2", 0)};
  room(false);
  m_->netplay.lobby_mods_open = 1;
  frames(3);
  EXPECT_TRUE(trace_.has("Download"));
  EXPECT_FALSE(trace_.has("Download All"));
  EXPECT_TRUE(trace_.has("1 mod(s) unavailable. The match cannot start until they are."));
  fake_.lobby_mods.push_back(plan_entry("Sea", "3", 0));
  frame();
  EXPECT_TRUE(trace_.has("Download All"));
  // has() matches a whole label, so "Download All" does not count as "Download"; find_part() is
  // the one that accepts a fragment.
  EXPECT_FALSE(trace_.has("Download"));
  // The call answers 1 while the progress stays at -1. The player must then be told that nothing
  // started, not left waiting.
  fake_.answer(NetSlot::download_all_mods, 1);
  ASSERT_TRUE(click("Download All"));
  EXPECT_STREQ(m_->mods_status,
               "The download did not start. Leave and re-join to be offered these mods, or install them yourself.");
  EXPECT_TRUE(trace_.has(m_->mods_status));
}

TEST_F(RoomDialogs, TamperedPackageEndsAsDownloadFailedAndTheMatchWaits) {
  fake_.answer(NetSlot::can_download_mods, 1);
  fake_.answer(NetSlot::mod_download_progress, -1);
  mods_api_ = &feature_.api;
  const std::string good = "the host's hud package";
  const std::string sky = "the host's sky package";
  // The keys carry the digests of the host's own bytes, while mod_packages holds what arrives.
  // Entry 0 matches and entry 1 does not, so one run covers both outcomes and shows that a bad
  // package does not hold back a good one.
  fake_.lobby_mods = {plan_entry("Hud", "1", 0, "", good), plan_entry("Sky", "2", 0, "", sky)};
  fake_.mod_packages = {good, sky + " with a payload"};  // the second was changed on the way
  room(false);
  m_->netplay.lobby_mods_open = 1;
  frames(3);
  ASSERT_TRUE(click("Download All"));
  frame();
  EXPECT_EQ(fake_.lobby_mods[0].installed, 1);
  EXPECT_EQ(fake_.lobby_mods[1].installed, 0) << "a package failing its digest is never installed";
  EXPECT_EQ(row_line(1), "2  \u2014 download failed");
  EXPECT_TRUE(trace_.has("2  \u2014 download failed"));
  EXPECT_TRUE(trace_.has("1 mod(s) unavailable. The match cannot start until they are."));

  // The launcher reports itself not ready, and nothing launches.
  netplay_host_start(m_.get());
  // Exactly one ready message, and it says 0: the missing mod turns the start into a "not ready".
  EXPECT_EQ(fake_.args(NetSlot::set_ready), std::vector<std::string>{"0"});
  EXPECT_EQ(m_->exit_code, 0);

  // The row's own arrow fetches it again; the same tampered bytes fail again.
  fake_.clear_log();
  // Both rows draw an arrow with the same label, so the click is made by hand on the second one
  // found, which belongs to entry 1.
  const NetplayUiItem* second = nullptr;
  int gets = 0;
  for (const NetplayUiItem& it : trace_.items)
    if (it.text == "##get" && ++gets == 2) second = &it;
  ASSERT_NE(second, nullptr);
  // The pointer leads into the trace, so the centre is worked out before another frame is drawn.
  const ImVec2 at((second->rect.Min.x + second->rect.Max.x) / 2, (second->rect.Min.y + second->rect.Max.y) / 2);
  mouse_ = at;
  frame();
  down_ = true;
  frame();
  down_ = false;
  frame();
  // The argument is the entry's index counted from 0, so only the failed row is fetched again.
  EXPECT_EQ(fake_.args(NetSlot::download_mod), std::vector<std::string>{"1"});
  EXPECT_EQ(fake_.lobby_mods[1].installed, 0);
  EXPECT_EQ(row_line(1), "2  \u2014 download failed");
}

TEST_F(RoomDialogs, HostPicksTheLobbysFeatures) {
  mods_api_ = &feature_.api;
  room(true);
  m_->netplay.lobby_mods_open = 1;
  frames(3);
  EXPECT_TRUE(trace_.has("Everyone in this lobby runs the mods you pick here."));
  EXPECT_EQ(feature_.option_reads, 0) << "a feature that is off shows no options";
  ASSERT_TRUE(click("Widescreen"));
  EXPECT_EQ(feature_.enabled, 1);
  frame();
  EXPECT_GT(feature_.option_reads, 0) << "an enabled feature's options are drawn";
  EXPECT_EQ(fake_.calls(NetSlot::lobby_mods_changed), 1);
  feature_.refuse = 1;
  frame();
  ASSERT_TRUE(click("Widescreen"));
  // The second click did reach the table, which refused it, so the unchanged announcement count
  // below is not due to a missed click.
  EXPECT_EQ(feature_.toggles, 2);
  EXPECT_EQ(fake_.calls(NetSlot::lobby_mods_changed), 1) << "a refused switch is not announced";
}

TEST_F(RoomDialogs, NoModsTableOpensNothing) {
  room(false);
  m_->netplay.lobby_mods_open = 1;
  frames(2);
  EXPECT_FALSE(popup_open("Lobby Mods"));
  // The request is dropped, not kept pending, so the dialog cannot pop up later by itself.
  EXPECT_EQ(m_->netplay.lobby_mods_open, 0);
}

TEST_F(RoomDialogs, TheRoomPageDrawsItsDialogsAndTheDeclineLine) {
  fake_.answer(NetSlot::in_lobby, 1);
  fake_.answer(NetSlot::get_input_delay, 40);
  LobbyMember me{}, kim{};
  std::snprintf(me.name, sizeof me.name, "Pat");
  me.is_self = 1;
  kim.seat = 1;
  std::snprintf(kim.name, sizeof kim.name, "Kim");
  kim.is_host = 1;
  fake_.members = {kim, me};
  fake_.swap_name = "Kim";
  fake_.swap_seat = 0;
  build();
  launcher_set_view(m_.get(), 7);
  m_->netplay.lobby_settings_open = 1;
  // Replaces the fixture's usual hooks: the page itself must draw the dialogs and the decline
  // line.
  body_ = [this] { page_lobby(m_.get(), theme_); };
  frames(3);
  // The swap question waits while Lobby Settings is open, and neither
  // closes the other.
  EXPECT_TRUE(popup_open("Lobby Settings"));
  EXPECT_FALSE(popup_open("Swap seats?"));
  EXPECT_EQ(m_->netplay.input_delay, 20);
  EXPECT_TRUE(disabled("##lobby_input_delay"));
  ASSERT_TRUE(click("Close"));
  frames(3);
  EXPECT_FALSE(popup_open("Lobby Settings"));
  ASSERT_TRUE(trace_.has("Kim wants to swap seats with you."));
  ASSERT_TRUE(click("Keep my seat"));
  frames(2);
  // The test does not move its clock after the click, so the full 30 s are left and the line reads
  // 31: whole seconds plus one, just as 19.5 s reads 20 in the cooldown test.
  EXPECT_TRUE(trace_.has("Declining seat requests for another 31 s."));
}

// A loaded machine draws slow frames, so a footer tooltip's hover delay can
// fall due on the very frame Lobby Settings first appears. The footer is
// drawn after the dialog, behind it, and Dear ImGui 1.86 aborts when a
// tooltip first appears behind a modal in its first frame (an assertion in
// Begin). The sequence runs in a child, so an abort fails this test only.
TEST_F(RoomDialogs, ATooltipDueAsLobbySettingsOpensIsNotDrawnBehindIt) {
  fake_.answer(NetSlot::in_lobby, 1);
  LobbyMember kim{}, me{};
  std::snprintf(kim.name, sizeof kim.name, "Kim");
  kim.is_host = 1;
  std::snprintf(me.name, sizeof me.name, "Pat");
  me.seat = 1;
  me.is_self = 1;
  fake_.members = {kim, me};
  build();
  launcher_set_view(m_.get(), 7);
  body_ = [this] {  // as the launcher lays out its window: the page in a child, the footer below it
    ImGui::BeginChild("body", ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 92.0f), false);
    page_lobby(m_.get(), theme_);
    ImGui::EndChild();
    netplay_footer(m_.get(), theme_);
  };
  // "##Tooltip_00" is the name Dear ImGui gives its first tooltip window. The lookup is null until
  // one has been created, and the window persists afterwards, so Active is what tells whether it
  // is in use this frame.
  const auto tooltip_shown = [] {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
  };
  // One frame of half a second lets a hover delay run out at once; the usual step is then restored
  // so that later frames do not skip ahead as well.
  const auto slow_frame = [this] {
    ImGui::GetIO().DeltaTime = 0.5f;
    frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  };
  // Each failed step returns its own nonzero code, so the child's exit status names the step that
  // broke. Only 0 passes.
  const auto run = [&]() -> int {
    frames(2);
    const NetplayUiItem* button = trace_.find("Room Info");
    if (!button) return 2;
    // Copied because the pointer refers to this frame's trace, and the rectangle is needed again
    // after the dialog has closed.
    const ImRect r = button->rect;
    mouse_ = ImVec2((r.Min.x + r.Max.x) * 0.5f, (r.Min.y + r.Max.y) * 0.5f);
    frame();
    down_ = true;
    frame();
    down_ = false;
    frame();  // released: the button sets the flag after the page drew its dialogs
    // Checks the setup: the flag must be set with the dialog not yet open, or the slow frame would
    // not be its first.
    if (m_->netplay.lobby_settings_open != 1 || popup_open("Lobby Settings")) return 3;
    slow_frame();  // the dialog appears; the Room Info tooltip is due (0.5 s of hover)
    if (!popup_open("Lobby Settings")) return 4;
    if (tooltip_shown()) return 5;
    frames(2);
    if (tooltip_shown() || !popup_open("Lobby Settings")) return 6;
    // Closed, the footer's tooltips come after their delay again.
    if (!click("Close")) return 7;
    frames(2);
    if (popup_open("Lobby Settings")) return 8;
    // Clicking Close took the pointer away, so it goes back to Room Info and the hover delay
    // starts afresh.
    mouse_ = ImVec2((r.Min.x + r.Max.x) * 0.5f, (r.Min.y + r.Max.y) * 0.5f);
    frame();
    if (tooltip_shown()) return 10;  // not before its delay
    slow_frame();
    return tooltip_shown() ? 0 : 11;
  };
  // std::exit turns the result of run() into the child's exit code. An abort ends the child by a
  // signal, which does not match ExitedWithCode(0).
  EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

TEST_F(RoomDialogs, NothingWithoutATable) {
  const ProductDescriptor d = tvx_test::launcher_product();  // this product: no netplay table
  m_ = std::make_unique<LauncherModel>();
  launcher_model_build(m_.get(), nullptr, &d, nullptr);
  // The flag is set so that the empty trace is due to the absent table and not to a dialog nobody
  // asked for.
  m_->netplay.lobby_settings_open = 1;
  dialogs_ = [this] { netplay_room_dialogs(m_.get(), theme_, snap_); };
  frames(2);
  EXPECT_TRUE(trace_.items.empty());
  EXPECT_FALSE(popup_open("Lobby Settings"));
}

}  // namespace
