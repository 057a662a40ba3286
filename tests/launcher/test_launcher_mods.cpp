// The mods pages' shared operations on small fake tables: failure texts,
// search, the features list order, integer options, enable/disable all with
// rollback, the author line, link opening through xdg-open, and a read-only
// option clicked in a headless Dear ImGui frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/host_settings_mods.h"
#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_mods.h"
#include "launcher/launcher_theme.h"
#include "tests/support/headless_imgui.h"
#include "tests/support/text_files.h"

namespace {

// A features table kept in a vector; a switch can be made to fail.
struct FeatureHost {
  std::vector<ModFeatureInfo> features;
  int fail_switch_at = -1;  // the n-th set_feature_enabled call (0-based) fails
  // Counts each call, failed ones included, so fail_switch_at refers to the order of attempts. The
  // log holds only switches that went through.
  int switches = 0;
  std::vector<std::string> log;
  const char* error = "";
  std::vector<ModOptionInfo> options;
  std::vector<std::string> option_sets;
};

// The table's functions get their state only through this pointer, which is the user field that
// feature_table sets.
FeatureHost* host(void* u) { return static_cast<FeatureHost*>(u); }

// Lambdas without captures convert to the plain function pointers the table needs. Slots not set
// here stay null, which the tests use for missing host functions, and h must outlive the table.
ModsHostApi feature_table(FeatureHost* h) {
  ModsHostApi api{};
  api.user = h;
  api.feature_count = [](void* u) { return int(host(u)->features.size()); };
  api.get_feature = [](void* u, int i, ModFeatureInfo* out) {
    // The negative check has to come first, because the conversion to size_t would turn -1 into a
    // huge number. 0 tells the caller that there is no such entry.
    if (i < 0 || size_t(i) >= host(u)->features.size()) return 0;
    *out = host(u)->features[size_t(i)];
    return 1;
  };
  // The package and feature names are ignored: every feature of this host has the same options.
  api.get_option = [](void* u, const char*, const char*, int i, ModOptionInfo* out) {
    if (i < 0 || size_t(i) >= host(u)->options.size()) return 0;
    *out = host(u)->options[size_t(i)];
    return 1;
  };
  api.set_feature_enabled = [](void* u, const char* pkg, const char* id, int on) {
    FeatureHost* h = host(u);
    // The number is taken before the failure check, so a failed call uses it up and the next one,
    // such as a rollback, can succeed.
    const int n = h->switches++;
    // A refused switch leaves both the feature and the log as they were.
    if (n == h->fail_switch_at) return 0;
    h->log.push_back(std::string(pkg) + "/" + id + "=" + std::to_string(on));
    for (ModFeatureInfo& f : h->features)
      if (std::strcmp(f.package_id, pkg) == 0 && std::strcmp(f.feature_id, id) == 0) f.enabled = on;
    return 1;
  };
  api.set_option_value = [](void* u, const char* pkg, const char* id, const ModOptionInfo* o, const char* v) {
    host(u)->option_sets.push_back(std::string(pkg) + "/" + id + "/" + o->id + "=" + v);
    return 1;
  };
  api.mods_last_error = [](void* u) { return host(u)->error; };
  return api;
}

// Fields not named here start as zero, and snprintf shortens a text that is too long for its array
// instead of running past it.
ModFeatureInfo feature(const char* pkg, const char* id, const char* category, const char* title, int enabled = 0) {
  ModFeatureInfo f{};
  std::snprintf(f.package_id, sizeof f.package_id, "%s", pkg);
  std::snprintf(f.feature_id, sizeof f.feature_id, "%s", id);
  std::snprintf(f.category, sizeof f.category, "%s", category);
  std::snprintf(f.title, sizeof f.title, "%s", title);
  f.enabled = enabled;
  return f;
}

// The table stays with the caller and has to live as long as the model. A null api gives a model
// without mods support, which is enough for the link tests.
std::unique_ptr<LauncherModel> model(const ModsHostApi* api) {
  ProductDescriptor d{};
  d.mods_api = api;
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), nullptr, &d, nullptr);
  return m;
}

