// What a debug script cannot do: right-click menus and drag and drop, in a
// Dear ImGui context without a renderer (font atlas built, the mouse fed
// frame by frame), checked through the fake host's log and moderation.ini.
// Also: peer texts holding format directives are drawn as those characters,
// and without a netplay table the pages draw nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/imgui_compat.h"

#include "launcher/launcher_model.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/moderation_menu.h"
#include "launcher/netplay/page_lobby.h"
#include "launcher/netplay/page_netplay.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/read_file.h"

namespace {

LobbyMember seat(int32_t n, const char* name, const char* account, bool self = false, bool host = false) {
  LobbyMember mb{};
  mb.seat = n;
  std::snprintf(mb.name, sizeof mb.name, "%s", name);
  std::snprintf(mb.account_id, sizeof mb.account_id, "%s", account);
  mb.is_self = self;
  mb.is_host = host;
  mb.latency_ms = 20;
  return mb;
}

ChatMessage chat(const char* author, const char* account, const char* id, const char* text) {
  ChatMessage c{};
  std::snprintf(c.author, sizeof c.author, "%s", author);
  std::snprintf(c.author_account_id, sizeof c.author_account_id, "%s", account);
  std::snprintf(c.message_id, sizeof c.message_id, "%s", id);
  std::snprintf(c.text, sizeof c.text, "%s", text);
  c.serial = 1;
  return c;
}

class NetplayGui : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx_np_gui_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    moderation_load(dir_.c_str());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 700);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::GetStyle().CellPadding = ImVec2(4.0f, 0.0f);  // member rows exactly 42 high
    theme_ = launcher_theme_for_key("tralven");
  }
  void TearDown() override {
    ImGui::DestroyContext();
    moderation_reset();
    std::remove((dir_ + "/moderation.ini").c_str());
    rmdir(dir_.c_str());
  }

  void build(int browse_mode = 2) {
    ProductDescriptor d{};
    d.netplay_enabled = 1;
    d.netplay_api = fake_.table();
    d.player_count = 2;
    LauncherSettings s{};
    std::snprintf(s.player_name, sizeof s.player_name, "Pat");
    m_ = std::make_unique<LauncherModel>();
    launcher_model_build(m_.get(), &s, &d, nullptr);
    m_->netplay.browse_mode = browse_mode;
  }

  // One frame of the page (and the moderation dialogs) at the mouse state.
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_;
    io.MouseDown[0] = left_;
    io.MouseDown[1] = right_;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    if (page_) page_();
    ImGui::End();
    modal_moderation_list(m_.get(), theme_);
    modal_report_message(m_.get(), theme_);
    ImGui::Render();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void move(ImVec2 p) {
    mouse_ = p;
    frame();
  }
  void click(ImVec2 p, bool right = false) {
    move(p);
    (right ? right_ : left_) = true;
    frame();
    (right ? right_ : left_) = false;
    frames(2);
  }

  // The member table's geometry from the last frame.
  ImGuiTable* member_table() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
      ImGuiTable* t = g.Tables.TryGetMapData(i);
      if (t && t->ColumnsCount == 6 && t->LastFrameActive == g.FrameCount) return t;
    }
    return nullptr;
  }
  // Centre of (column, row) of a member table with `rows` rows of 42.
  ImVec2 member_cell(int column, int row, int rows, float x_in = -1.0f) {
    ImGuiTable* t = member_table();
    if (!t) return ImVec2(-1, -1);
    const float bottom = t->RowPosY2;
    const float y = bottom - float(rows - row) * 42.0f + 21.0f;
    const ImGuiTableColumn& c = t->Columns[column];
    return ImVec2(x_in >= 0.0f ? c.WorkMinX + x_in : (c.MinX + c.MaxX) * 0.5f, y);
  }
  // The window whose name holds `part` (child windows are "parent/name_id").
  ImGuiWindow* window_named(const char* part) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows)
      if (w->Active && std::strstr(w->Name, part)) return w;
    return nullptr;
  }
  // Scans the open popup from top to bottom for the menu item `label` and
  // clicks it. False when it is not found.
  bool click_menu_item(const char* label) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0 || !g.OpenPopupStack.back().Window) return false;
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    const ImGuiID id = ImHashStr(label, 0, popup->ID);
    const ImVec2 min = popup->Pos;
    const float bottom = popup->Pos.y + popup->Size.y;
    for (float y = min.y + 2.0f; y < bottom; y += 3.0f) {
      move(ImVec2(min.x + 30.0f, y));
      if (g.HoveredId == id) {
        click(ImVec2(min.x + 30.0f, y));
        return true;
      }
    }
    return false;
  }
  std::string moderation_file() {
    const std::vector<uint8_t> b = read_binary_file((dir_ + "/moderation.ini").c_str());
    return std::string(b.begin(), b.end());
  }

  std::string dir_;
  FakeNetplay fake_;
  std::unique_ptr<LauncherModel> m_;
  LauncherTheme theme_{};
  std::function<void()> page_;
  ImVec2 mouse_{-100, -100};
  bool left_ = false, right_ = false;
};

