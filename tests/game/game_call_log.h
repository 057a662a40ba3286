// Recording fakes for the game routines' tests: each fake at one of the
// given addresses appends its address to one shared log when called, so a
// test checks which neighbours ran and in what order.
//
//   CallLog log;
//   log.fake_all(rig, {0x00140C, 0x00123C});
//   ...
//   EXPECT_EQ(log.calls, (std::vector<uint32_t>{0x00140C, 0x00123C}));
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/game/game_rig.h"

struct CallLog {
  std::vector<uint32_t> calls;

  // A recording fake at address; body (optional) runs after the record.
  XlatFake& fake(GameRig& rig, uint32_t address, std::function<void()> body = {}) {
    return rig.fake(address, [this, address, body = std::move(body)] {
      calls.push_back(address);
      if (body) body();
    });
  }
  void fake_all(GameRig& rig, std::initializer_list<uint32_t> addresses) {
    for (uint32_t a : addresses) fake(rig, a);
  }
  int count(uint32_t address) const { return int(std::count(calls.begin(), calls.end(), address)); }
  bool called(uint32_t address) const { return count(address) > 0; }
  void clear() { calls.clear(); }
};