// A missing slot, a null text and an empty text all lead to the generic message, so the status
// line is never blank after a failure.
TEST(ModsOps, ErrorMessageFallsBackOnAnyMissingText) {
  struct Case {
    bool slot;
    const char* text;
    const char* status;
  } cases[] = {{false, nullptr, "The mod operation failed."},
               {true, nullptr, "The mod operation failed."},
               {true, "", "The mod operation failed."},
               {true, "Unable to save widescreen settings.ini", "Unable to save widescreen settings.ini"}};
  for (const Case& c : cases) {
    FeatureHost h;
    h.error = c.text;
    ModsHostApi api = feature_table(&h);
    if (!c.slot) api.mods_last_error = nullptr;
    auto m = model(&api);
    mods_error_message(m.get());
    EXPECT_STREQ(m->mods_status, c.status);
    // Installing without an install slot lands on the same text.
    m->mods_status[0] = '\0';
    mods_install_path(m.get(), "/tmp/some.tramod");
    EXPECT_STREQ(m->mods_status, c.status);
  }
}

// The searched text is title, blank, id, blank, author, here "Full maze view custom-widescreen
// Tralvenox developers". "VIEW CUSTOM" therefore matches across two fields, while "view" with two
// blanks after it finds nothing.
TEST(ModsOps, SearchIgnoresCaseAndJoinsFieldsWithBlanks) {
  ModPackageInfo p{};
  std::snprintf(p.id, sizeof p.id, "custom-widescreen");
  std::snprintf(p.title, sizeof p.title, "Full maze view");
  std::snprintf(p.author, sizeof p.author, "Tralvenox developers");
  EXPECT_TRUE(mods_search_match("", &p));
  EXPECT_TRUE(mods_search_match(nullptr, &p));
  EXPECT_TRUE(mods_search_match("WIDESCREEN", &p));
  EXPECT_TRUE(mods_search_match("VIEW CUSTOM", &p));  // title, blank, id
  EXPECT_TRUE(mods_search_match("maze ", &p));        // a blank inside the title
  EXPECT_TRUE(mods_search_match("widescreen tralvenox", &p));  // id, blank, author
  EXPECT_FALSE(mods_search_match("view  ", &p));                // the search is not trimmed
  EXPECT_FALSE(mods_search_match("nothing like it", &p));
}

// Features without a category come first, then the categories by name. Within equal category and
// title the package id decides and then the feature id, so pkg-a/f2 and pkg-a/f9 stand before
// pkg-b/f1.
TEST(ModsOps, FeatureListSortsStablyWithGeneralFirst) {
  FeatureHost h;
  h.features = {feature("pkg-b", "f1", "Presentation", "Same"), feature("pkg-a", "f9", "Presentation", "Same"),
                feature("pkg-a", "f2", "Presentation", "Same"), feature("pkg-c", "x", "", "Loose"),
                feature("pkg-c", "y", "Audio", "Mixer")};
  h.features.push_back(feature("pkg-d", "dev", "Tools", "Probe"));
  h.features.back().maturity = 2;
  ModFeatureInfo hidden = feature("pkg-e", "hid", "Audio", "Hidden when off");
  hidden.listed_only_while_enabled = 1;
  h.features.push_back(hidden);
  ModsHostApi api = feature_table(&h);
  int32_t count = 0;
  std::vector<ModFeatureEntry> list = mods_feature_list(&api, "", &count);
  // The count covers the whole table, the hidden feature included, while the list has only the six
  // shown entries. A page can so tell an empty table from a search without hits.
  EXPECT_EQ(count, 7);
  std::vector<std::string> order;
  for (const ModFeatureEntry& e : list) order.push_back(std::string(e.info.package_id) + "/" + e.info.feature_id);
  EXPECT_EQ(order, (std::vector<std::string>{"pkg-c/x", "pkg-c/y", "pkg-a/f2", "pkg-a/f9", "pkg-b/f1", "pkg-d/dev"}));
  // The index is the place in the host's table, not in the sorted list: pkg-c/x was put in as the
  // fourth feature.
  EXPECT_EQ(list[0].index, 3);

  // Equal keys keep the table's order.
  FeatureHost twins;
  twins.features = {feature("p", "same", "C", "T"), feature("p", "same", "C", "T")};
  twins.features[0].option_count = 1;
  ModsHostApi tapi = feature_table(&twins);
  // A null search lists everything, and the count may be left out by passing null.
  list = mods_feature_list(&tapi, nullptr, nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].index, 0);
  EXPECT_EQ(list[1].index, 1);

  // The maturity word is searchable; search ignores case.
  list = mods_feature_list(&api, "DEVELOPER", nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].info.feature_id, "dev");

  // Switched on, the hidden feature is listed again.
  h.features[6].enabled = 1;
  list = mods_feature_list(&api, "hidden", nullptr);
  EXPECT_EQ(list.size(), 1u);
}

