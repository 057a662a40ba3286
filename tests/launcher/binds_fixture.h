// A launcher model of a chosen profile row, run in a fresh temporary working
// directory with every binding back end forgotten, for the binding tests.
#pragma once
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "host/host_launcher_handoff.h"
#include "launcher/bindings/altkeys_file.h"
#include "launcher/bindings/binds_dispatch.h"
#include "launcher/bindings/camkeys_file.h"
#include "launcher/bindings/inputcfg_file.h"
#include "launcher/bindings/keybinds_file.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/bindings/prefskeys_file.h"
#include "launcher/launcher_model.h"
#include "platform/file_atomic.h"
#include "tests/support/text_files.h"

class BindsFixture : public testing::Test {
 protected:
  void SetUp() override {
    atomic_file_test_fail_after(-1);
    char tmpl[] = "/tmp/tvx-binds-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    forget_all();
  }
  void TearDown() override {
    atomic_file_test_fail_after(-1);
    forget_all();
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void forget_all() {
    pad_binds_release_all();
    altkeys_forget();
    inputcfg_forget();
    camkeys_forget();
    prefskeys_forget();
    keybinds_forget();
    binds_dispatch_reset();
  }
  // This product's descriptor as the host fills it (binding file settings.ini).
  static ProductDescriptor product() {
    static const uint8_t sha[32] = {1, 2, 3};
    ProductInfo info{};
    info.title = "Qwimble";
    info.sha256 = sha;
    info.binding_path = "settings.ini";
    ProductDescriptor d;
    product_descriptor_fill(&d, &info);
    return d;
  }
  // The model of this product; with row_id, the model then serves that row.
  LauncherModel* model(const char* row_id = nullptr) {
    desc_ = product();
    m_ = std::make_unique<LauncherModel>();
    launcher_model_build(m_.get(), nullptr, &desc_, nullptr);
    if (row_id) {
      m_->profile = nullptr;
      for (int i = 0; i < kLauncherProfileCount; ++i)
        if (std::strcmp(launcher_profiles()[i].id, row_id) == 0) m_->profile = &launcher_profiles()[i];
      EXPECT_NE(m_->profile, nullptr) << row_id;
    }
    return m_.get();
  }
  // Names of the files in the working directory.
  std::set<std::string> files() const {
    std::set<std::string> out;
    if (DIR* d = opendir(".")) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.insert(e->d_name);
      closedir(d);
    }
    return out;
  }

  std::string dir_;
  char old_cwd_[4096] = {};
  ProductDescriptor desc_{};
  std::unique_ptr<LauncherModel> m_;
};
