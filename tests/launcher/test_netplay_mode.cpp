// The netplay choice page, the sign-in page, the "Player Name" dialog and the
// choice card, drawn headless against a FakeNetplay table with the netplay
// clock stepped by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/netplay/netplay_mode.h"
#include "tests/launcher/netplay_dialog_fixture.h"
#include "tests/support/launcher_models.h"

namespace {

using tvx_test::g_netplay_test_clock;

// Draws the netplay choice page, the sign-in page and the player name dialog, then checks what
// appears, what a click does to the model and which host slots get called. A test sets the fake's
// answers, builds the model, picks what to draw with one of the helpers and runs frames. The
// helpers store lambdas that read m_ on each run, so a test may build again and keep its page.
// name_dialog() also writes to the model and so needs a model to exist already. The netplay timers
// are reset per test because the waits are counted from a test's own first frame.
class NetplayMode : public tvx_test::NetplayDialogTest {
 protected:
  void SetUp() override {
    NetplayDialogTest::SetUp();
    netplay_mode_reset_timers();
  }
  void mode_page() {
    body_ = [this] { page_netplay_mode(m_.get(), theme_); };
  }
  void sign_in_page() {
    body_ = [this] { page_sign_in(m_.get(), theme_); };
  }
  void name_dialog() {
    dialogs_ = [this] { modal_player_name(m_.get(), theme_); };
    m_->netplay.player_name_open = 1;
  }
};

TEST(NetplayModeCards, WidthFollowsTheAvailableWidth) {
  struct Case {
    float available, width;
  };
  // The rows fit a fixed 420 above 900 and, from 900 down, half of what is left after 30: (900 -
  // 30) / 2 = 435 and (630 - 30) / 2 = 300. The pair 901 and 900 pins the boundary, where one unit
  // less room makes the card wider, not narrower.
  for (const Case c : {Case{901, 420}, Case{900, 435}, Case{1400, 420}, Case{630, 300}}) {
    EXPECT_FLOAT_EQ(netplay_mode_card_width(c.available), c.width) << c.available;
  }
}

TEST_F(NetplayMode, ChoiceCardsAreDrawnSideBySide) {
  build();
  mode_page();
  frame();
  const NetplayUiItem* lan = trace_.find("LAN / Direct IP");
  const NetplayUiItem* online = trace_.find("Online Netplay");
  ASSERT_TRUE(lan && online);
  EXPECT_FLOAT_EQ(lan->rect.GetWidth(), 420.0f);  // the root window leaves more than 900
  EXPECT_FLOAT_EQ(lan->rect.GetHeight(), 150.0f);
  EXPECT_FLOAT_EQ(online->rect.Min.x, lan->rect.Max.x + 24.0f);
  EXPECT_FLOAT_EQ(online->rect.Min.y, lan->rect.Min.y);
  // Drawing the page also polls the host. The check is a lower bound, so extra frames do not break
  // it.
  EXPECT_GE(fake_.calls(NetSlot::poll), 1);
}

TEST_F(NetplayMode, LanCardStartsTheLanBrowser) {
  build(2, 2);
  // A stale server flag and status line are planted first, so the 0 and the empty string below
  // prove that the click clears them.
  m_->netplay.server_active = 1;
  std::snprintf(m_->netplay.status, sizeof m_->netplay.status, "old");
  mode_page();
  frame();
  ASSERT_TRUE(click("LAN / Direct IP"));
  EXPECT_EQ(m_->view, 3);
  EXPECT_EQ(m_->netplay.browse_mode, 1);
  EXPECT_EQ(m_->netplay.server_active, 0);
  EXPECT_STREQ(m_->netplay.status, "");
}

TEST_F(NetplayMode, WithoutSignInTheOnlineCardStartsAGuestBrowser) {
  // With this slot null there is no sign-in to offer, so the card must not lead to the sign-in
  // page (view 9). It opens the browser in mode 2, the same mode a signed-in player ends in.
  fake_.set_present(NetSlot::sign_in_available, false);
  build();
  mode_page();
  frame();
  EXPECT_FALSE(disabled("Online Netplay"));
  ASSERT_TRUE(click("Online Netplay"));
  EXPECT_EQ(m_->view, 3);
  EXPECT_EQ(m_->netplay.browse_mode, 2);
  EXPECT_STREQ(m_->netplay.status, "Connecting to lobby server\u2026");
}

TEST_F(NetplayMode, SavedSignInIsCheckedForFiveSecondsThenTheCardOpens) {
  fake_.answer(NetSlot::sign_in_available, 1);
  fake_.answer(NetSlot::account_state, 1);
  build();
  mode_page();
  frame();  // the wait starts at 100
  EXPECT_TRUE(disabled("Online Netplay"));
  EXPECT_TRUE(trace_.has("Checking your saved sign-in\u2026"));
  // 4.9 seconds into the wait the card is still held back; at 105.1, 5.1 seconds in, it opens
  // although the account state has not changed. A host that never finishes its check therefore
  // cannot lock the player out.
  g_netplay_test_clock = 104.9;
  frame();
  EXPECT_TRUE(disabled("Online Netplay"));
  // click() is true on the disabled card too: it tells that the item was found, not that the page
  // reacted. The unchanged view is the real check.
  ASSERT_TRUE(click("Online Netplay"));
  EXPECT_EQ(m_->view, 0) << "a disabled card takes no click";
  g_netplay_test_clock = 105.1;
  frame();
  EXPECT_FALSE(disabled("Online Netplay"));
  EXPECT_TRUE(trace_.has("Still checking your saved sign-in \u2014 you can continue as a guest."));
  ASSERT_TRUE(click("Online Netplay"));
  EXPECT_EQ(m_->view, 9) << "still not signed in: the sign-in page";

  // Signed in by now: the card goes straight to the online browser.
  launcher_set_view(m_.get(), 8);
  // State 2 is signed in. It outranks the timed wait: the card names the account, and its click
  // skips the sign-in page that the same click opened above.
  fake_.answer(NetSlot::account_state, 2);
  fake_.text(NetSlot::account_name, "Robin");
  frame();
  EXPECT_TRUE(trace_.has("Signed in as"));
  EXPECT_TRUE(trace_.has("Robin"));
  ASSERT_TRUE(click("Online Netplay"));
  EXPECT_EQ(m_->view, 3);
  EXPECT_EQ(m_->netplay.browse_mode, 2);
}

TEST_F(NetplayMode, FailedSignInShowsTheHostsMessage) {
  fake_.answer(NetSlot::sign_in_available, 1);
  fake_.answer(NetSlot::account_state, 3);
  fake_.text(NetSlot::sign_in_message, "token expired");
  build();
  mode_page();
  frame();
  EXPECT_TRUE(trace_.has("Not signed in \u2014 token expired"));
  // The host may have no text for a failure; the page must then fall back on the plain line.
  fake_.text(NetSlot::sign_in_message, nullptr);
  frame();
  EXPECT_TRUE(trace_.has("Not signed in"));
}

TEST_F(NetplayMode, RetryIsOfferedOnlyAfterMoreThanTenSecondsAndRestartsTheWait) {
  fake_.answer(NetSlot::account_state, 1);
  build();
  sign_in_page();
  frame();  // wait starts at 100
  EXPECT_TRUE(trace_.has("Waiting for Discord\u2026"));
  EXPECT_FALSE(trace_.has("Retry Discord Sign In"));
  // 100 and 110 are both exact in binary floating point, so the difference is exactly 10 and this
  // frame really tests that the comparison is strict.
  g_netplay_test_clock = 110.0;
  frame();
  EXPECT_FALSE(trace_.has("Retry Discord Sign In")) << "exactly ten seconds is not more than ten";
  g_netplay_test_clock = 110.5;
  frame();
  ASSERT_TRUE(trace_.has("Retry Discord Sign In"));
  // The count is compared with this baseline, so a sign-in started before the click would not
  // disturb the check.
  const int before = fake_.calls(NetSlot::start_sign_in);
  ASSERT_TRUE(click("Retry Discord Sign In"));
  EXPECT_EQ(fake_.calls(NetSlot::start_sign_in), before + 1);
  frame();
  EXPECT_FALSE(trace_.has("Retry Discord Sign In")) << "the wait started again";
  // The click at 110.5 restarted the wait, so 120.0 is only 9.5 seconds in and 120.6 is 10.1.
  // Counted from the old start at 100, the button would already be back at 120.0.
  g_netplay_test_clock = 120.0;
  frame();
  EXPECT_FALSE(trace_.has("Retry Discord Sign In"));
  g_netplay_test_clock = 120.6;
  frame();
  EXPECT_TRUE(trace_.has("Retry Discord Sign In"));
}

TEST_F(NetplayMode, SignInPageStartsTheSignInAndGoesBack) {
  fake_.answer(NetSlot::account_state, 3);
  fake_.text(NetSlot::sign_in_message, "denied by the user");
  build();
  launcher_set_view(m_.get(), 9);
  sign_in_page();
  frame();
  EXPECT_TRUE(trace_.has("denied by the user"));
  ASSERT_TRUE(click("Sign in with Discord"));
  // Exactly one call in total: opening the page after a failed sign-in does not start another one
  // until the button is clicked.
  EXPECT_EQ(fake_.calls(NetSlot::start_sign_in), 1);
  ASSERT_TRUE(click("Back"));
  EXPECT_EQ(m_->view, 8);
}

TEST_F(NetplayMode, AlreadySignedInMovesOnWithoutDrawing) {
  fake_.answer(NetSlot::account_state, 2);
  build();
  launcher_set_view(m_.get(), 9);
  sign_in_page();
  frame();
  // The account state is looked at before anything is drawn, so the frame that redirects leaves
  // the trace empty instead of flashing the sign-in page.
  EXPECT_TRUE(trace_.items.empty());
  EXPECT_EQ(m_->view, 3);
  EXPECT_EQ(m_->netplay.browse_mode, 2);
  EXPECT_EQ(m_->netplay.server_active, 0);
}

TEST_F(NetplayMode, CancelWithNoNameReturnsToTheDashboard) {
  // The name has to be set before build(), which hands it to the model. An empty one makes Cancel
  // leave netplay altogether, since there is no name to go on with.
  stored_name_ = "";
  fake_.answer(NetSlot::account_state, 0);
  build();
  launcher_set_view(m_.get(), 8);
  name_dialog();
  m_->netplay.name_prompted = 1;
  std::snprintf(m_->netplay.name_edit, sizeof m_->netplay.name_edit, "half typed");
  // ImGui needs a frame or more to open and size a popup, so the dialog is given a few before its
  // button is clicked.
  frames(3);
  ASSERT_TRUE(click("Cancel"));
  EXPECT_EQ(m_->view, 0);
  EXPECT_EQ(m_->netplay.player_name_open, 0);
  EXPECT_EQ(m_->netplay.name_prompted, 0);
  EXPECT_STREQ(m_->netplay.name_edit, "");
  EXPECT_FALSE(popup_open("Player Name"));

  // With a stored name Cancel only closes, the field back to that name.
  stored_name_ = "Pat";
  build();
  launcher_set_view(m_.get(), 8);
  name_dialog();
  std::snprintf(m_->netplay.name_edit, sizeof m_->netplay.name_edit, "Other");
  // Called directly with no frame drawn, so this half checks the model alone: the view stays 8 and
  // the edit field is refilled from the stored name.
  netplay_player_name_cancel(m_.get());
  EXPECT_EQ(m_->view, 8);
  EXPECT_STREQ(m_->netplay.name_edit, "Pat");
  EXPECT_EQ(m_->netplay.player_name_open, 0);
}

TEST_F(NetplayMode, GuestRenameFollowsOnlyADefaultLobbyName) {
  struct Case {
    const char* lobby_before;
    const char* lobby_after;
  };
  // "Pat's Lobby" is what the stored name Pat gives by default, so it counts as untouched and
  // follows the rename, as an empty name does. A name the player typed is kept.
  const Case cases[] = {
      {"Pat's Lobby", "Sam's Lobby"},
      {"", "Sam's Lobby"},
      {"Friday Night", "Friday Night"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lobby_before);
    // Each round needs an empty log, because exactly one set_player_name call is expected below,
    // and a fresh model, because the round before renamed the player to Sam.
    fake_.clear_log();
    build();
    std::snprintf(m_->netplay.host_lobby_name, sizeof m_->netplay.host_lobby_name, "%s", c.lobby_before);
    std::snprintf(m_->netplay.name_edit, sizeof m_->netplay.name_edit, "Sam");
    m_->netplay.player_name_open = 1;
    EXPECT_TRUE(netplay_player_name_save(m_.get()));
    EXPECT_STREQ(m_->settings.player_name, "Sam");
    EXPECT_STREQ(m_->netplay.host_lobby_name, c.lobby_after);
    EXPECT_EQ(m_->netplay.player_name_open, 0);
    ASSERT_EQ(fake_.args(NetSlot::set_player_name).size(), 1u);
    EXPECT_EQ(fake_.args(NetSlot::set_player_name)[0], "Sam");
  }
}

TEST_F(NetplayMode, RefusedNamesKeepTheDialogOpen) {
  build();
  m_->netplay.player_name_open = 1;
  std::snprintf(m_->netplay.name_edit, sizeof m_->netplay.name_edit, "Bad");
  fake_.answer(NetSlot::name_refused, 1);
  EXPECT_FALSE(netplay_player_name_save(m_.get()));
  EXPECT_STREQ(m_->netplay.name_error, "That name can't be used. Please pick another one.");
  EXPECT_STREQ(m_->settings.player_name, "Pat");
  EXPECT_EQ(m_->netplay.player_name_open, 1);

  // Signed in: the server's claim decides; the stored name never changes.
  fake_.answer(NetSlot::name_refused, 0);
  fake_.answer(NetSlot::sign_in_available, 1);
  fake_.answer(NetSlot::account_state, 2);
  // Two one-time answers: the first claim returns 5, which counts as refused, and the second
  // returns 0, which is accepted.
  fake_.script(NetSlot::claim_player_name, {5, 0});
  // Emptied by hand so that the message checked next must come from the failed claim and not from
  // the refusal above.
  m_->netplay.name_error[0] = '\0';
  EXPECT_FALSE(netplay_player_name_save(m_.get()));
  EXPECT_STREQ(m_->netplay.name_error, "That name can't be used. Please pick another one.");
  EXPECT_EQ(fake_.calls(NetSlot::set_player_name), 0);
  EXPECT_TRUE(netplay_player_name_save(m_.get()));
  EXPECT_EQ(fake_.args(NetSlot::set_player_name), std::vector<std::string>{"Bad"});
  // A signed-in player's claimed name goes to the host only; the stored guest name stays as it
  // was.
  EXPECT_STREQ(m_->settings.player_name, "Pat");
  EXPECT_EQ(m_->netplay.player_name_open, 0);
}

TEST_F(NetplayMode, EnterSavesOnlyANonEmptyName) {
  fake_.answer(NetSlot::account_state, 0);
  build();
  name_dialog();
  m_->netplay.name_edit[0] = '\0';
  frame();
  frame();
  EXPECT_TRUE(disabled("Save"));
  ASSERT_TRUE(click("##player_name"));  // focus the field
  // Enter must obey the same rule as the disabled Save button: with an empty field it closes
  // nothing, stores nothing and tells the host nothing.
  key(13);
  EXPECT_EQ(m_->netplay.player_name_open, 1);
  EXPECT_EQ(fake_.calls(NetSlot::set_player_name), 0);
  EXPECT_STREQ(m_->settings.player_name, "Pat");

  ASSERT_TRUE(click("##player_name"));  // Enter left the field
  type("Kim");
  EXPECT_STREQ(m_->netplay.name_edit, "Kim");
  key(13);
  EXPECT_EQ(m_->netplay.player_name_open, 0);
  EXPECT_STREQ(m_->settings.player_name, "Kim");
  EXPECT_EQ(fake_.args(NetSlot::set_player_name), std::vector<std::string>{"Kim"});
}

TEST_F(NetplayMode, DialogSignInBlockFollowsTheAccountState) {
  fake_.answer(NetSlot::sign_in_available, 1);
  fake_.answer(NetSlot::account_state, 2);
  fake_.text(NetSlot::account_name, "Robin");
  fake_.text(NetSlot::account_detail, "robin#1");
  build();
  name_dialog();
  frames(2);
  EXPECT_TRUE(trace_.has("Robin"));
  EXPECT_TRUE(trace_.has("@robin#1"));
  EXPECT_TRUE(trace_.has("Display name (other players see this)"));
  ASSERT_TRUE(click("Sign out"));
  EXPECT_EQ(fake_.calls(NetSlot::sign_out), 1);

  fake_.answer(NetSlot::account_state, 0);
  // Any answer other than 0 would do here as a failed start; with no host text to show, the dialog
  // uses its own wording.
  fake_.answer(NetSlot::start_sign_in, 7);
  fake_.text(NetSlot::sign_in_message, nullptr);
  frame();
  EXPECT_TRUE(trace_.has("Player name"));
  ASSERT_TRUE(click("Sign in with Discord"));
  EXPECT_STREQ(m_->netplay.name_error, "Could not start the sign-in.");
  EXPECT_TRUE(trace_.has("Could not start the sign-in."));
}

TEST_F(NetplayMode, WithoutATableNothingIsDrawn) {
  const ProductDescriptor d = tvx_test::launcher_product();  // this product: no netplay table
  // The model is made by hand, since the fixture's build() would attach the fake table. The open
  // flag is then set to show that it alone does not bring up the dialog.
  m_ = std::make_unique<LauncherModel>();
  launcher_model_build(m_.get(), nullptr, &d, nullptr);
  m_->netplay.player_name_open = 1;
  body_ = [this] {
    page_netplay_mode(m_.get(), theme_);
    page_sign_in(m_.get(), theme_);
  };
  dialogs_ = [this] { modal_player_name(m_.get(), theme_); };
  frames(2);
  EXPECT_TRUE(trace_.items.empty());
  EXPECT_FALSE(popup_open("Player Name"));
  EXPECT_EQ(m_->view, 0);
}

}  // namespace