TEST(ModsOps, IntegerParseAndCommit) {
  // Minimum 3, maximum 40, step 5.
  EXPECT_EQ(mods_integer_commit(14, 3, 40, 5), 13);
  EXPECT_EQ(mods_integer_commit(99, 3, 40, 5), 38);
  EXPECT_EQ(mods_integer_commit(-7, 3, 40, 5), 3);
  EXPECT_EQ(mods_integer_commit(8, 3, 40, 0), 8);  // step 0 counts as 1
  // The second argument comes back whenever the whole text is not a number that fits.
  EXPECT_EQ(mods_integer_parse("abc", 3), 3);
  EXPECT_EQ(mods_integer_parse("", 3), 3);
  EXPECT_EQ(mods_integer_parse("12x", 3), 3);
  EXPECT_EQ(mods_integer_parse("99999999999999999999", 3), 3);  // overflow
  // Parsing does not apply the limits, so a value below the minimum comes through; bringing it
  // into range is the job of the commit step.
  EXPECT_EQ(mods_integer_parse("-12", 3), -12);
  EXPECT_EQ(mods_integer_parse("40", 3), 40);
  // The whole 64-bit range does not overflow the grid arithmetic.
  EXPECT_EQ(mods_integer_commit(INT64_MAX, INT64_MIN, INT64_MAX, 2), INT64_MAX - 1);
}

TEST(ModsOps, DisableAllRollsBackWhenTheThirdSwitchFails) {
  FeatureHost h;
  for (int i = 0; i < 5; ++i) {
    const std::string id = "f" + std::to_string(i);
    h.features.push_back(feature("pkg", id.c_str(), "C", id.c_str(), 1));
  }
  h.fail_switch_at = 2;
  h.error = "disk full";
  ModsHostApi api = feature_table(&h);
  auto m = model(&api);
  mods_enable_all(m.get(), false);
  // f0 and f1 are off when f2 refuses, and they are switched back in reverse order. The two
  // rollback calls are attempts 3 and 4, which this host lets through.
  EXPECT_EQ(h.log, (std::vector<std::string>{"pkg/f0=0", "pkg/f1=0", "pkg/f1=1", "pkg/f0=1"}));
  for (const ModFeatureInfo& f : h.features) EXPECT_EQ(f.enabled, 1) << f.feature_id;
  EXPECT_STREQ(m->mods_status, "disk full");

  // An empty host text gives the generic one; success reports the change.
  h.log.clear();
  // Restarting the counter makes the third attempt fail once more, this time with an empty host
  // text.
  h.switches = 0;
  h.error = "";
  mods_enable_all(m.get(), false);
  EXPECT_STREQ(m->mods_status, "The mod operation failed.");
  h.fail_switch_at = -1;
  h.features[1].enabled = 0;
  h.log.clear();
  mods_enable_all(m.get(), false);
  // Five features less the one already off make four calls; leaving it out also keeps a rollback
  // from switching on something that was off before.
  EXPECT_EQ(h.log.size(), 4u);  // the feature already off is not switched
  EXPECT_STREQ(m->mods_status, "All mod features disabled. Changes apply on PLAY.");
  mods_enable_all(m.get(), true);
  EXPECT_STREQ(m->mods_status, "All mod features enabled. Changes apply on PLAY.");

  FeatureHost empty;
  ModsHostApi eapi = feature_table(&empty);
  auto e = model(&eapi);
  // With nothing to switch nothing can fail, so an empty table reports success.
  mods_enable_all(e.get(), true);
  EXPECT_STREQ(e->mods_status, "All mod features enabled. Changes apply on PLAY.");
}