// A room of four seats without spectators: this machine on seat 1.
void room(FakeNetplay& f, bool host) {
  f.answer(NetSlot::in_lobby, 1);
  f.answer(NetSlot::is_host, host ? 1 : 0);
  f.answer(NetSlot::max_players, 4);
  f.answer(NetSlot::spectators_enabled, 0);
  f.members = {seat(0, "Hana", "acc-hana", false, !host), seat(1, "Pat", "acc-pat", true, host),
               seat(2, "Kim", "acc-kim")};
}

TEST_F(NetplayGui, RightClickOnAMemberBlocksAndTheListDialogRemoves) {
  room(fake_, false);
  build();
  page_ = [&] { page_lobby(m_.get(), theme_); };
  frames(2);
  ASSERT_NE(member_table(), nullptr);
  click(member_cell(2, 2, 4, 6.0f), true);  // Kim's name
  ASSERT_TRUE(click_menu_item("Block Player"));
  EXPECT_EQ(moderation_kind("acc-kim"), kModerationBlocked);
  std::string file = moderation_file();
  EXPECT_NE(file.find("\n[blocked]\nacc-kim = Kim\n"), std::string::npos) << file;

  // The menu's last item opens the list; its Remove empties the file again.
  click(member_cell(2, 0, 4, 6.0f), true);  // Hana's name
  ASSERT_TRUE(click_menu_item("Moderation list..."));
  EXPECT_EQ(m_->netplay.player_menu_open, 1);
  frames(2);
  ImGuiWindow* list = window_named("Ignored & Blocked");
  ASSERT_NE(list, nullptr);
  // The Remove buttons sit in the right-hand column; Close is at the left.
  for (float y = list->Pos.y; y < list->Pos.y + list->Size.y && moderation_count() > 0; y += 4.0f) {
    const ImVec2 p(list->Pos.x + list->Size.x - 60.0f, y);
    move(p);
    if (ImGui::GetCurrentContext()->HoveredId != 0) click(p);
  }
  EXPECT_EQ(moderation_count(), 0);
  file = moderation_file();
  EXPECT_EQ(file.find("\n[blocked]\n"), std::string::npos) << file;
  m_->netplay.player_menu_open = 0;
  frames(2);

  // This machine's own row has no menu.
  click(member_cell(2, 1, 4, 6.0f), true);
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
}

