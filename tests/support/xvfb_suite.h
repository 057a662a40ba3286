// A GoogleTest fixture whose suite shares one private Xvfb server (1024 x 768,
// 24 bits); every test skips when no server could be started. display_ is
// the server's number for DISPLAY=":N".
#pragma once
#include <gtest/gtest.h>

#include "tests/support/xvfb.h"

namespace tvx_test {

class XvfbSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new XvfbServer;
    if (xvfb_->start()) display_ = xvfb_->display();
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
    display_ = -1;
  }
  void SetUp() override {
    if (display_ < 0) GTEST_SKIP() << "no Xvfb server could be started";
  }

  static inline int display_ = -1;
  static inline XvfbServer* xvfb_ = nullptr;
};

}  // namespace tvx_test