// The links are given with Bob first, but the pieces follow the text, where Ann comes first.
// Joined together the pieces give the whole line again, with the text between links as pieces
// without an address.
TEST(ModsOps, AuthorLineFindsLinksInTextOrder) {
  ModAuthorLink links[3]{};
  std::snprintf(links[0].name, sizeof links[0].name, "Bob Stone");
  std::snprintf(links[0].url, sizeof links[0].url, "https://b.example/");
  std::snprintf(links[1].name, sizeof links[1].name, "Ann Lee");
  std::snprintf(links[1].url, sizeof links[1].url, "https://a.example/");
  std::snprintf(links[2].name, sizeof links[2].name, "Carl");  // no URL: not a link
  const std::vector<ModsByPiece> pieces = mods_by_pieces("Ann Lee and Bob Stone, with Carl", links, 3);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].text, "Ann Lee");
  EXPECT_EQ(pieces[0].url, "https://a.example/");
  EXPECT_EQ(pieces[1].text, " and ");
  EXPECT_EQ(pieces[1].url, "");
  EXPECT_EQ(pieces[2].text, "Bob Stone");
  EXPECT_EQ(pieces[3].text, ", with Carl");
  EXPECT_EQ(pieces[3].url, "");
  // A count of 0 means that the array is not looked at, so a name it does contain stays plain
  // text.
  const std::vector<ModsByPiece> plain = mods_by_pieces("Ann Lee", links, 0);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].url, "");
  EXPECT_TRUE(mods_by_pieces("", links, 3).empty());
}

