// The vertical-blank handler and the round-flow routines under the rig:
// units 4 and 5 in place, every neighbour a recording fake, the routines the
// handler leaves to recording where it left and how (A7 and the pending
// unwind count at their entry), and one frame = one handler run entered
// through a 6-byte exception frame at $FFFEFA.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>

#include "tests/game/game_call_log.h"
#include "tests/game/game_rig.h"

struct HandlerRig {
  static constexpr uint32_t kHandler = 0x0014AA;
  static constexpr uint32_t kRte = 0x001CB0;
  static constexpr uint32_t kFrameA7 = 0xFFFEFA;
  static constexpr uint32_t kIdlePc = 0x0008F6;

  // Neighbours the handler and the round flow call.
  static constexpr uint32_t kLabels = 0x00140C, kPanel = 0x00123C, kBlink = 0x001EA8, kCycle = 0x001FA0,
                            kScroll = 0x002838, kUpload = 0x002154, kPlayers = 0x003B88, kContacts = 0x00247C,
                            kBonusContacts = 0x002606, kPlayerContacts = 0x0026EE, kEnemies = 0x002C7A,
                            kBonus = 0x00284C, kBgSound = 0x002054, kPauseReq = 0x00222C, kFreeze = 0x001FF2,
                            kPad = 0x0021D6, kPads = 0x0021B8, kWait = 0x0004E8, kUploadFrom43 = 0x000944,
                            kSwitch = 0x001DB6, kLivesRow = 0x000E3E, kStarts = 0x000B46, kSides = 0x000C8A,
                            kRound = 0x002320, kLevelParams = 0x000AB2, kBanner = 0x001166, kFlash = 0x001F26,
                            kLevelMaze = 0x000A5A, kClearCram = 0x00092C, kDrawMaze = 0x000FD0,
                            kMessage = 0x0022E6, kEnemyFrames = 0x002ECC, kFollow = 0x00219E;
  // Where the handler leaves to.
  static constexpr uint32_t kScene = 0x00E002, kNextLevel = 0x001AC0, kRoundStart = 0x001B0A,
                            kMazeScroll = 0x001C7C, kOptions = 0x00050A, kDemoEnd = 0x00F770;

  GameRig rig;
  CallLog log;
  GameRig::SoundLog* sound = nullptr;
  uint8_t pad = 0;         // what the pad readers answer in D0's low byte
  uint32_t exit = 0;       // the entry the run left to (0: none)
  uint32_t exit_a7 = 0;    // A7 there
  int32_t exit_pending = 0;  // pending-unwind count there
  // Per neighbour: its fake, and what a test adds to its body.
  std::map<uint32_t, XlatFake*> fakes;
  std::map<uint32_t, std::function<void()>> also;

  // keep: entries of units 4 and 5 to run for real although listed above.
  explicit HandlerRig(std::initializer_list<uint32_t> keep = {}) {
    rig.units({4, 5});
    sound = &rig.fake_sound();
    for (uint32_t a : {kLabels, kPanel, kBlink, kCycle, kScroll, kUpload, kPlayers, kContacts, kBonusContacts,
                       kPlayerContacts, kEnemies, kBonus, kBgSound, kPauseReq, kFreeze, kWait, kUploadFrom43,
                       kSwitch, kLivesRow, kStarts, kSides, kRound, kLevelParams, kBanner, kFlash, kLevelMaze,
                       kClearCram, kDrawMaze, kMessage, kEnemyFrames, kFollow}) {
      if (!kept(keep, a)) fakes[a] = &log.fake(rig, a, [this, a] { added(a); });
    }
    for (uint32_t a : {kPad, kPads})
      fakes[a] = &log.fake(rig, a, [this, a] {
        g_cpu.d[0] = (g_cpu.d[0] & ~0xFFu) | pad;
        added(a);
      });
    for (uint32_t a : {kScene, kNextLevel, kRoundStart, kMazeScroll, kRte, kOptions, kDemoEnd}) {
      if (kept(keep, a)) continue;
      log.fake(rig, a, [this, a] {
        exit = a;
        exit_a7 = g_cpu.a[7];
        exit_pending = pending_unwind;
        pending_unwind = 0;  // handed to the fake: nothing to unwind past the test
      });
    }
  }
  void added(uint32_t a) {
    const auto it = also.find(a);
    if (it != also.end()) it->second();
  }
  static bool kept(std::initializer_list<uint32_t> keep, uint32_t a) {
    for (uint32_t k : keep)
      if (k == a) return true;
    return false;
  }

  // One handler run entered through the exception frame; k is the pending
  // unwind count it starts with.
  GameRun run(uint32_t entry = kHandler, int32_t k = 0) {
    log.clear();
    sound->commands.clear();
    exit = 0;
    exit_a7 = 0;
    exit_pending = 0;
    g_cpu.a[7] = kFrameA7;
    rig.ram16(kFrameA7, 0x2000);
    rig.ram32(kFrameA7 + 2, kIdlePc);
    pending_unwind = k;
    *unwind_target = 0;
    const GameRun r = rig.run(entry);
    *unwind_target = 0;
    pending_unwind = 0;
    return r;
  }
  // Runs frames until pred() holds after one (at most n); returns the frames run.
  template <class Pred>
  int run_until(Pred pred, int n) {
    for (int i = 1; i <= n; ++i) {
      if (!run().finished) return -1;
      if (pred()) return i;
    }
    return n + 1;
  }
  bool returned_from_interrupt() const { return exit == kRte && exit_a7 == kFrameA7 && exit_pending == 0; }
};