TEST_F(NetplayGui, ChatLineMenuReportsTheMessage) {
  room(fake_, false);
  fake_.lobby_chat = {chat("Kim", "acc-kim", "msg-7", "gg")};
  fake_.script(NetSlot::report_message, {1, 0});  // the first send fails, the second is accepted
  build();
  page_ = [&] { page_lobby(m_.get(), theme_); };
  frames(2);
  ImGuiWindow* log = window_named("##chat_log");
  ASSERT_NE(log, nullptr);
  click(ImVec2(log->Pos.x + log->WindowPadding.x + 4.0f, log->Pos.y + log->WindowPadding.y + 6.0f), true);
  ASSERT_TRUE(click_menu_item("Report Message..."));
  EXPECT_EQ(m_->netplay.report.open, 1);
  EXPECT_STREQ(m_->netplay.report.message_ref, "msg-7");
  EXPECT_STREQ(m_->netplay.report.author, "Kim");
  frames(2);
  ImGuiWindow* dlg = window_named("Report Message");
  ASSERT_NE(dlg, nullptr);
  const ImGuiID send = ImHashStr("Send Report", 0, dlg->ID);
  auto press_send = [&] {
    for (float y = dlg->Pos.y + dlg->Size.y - 4.0f; y > dlg->Pos.y; y -= 4.0f)
      for (float x = dlg->Pos.x + 100.0f; x < dlg->Pos.x + dlg->Size.x; x += 25.0f) {
        move(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == send) {
          click(ImVec2(x, y));
          return true;
        }
      }
    return false;
  };
  ASSERT_TRUE(press_send());
  EXPECT_STREQ(m_->netplay.report.error, "Could not send the report. Are you still connected?");
  EXPECT_EQ(m_->netplay.report.open, 1);
  ASSERT_TRUE(press_send());
  EXPECT_EQ(m_->netplay.report.open, 0);
  EXPECT_STREQ(m_->netplay.status, "Report sent to the moderation queue.");
  EXPECT_EQ(fake_.args(NetSlot::report_message),
            (std::vector<std::string>{"msg-7;|harassment|", "msg-7;|harassment|"}));
}

TEST_F(NetplayGui, MenuOnlyOnlineAndSignedOutPlayersGetTheTwoLines) {
  room(fake_, false);
  fake_.members[2].account_id[0] = '\0';  // Kim is signed out
  build(1);  // LAN mode: no menu at all
  page_ = [&] { page_lobby(m_.get(), theme_); };
  frames(2);
  click(member_cell(2, 2, 4, 6.0f), true);
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  m_->netplay.browse_mode = 2;
  click(member_cell(2, 2, 4, 6.0f), true);
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
  EXPECT_FALSE(click_menu_item("Block Player"));
  EXPECT_EQ(moderation_count(), 0);
}

TEST_F(NetplayGui, GuestDragsItsRowOntoSeats) {
  room(fake_, false);
  build();
  page_ = [&] { page_lobby(m_.get(), theme_); };
  frames(2);
  auto drag = [&](int from_row, int to_row) {
    const ImVec2 a = member_cell(0, from_row, 4, 14.0f);
    const ImVec2 b = member_cell(2, to_row, 4, 40.0f);
    move(a);
    left_ = true;
    frame();
    for (int i = 1; i <= 6; ++i) move(ImVec2(a.x + (b.x - a.x) * float(i) / 6.0f, a.y + (b.y - a.y) * float(i) / 6.0f));
    frame();
    left_ = false;
    frames(2);
  };
  drag(1, 3);  // onto the empty fourth seat
  drag(1, 2);  // onto Kim's seat
  drag(1, 1);  // onto its own seat
  drag(2, 3);  // another member's row cannot be dragged by a guest
  EXPECT_EQ(fake_.args(NetSlot::request_seat), std::vector<std::string>{"3"});
  EXPECT_EQ(fake_.args(NetSlot::request_swap), std::vector<std::string>{"2"});
  EXPECT_EQ(fake_.calls(NetSlot::move_member), 0);
}