// Puts a stub named xdg-open in front of the search path, so opening a link leaves a record in a
// file and starts no browser. PATH belongs to the whole process and must be restored after each
// test.
class LinkOpening : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvx-links-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log_ = dir_ + "/calls";
    // The stub records its argument count and each argument on a line.
    put(dir_ + "/xdg-open", "#!/bin/sh\n{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; } >> '" +
                                 log_ + "'\n");
    // The search along PATH passes over files that are not executable, so without this the
    // system's own opener could be started.
    chmod((dir_ + "/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    // The value is copied at once because the setenv below may invalidate the pointer that getenv
    // returned.
    saved_path_ = path ? path : "";
    // The old path stays behind the stub's folder so that ordinary commands are still found.
    setenv("PATH", (dir_ + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }
  // The stub writes its lines one by one, so a read may land between them:
  // wait until it has written this many whole lines (two minutes at most,
  // a bound that only guards a hang).
  std::string wait_for_log(size_t lines) {
    std::string s;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      s = slurp(log_);
      // back() needs a text that is not empty, which the count guarantees only when at least one
      // line is asked for. The final newline shows that the last line is whole.
      if (size_t(std::count(s.begin(), s.end(), '\n')) >= lines && s.back() == '\n') return s;
      // After the time limit the partial text is returned, so the caller's comparison fails and
      // shows what did arrive.
      if (std::chrono::steady_clock::now() > give_up) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string dir_, log_, saved_path_;
};

TEST_F(LinkOpening, OnlyPlainWebAddressesReachTheOpenerAsOneArgument) {
  auto m = model(nullptr);
  // Blanks, quotes, an ampersand and a command substitution would be split or run if the address
  // went through a shell. The stub must see one argument, character for character.
  const char* url = "https://example.org/mods?id=1&x=$(touch /tmp/pwned) 'q'";
  ASSERT_TRUE(mods_open_link(m.get(), url));
  EXPECT_EQ(wait_for_log(2), std::string("argc=1\narg=") + url + "\n");
  EXPECT_EQ(m->mods_status[0], '\0');

  // Besides other schemes the list has control characters inside a valid address, a scheme with
  // nothing after it and one without its colon.
  const char* refused[] = {"javascript:alert(1)", "file:///etc/passwd", "https://example.org/\nrm -rf ~",
                           "https://example.org/\x7f", "ftp://example.org/", "https://", "", "HTTPS//x"};
  // With the record gone, any later call of the stub would show up as new text.
  std::remove(log_.c_str());
  for (const char* r : refused) {
    m->mods_status[0] = '\0';
    EXPECT_FALSE(mods_open_link(m.get(), r)) << r;
    EXPECT_STREQ(m->mods_status, "Link not opened: only http:// and https:// addresses are opened.") << r;
  }
  EXPECT_FALSE(mods_open_link(m.get(), nullptr));
  // The opener runs on its own, and a call that must not happen gives nothing to wait for, so a
  // short fixed pause has to do.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(slurp(log_), "");
  EXPECT_TRUE(mods_link_allowed("HTTP://EXAMPLE.ORG/"));
}

TEST_F(LinkOpening, ClickingAHyperlinkOpensItsAddress) {
  const LauncherTheme theme = launcher_theme_default();
  for (const char* url : {"https://mods.example/pack", "javascript:alert(1)"}) {
    std::remove(log_.c_str());
    auto m = model(nullptr);
    tvx_test::HeadlessImGui ui;
    ImVec2 centre;
    bool clicked = false;
    auto draw = [&] {
      // The widget stands before the || so that it is drawn in each frame; the other way round it
      // would be skipped once a click had been seen.
      clicked = widget_hyperlink(m.get(), "Project page", url, theme) || clicked;
      // These calls describe the last item drawn, so they must follow the widget directly.
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      centre = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    };
    // The first frame, with the mouse outside, only lays the link out and yields its centre. The
    // next three hover, press and release there, and the widget reports the click.
    ui.frame(ImVec2(-1, -1), false, draw);
    ui.frame(centre, false, draw);
    ui.frame(centre, true, draw);
    ui.frame(centre, false, draw);
    EXPECT_TRUE(clicked) << url;
    if (std::strncmp(url, "https://", 8) == 0) {
      EXPECT_EQ(wait_for_log(2), std::string("argc=1\narg=") + url + "\n");
    } else {
      // A refused address still counts as clicked; the refusal shows in the status text and in the
      // stub not being called.
      EXPECT_STREQ(m->mods_status, "Link not opened: only http:// and https:// addresses are opened.");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(slurp(log_), "");
    }
  }
}

// ---- The option control in a headless Dear ImGui frame ----

TEST(ModsOptionWidget, ReadOnlyOptionsAreNeverSent) {
  // The writable round proves that the simulated click does reach the control. Without it, an
  // empty record in the read-only round could just mean that the click missed.
  for (int read_only = 0; read_only <= 1; ++read_only) {
    FeatureHost h;
    h.features = {feature("pkg", "feat", "", "F", 1)};
    ModOptionInfo o{};
    std::snprintf(o.id, sizeof o.id, "smooth");
    std::snprintf(o.label, sizeof o.label, "Smooth");
    std::snprintf(o.value, sizeof o.value, "false");
    o.type = kModOptionBool;
    o.read_only = read_only;
    ModsHostApi api = feature_table(&h);
    auto m = model(&api);
    const LauncherTheme theme = launcher_theme_default();
    tvx_test::HeadlessImGui ui;
    ImVec2 centre;
    auto draw = [&] {
      mods_option_widget(m.get(), &h.features[0], &o, theme);
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      // The click is aimed 8 pixels inside the left edge at half height, so it does not depend on
      // how wide the item is.
      centre = ImVec2(a.x + 8.0f, (a.y + b.y) * 0.5f);
    };
    ui.frame(ImVec2(-1, -1), false, draw);
    ui.frame(centre, false, draw);
    ui.frame(centre, true, draw);
    ui.frame(centre, false, draw);
    // A click on a read-only option must not reach the host at all. The writable one sends its new
    // value as text, turning "false" into "true", once for the whole press and release.
    if (read_only) {
      EXPECT_TRUE(h.option_sets.empty());
    }
    else EXPECT_EQ(h.option_sets, std::vector<std::string>{"pkg/feat/smooth=true"});
  }
}

}  // namespace