TEST_F(NetplayGui, HostDragsAMemberAndKicks) {
  room(fake_, true);
  build();
  page_ = [&] { page_lobby(m_.get(), theme_); };
  frames(2);
  const ImVec2 a = member_cell(0, 2, 4, 14.0f);
  const ImVec2 b = member_cell(2, 3, 4, 40.0f);
  move(a);
  left_ = true;
  frame();
  for (int i = 1; i <= 6; ++i) move(ImVec2(a.x + (b.x - a.x) * float(i) / 6.0f, a.y + (b.y - a.y) * float(i) / 6.0f));
  left_ = false;
  frames(2);
  EXPECT_EQ(fake_.args(NetSlot::move_member), std::vector<std::string>{"2->3"});
  click(member_cell(5, 2, 4));  // Kim's kick button
  click(member_cell(5, 1, 4));  // the host's own row: a box, no button
  EXPECT_EQ(fake_.args(NetSlot::kick_member), std::vector<std::string>{"2"});
}

// Texts from peers with format directives are drawn as those characters.
TEST_F(NetplayGui, FormatDirectivesInPeerTextsAreDrawnAsText) {
  LobbyInfo l{};
  std::snprintf(l.id, sizeof l.id, "srv");
  std::snprintf(l.name, sizeof l.name, "%s", "%s%n%x");
  l.max_players = 2;
  fake_.lobbies = {l};
  fake_.answer(NetSlot::is_connected, 1);
  fake_.server_chat = {chat("%n%n", "acc-x", "m1", "%s%n%x")};
  fake_.online = {};
  build();
  page_ = [&] { page_netplay(m_.get(), theme_); };
  frame();
  ImGui::NewFrame();  // capture what the page writes as text
  ImGui::LogToBuffer();
  ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
  page_netplay(m_.get(), theme_);
  const std::string logged = ImGui::GetCurrentContext()->LogBuffer.c_str();  // End() stops the log
  ImGui::End();
  ImGui::Render();
  const size_t first = logged.find("%s%n%x");  // the lobby name, then the chat line
  ASSERT_NE(first, std::string::npos) << logged;
  EXPECT_NE(logged.find("%s%n%x", first + 1), std::string::npos) << logged;
  EXPECT_NE(logged.find("%n%n"), std::string::npos) << logged;
}

// Text the page writes in one frame (the log of Dear ImGui, captured before
// End() stops it).
std::string captured_text(const std::function<void()>& page) {
  ImGui::NewFrame();
  ImGui::LogToBuffer();
  ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
  page();
  const std::string logged = ImGui::GetCurrentContext()->LogBuffer.c_str();
  ImGui::End();
  ImGui::Render();
  return logged;
}

// The memory-card and firmware notes serve the disc platform: a fixture
// profile with memory cards and console firmware reaches them.
TEST_F(NetplayGui, DiscPlatformNotesAndTheMemoryCardControl) {
  room(fake_, false);
  LobbyMember& kim = fake_.members[1];  // this machine sits on the second seat
  kim.memcard_capable = kim.has_memcard = 1;
  fake_.members[0].firmware_known = 1;
  fake_.members[0].open_firmware = 1;  // the host chose the open firmware
  ProductDescriptor d{};
  d.netplay_enabled = 1;
  d.netplay_api = fake_.table();
  d.player_count = 2;
  d.platform_title = "ORBIS DISC";
  LauncherSettings s{};
  std::snprintf(s.player_name, sizeof s.player_name, "Pat");
  m_ = std::make_unique<LauncherModel>();
  launcher_model_build(m_.get(), &s, &d, nullptr);
  m_->netplay.browse_mode = 2;
  ASSERT_NE(launcher_memcard_offer_state(m_.get()), -1);
  const int state = launcher_memcard_offer_state(m_.get());
  page_ = [&] { page_lobby(m_.get(), theme_); };
  frames(2);
  // Every frame reports the local card state, offer unchanged.
  EXPECT_EQ(fake_.args(NetSlot::set_memcard_offer).front(), std::to_string(state) + ",-1");
  std::string text = captured_text(page_);
  EXPECT_NE(text.find("The host has selected the open replacement firmware for this match."), std::string::npos)
      << text;
  EXPECT_EQ(text.find("brings their memory card"), std::string::npos);

  // The card beside this machine's own name on the second seat: a click
  // offers it.
  fake_.clear_log();
  ImGuiTable* t = member_table();
  ASSERT_NE(t, nullptr);
  const float name_w = ImGui::CalcTextSize("Pat").x;
  click(member_cell(2, 1, 4, name_w + 10.0f + 13.0f));
  std::vector<std::string> offers;
  for (const std::string& a : fake_.args(NetSlot::set_memcard_offer))
    if (a != std::to_string(state) + ",-1") offers.push_back(a);
  EXPECT_EQ(offers, std::vector<std::string>{std::to_string(state == 1 ? 1 : 0) + ",1"});

  move(ImVec2(-100.0f, -100.0f));  // no tooltip: its window would end the capture
  // Offered and allowed: the note names the player.
  fake_.members[1].memcard_offered = 1;
  fake_.answer(NetSlot::guest_memcards_allowed, 1);
  text = captured_text(page_);
  EXPECT_NE(text.find("P2 (Pat) brings their memory card"), std::string::npos) << text;
  fake_.answer(NetSlot::guest_memcards_allowed, 0);
  text = captured_text(page_);
  EXPECT_EQ(text.find("brings their memory card"), std::string::npos);
}

// The online list: a blocked player is never listed, an ignored one is
// marked, this machine's own row always shows.
TEST_F(NetplayGui, OnlineListFollowsTheModerationList) {
  auto player = [](const char* name, const char* account, bool self) {
    OnlinePlayer p{};
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.account_id, sizeof p.account_id, "%s", account);
    p.is_self = self;
    return p;
  };
  fake_.online = {player("Pat", "acc-pat", true), player("Bo", "acc-bo", false), player("Ig", "acc-ig", false)};
  fake_.answer(NetSlot::is_connected, 1);
  moderation_set("acc-bo", "Bo", kModerationBlocked);
  moderation_set("acc-ig", "Ig", kModerationIgnored);
  moderation_set("acc-pat", "Pat", kModerationBlocked);  // one's own account is still listed
  build();
  page_ = [&] { page_netplay(m_.get(), theme_); };
  frames(2);
  const std::string text = captured_text(page_);
  EXPECT_NE(text.find("Pat"), std::string::npos) << text;
  EXPECT_NE(text.find("(you)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Bo"), std::string::npos) << text;
  EXPECT_NE(text.find("Ig"), std::string::npos) << text;
  EXPECT_NE(text.find("(ignored)"), std::string::npos) << text;
}

TEST_F(NetplayGui, WithoutATableThePagesDrawNothingAndTheFileStays) {
  ProductDescriptor d{};
  d.player_count = 2;
  LauncherSettings s{};
  m_ = std::make_unique<LauncherModel>();
  launcher_model_build(m_.get(), &s, &d, nullptr);
  m_->netplay.join_lobby_open = m_->netplay.join_direct_open = 1;
  m_->netplay.player_menu_open = 1;
  m_->netplay.report.open = 1;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  page_ = [&] {
    const ImVec2 before = ImGui::GetCursorPos();
    page_netplay(m_.get(), theme_);
    page_lobby(m_.get(), theme_);
    modal_join_lobby(m_.get(), theme_);
    modal_join_direct(m_.get(), theme_);
    menu_player(m_.get(), theme_, "acc", "Name", "m");
    EXPECT_EQ(ImGui::GetCursorPos().y, before.y);
  };
  frames(3);
  EXPECT_EQ(g.OpenPopupStack.Size, 0);
  EXPECT_EQ(access((dir_ + "/moderation.ini").c_str(), F_OK), -1);
}

}  // namespace
