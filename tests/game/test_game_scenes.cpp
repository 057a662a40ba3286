// The cut-scenes: the scene routine $00E002 one frame per run, entered as the
// vertical-blank handler hands it over (a 6-byte exception frame on the
// stack), on synthetic scene data, with the actor routines, the frame tick
// and the exception-return stub of unit 17 and the walking animations of
// unit 15 in place and every other neighbour a recording fake.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/driver.h"
#include "tests/game/game_call_log.h"
#include "tests/game/game_contract.h"
#include "tests/game/game_native_rows.h"
#include "tests/game/game_rig.h"
#include "tests/game/screen_fakes.h"

namespace {

// Entry addresses serve three purposes below: they pick the routine to run, the row to replace
// with a fake, and the values expected in the call log. A wrong address here would therefore put
// the fake and the expectation out in step.
constexpr uint32_t kScene = 0x00E002;
constexpr uint32_t kAnimate = 0x00EC20, kDraw = 0x00EC4A, kMove = 0x00EC90, kTick = 0x00ECCA, kStub = 0x00ECCE;
constexpr uint32_t kPads = 0x0021B8, kClearPlane = 0x0008F8, kLivesRow = 0x000E3E, kScroll = 0x002838,
                   kPrint = 0x0011B0, kSpriteList = 0x000944, kEndScreen = 0x00F84C, kClearCram = 0x00092C,
                   kTilesA = 0x00098E, kTilesB = 0x0009BE, kTilesD = 0x000A06, kWalkA = 0x004232, kWalkB = 0x00428E;
constexpr uint32_t kNextLevel = 0x001AC0, kOptions = 0x00050A;
// The frame is a status word and a program counter long, 6 bytes, so this is kStackTop - 6:
// $FFFF00 - 6 = $FFFEFA. A frame that ended with an exception return leaves A7 at kStackTop again;
// one that left for another entry still has A7 here.
constexpr uint32_t kFrameA7 = 0xFFFEFA;  // A7 with the interrupt's frame on the stack
constexpr uint32_t kStackTop = 0xFFFF00;
constexpr uint32_t kIdlePc = 0x0008F6;

// One 16-byte scene actor.
struct Actor {
  // Speeds and directions are bytes, so one word covers the vertical and horizontal halves
  // together: a speed word of $0102 is 1 vertically and 2 horizontally. A direction of 0 adds the
  // speed to the position; a nonzero one subtracts it, so vdir 1 is up and hdir 1 is left.
  uint8_t vspeed = 0, hspeed = 0, vdir = 0, hdir = 0;
  uint16_t x = 0, y = 0, hidden = 0, spare = 0, tile = 0, link = 0;
};
// Each field is written at its own offset through the rig, so the host's struct layout and byte
// order do not matter. The address may be a live actor or a slot in a scene's template, where
// entries lie 16 bytes apart.
void put_actor(GameRig& rig, uint32_t at, const Actor& a) {
  rig.ram8(at + 0, a.vspeed);
  rig.ram8(at + 1, a.hspeed);
  rig.ram8(at + 2, a.vdir);
  rig.ram8(at + 3, a.hdir);
  rig.ram16(at + 4, a.x);
  rig.ram16(at + 6, a.y);
  rig.ram16(at + 8, a.hidden);
  rig.ram16(at + 10, a.spare);
  rig.ram16(at + 12, a.tile);
  rig.ram16(at + 14, a.link);
}
// A recognisable actor: tile $2000 + 16 i, x and y from i, size 1x1 and no link.
Actor plain_actor(int i) {
  // Actor 2, for example, gets x $120, y $A0 and tile $2020, so a mixed-up actor shows in any of
  // the three. The speeds stay 0 and the actor stands still until a test gives it one. The zero
  // low byte of the link word leaves room for the number the draw routine puts there.
  Actor a;
  a.x = uint16_t(0x100 + 16 * i);
  a.y = uint16_t(0x90 + 8 * i);
  a.tile = uint16_t(0x2000 + 16 * i);
  a.link = 0x0500;
  return a;
}

// Runs the real scene code one frame at a time and records what it asks of its neighbours. The
// fakes capture this, so the object has to stay where it was built: a copy's fakes would still
// write to the first object's fields.
struct SceneRig {
  GameRig rig;
  CallLog log;
  GameRig::SoundLog* sound = nullptr;
  uint8_t pad = 0;                 // what the pad reader answers
  // Set by the fakes of the next-level and options entries and cleared at the start of each frame,
  // so it describes the last frame alone.
  uint32_t exit = 0;               // the entry the frame left to, other than the stub (0: none)
  // Unlike the call log and the sound list, this, print_at and raster_waits are not cleared by
  // frame(); they add up over the frames until a test clears them.
  std::vector<uint32_t> printed;   // A0 at each print
  std::vector<uint16_t> print_at;  // VRAM address the print starts at
  int raster_waits = 0;

  // fake_walks: the walking animations recorded instead of run.
  explicit SceneRig(bool fake_walks = false) {
    // Units 15, 16 and 17 supply the real routines; fakes registered below then take over single
    // addresses, including two of the walks when fake_walks is set.
    rig.units({15, 16, 17});
    sound = &rig.fake_sound();
    // Replaces the low byte of D0 and keeps the upper 24 bits: with D0 at $12345678 and pad at $80
    // the scene sees $12345680. The field is read at call time, so a test can change the answer
    // between frames.
    log.fake(rig, kPads, [this] { g_cpu.d[0] = (g_cpu.d[0] & ~0xFFu) | pad; });
    log.fake(rig, kPrint, [this] {
      // A0 holds the text and the video chip's current address is where it would be written, so
      // text and position are checked without printing anything.
      printed.push_back(g_cpu.a[0]);
      print_at.push_back(g_machine.vdp.address);
    });
    // Counting here stands in for real time, so the end sequence's long wait can run to its end
    // within one frame() call.
    log.fake(rig, 0x0004E8, [this] { ++raster_waits; });
    for (uint32_t a : {kClearPlane, kLivesRow, kScroll, kSpriteList, kEndScreen, kClearCram, kTilesA, kTilesB, kTilesD})
      log.fake(rig, a);
    // With recorded walks the tiles of actors 0 and 1 change only where the step code itself
    // writes them, which makes tile expectations exact, and the log tells which walk was chosen.
    if (fake_walks) log.fake_all(rig, {kWalkA, kWalkB});
    for (uint32_t a : {kNextLevel, kOptions})
      log.fake(rig, a, [this, a] {
        // Noting the address and dropping the pending unwind count ends the frame here, with A7
        // left as the scene routine had it, so a test can see that the interrupt's frame is still
        // on the stack.
        exit = a;
        pending_unwind = 0;
      });
    rig.install();
  }

  // One frame: the interrupt's frame on the stack, then the scene routine.
  GameRun frame() {
    // The log, sounds and exit start empty, so a count of 2 means two calls in this frame. Apart
    // from A7 no register is set: scenes keep script pointers in A1, A2 and A3 from one frame to
    // the next, and resetting them here would break the multi-frame tests.
    log.clear();
    sound->commands.clear();
    exit = 0;
    g_cpu.a[7] = kFrameA7;
    // The frame returns to the idle loop with status $2000, as if the interrupt had struck there.
    // It is rebuilt each time because the previous run may have popped or overwritten it.
    rig.ram16(kFrameA7, 0x2000);
    rig.ram32(kFrameA7 + 2, kIdlePc);
    *unwind_target = 0;
    // A count left by an earlier run would be taken as this one's, so both places that hold one
    // are zeroed before the entry.
    pending_unwind = 0;
    GameRun r = rig.run(kScene);
    // The result is already held in r, so clearing the unwind afterwards keeps r.unwind for the
    // caller while the next run starts from zero.
    GameRig::clear_unwind();
    return r;
  }
  // The frame ended with the exception return of the stub (generic path).
  bool returned() const { return exit == 0 && g_cpu.a[7] == kStackTop && g_cpu.pc == kIdlePc; }
  // One run of the current step: the delay cleared first.
  GameRun step_run() {
    // A nonzero timer makes the frame count down and skip the step. Zeroing it first lets a test
    // go from step to step without running the 30, 60 or more frames in between; the delay that
    // the step sets can still be read afterwards.
    rig.set(ram_timer, 0);
    return frame();
  }
  uint16_t step() const { return uint16_t(rig.get(ram_scene_step)); }
  void scene(uint16_t number, uint16_t step) {
    rig.set(ram_scene_number, number);
    rig.set(ram_scene_step, step);
  }
  // Reads a word, so a byte field comes with its neighbour: actor_vspeed gives both speeds,
  // actor_vdir both directions.
  uint16_t actor(uint16_t i, uint16_t field) const { return rig.ram16(ram_actor(i, field).addr); }
  // Writes a whole word, so through actor_vspeed or actor_vdir it sets the vertical and horizontal
  // bytes at once. To change one byte alone, use rig.ram8 as the scene 4 tests do.
  void set_actor(uint16_t i, uint16_t field, uint16_t v) { rig.ram16(ram_actor(i, field).addr, v); }
  void put(uint16_t i, const Actor& a) { put_actor(rig, ram_actor(i).addr, a); }
};

// ---- frame entry ----

TEST(SceneEntry, StartInScenesOneToThreeEndsTheSceneAtAnyStepAndTimer) {
  // The 30 combinations cover early, middle and late steps, each with the delay expired and
  // running. That timer 30 gives the same result shows that Start is tested before the delay.
  for (uint16_t scene : {1, 2, 3})
    for (uint16_t step : {1, 4, 5, 7, 17})
      for (uint16_t timer : {0, 30}) {
        SceneRig s;
        s.scene(scene, step);
        s.rig.set(ram_timer, timer);
        s.pad = btn_start;
        ASSERT_TRUE(s.frame().finished);
        SCOPED_TRACE("scene " + std::to_string(scene) + " step " + std::to_string(step) + " timer " +
                     std::to_string(timer));
        EXPECT_EQ(s.sound->commands, std::vector<uint8_t>{snd_scene_start});
        EXPECT_EQ(s.rig.get(ram_scene_number), 0u);
        EXPECT_EQ(s.exit, kNextLevel);
        EXPECT_EQ(s.rig.get(ram_timer), timer) << "the delay is left as it was";
        EXPECT_EQ(g_cpu.a[7], kFrameA7) << "the next level returns from the interrupt itself";
      }
}

// The same Start press answers both pad reads: the first leaves the scene, the second ends the end
// sequence's wait before it counts or waits for the raster once. The negative lives word $8000
// then leads to the options screen. Step $20 and timer 50 are arbitrary values that must not
// matter.
TEST(SceneEntry, StartInSceneFourGoesToTheEndSequenceWhoseWaitEndsAtItsFirstPadRead) {
  SceneRig s;
  s.scene(4, 0x20);
  s.rig.set(ram_timer, 50);
  s.pad = btn_start;
  s.rig.set(ram_wait_lives, 0x8000);
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.sound->commands, std::vector<uint8_t>{snd_scene_start});
  EXPECT_EQ(s.log.calls, (std::vector<uint32_t>{kPads, kEndScreen, kPads, kOptions}));
  EXPECT_EQ(s.raster_waits, 0);
  EXPECT_EQ(s.rig.get(ram_timer), 0x0600u) << "the wait's count, untouched";
  EXPECT_EQ(s.exit, kOptions);
}

// With a delay of 30, frames 1 to 30 bring the timer from 30 down to 0 and do nothing else; the
// step runs in the frame that finds it at 0. The actors are set up so that a stray move or draw
// would change something.
TEST(SceneEntry, ARunningDelayWithStartUpChangesOnlyTheTimer) {
  SceneRig s;
  s.scene(1, 9);
  for (uint16_t i = 0; i < 5; ++i) s.put(i, plain_actor(i));
  s.rig.set(ram_timer, 30);
  // Fills video memory with a known mark, so one unchanged word in the sprite table is enough to
  // show that no drawing took place.
  mark_vram();
  const std::vector<uint8_t> before(g_work_ram, g_work_ram + 0xF000);  // below the stack
  for (int f = 1; f <= 30; ++f) {
    ASSERT_TRUE(s.frame().finished);
    ASSERT_TRUE(s.returned()) << "frame " << f;
    EXPECT_EQ(s.rig.get(ram_timer), uint32_t(30 - f));
    EXPECT_EQ(s.log.calls, std::vector<uint32_t>{kPads});
  }
  std::vector<uint8_t> after(g_work_ram, g_work_ram + 0xF000);
  // The timer is the first word of work RAM and the one change allowed. Its old bytes are copied
  // over the new ones so the rest can be compared in one go. The compared range stops at $F000
  // because the stack near $FF00 changes on each run.
  after[0] = before[0];
  after[1] = before[1];
  EXPECT_TRUE(after == before) << "work RAM but the timer unchanged";
  EXPECT_EQ(GameRig::vram16(vram_sprites), kVramUntouched) << "no sprite entry written";
  EXPECT_TRUE(s.sound->commands.empty());
  // The 31st frame runs the step.
  ASSERT_TRUE(s.frame().finished);
  EXPECT_EQ(s.log.count(kWalkA) + s.log.count(kWalkB), 0) << "real walks, not recorded";
  EXPECT_NE(GameRig::vram16(vram_sprites), kVramUntouched);
}

// ---- the intro ----

// Title entries at $FF2B70, frames of 2, 2, 3 and 3 entries from $FF2B8A
// (each followed by a marker $FFFF, the last ending at $FF2BE2), and two
// entries for step 4 followed by a negative word.
struct IntroData {
  // The words as written to RAM, kept so that tests can cut out the parts they expect in the
  // sprite table. The frames include their markers, so offsets into them must count those too.
  std::vector<uint16_t> title, frames, extra;
};
IntroData intro_data(GameRig& rig) {
  IntroData d;
  for (int i = 0; i < 12; ++i) d.title.push_back(uint16_t(0x0100 + i));
  // Each frame gets its own high byte: $1000 to $1007, $1100 to $1107, $1200 to $120B and $1300 to
  // $130B. A wrong word in the sprite table thus names the frame it came from, and none of them is
  // negative, so none can pass for a marker.
  uint16_t v = 0x1000;
  for (int entries : {2, 2, 3, 3}) {
    for (int i = 0; i < 4 * entries; ++i) d.frames.push_back(v++);
    d.frames.push_back(0xFFFF);
    v = uint16_t((v & 0xFF00) + 0x0100);
  }
  for (int i = 0; i < 8; ++i) d.extra.push_back(uint16_t(0x3000 + i));
  uint32_t a = ram_scene_title.addr;
  // The comma keeps the write and the advance in one loop body; with a semicolon the address would
  // move once, after the loop.
  for (uint16_t w : d.title) rig.ram16(a, w), a += 2;
  a = ram_scene_frames.addr;
  for (uint16_t w : d.frames) rig.ram16(a, w), a += 2;
  // Checks the lengths above against the game's own layout: four frames of 8, 8, 12 and 12 words
  // with a marker each make 44 words, or $58 bytes, and $FF2B8A + $58 = $FF2BE2.
  EXPECT_EQ(a, ram_scene_frames_end.addr);
  for (uint16_t w : d.extra) rig.ram16(a, w), a += 2;
  // The top bit makes this word negative, which tells step 4 that its second entry was the last.
  rig.ram16(a, 0x8000);
  return d;
}
// Counts words, not entries: a sprite entry is four words, so the 12 title words are three
// entries.
std::vector<uint16_t> sprite_words(int count) {
  std::vector<uint16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(GameRig::vram16(vram_sprites + 2u * uint32_t(i)));
  return out;
}
std::vector<uint16_t> join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Both numbers are in words, and from + n must lie within the vector; nothing here checks it.
std::vector<uint16_t> slice(const std::vector<uint16_t>& v, size_t from, size_t n) {
  return std::vector<uint16_t>(v.begin() + long(from), v.begin() + long(from + n));
}
// Four zero words. The link of 0 ends the list for the video chip, so entries left behind it by a
// longer frame are not shown.
const std::vector<uint16_t> kEndEntry = {0, 0, 0, 0};

// Follows the intro in order with one rig, since each step relies on what the last one left: the
// step number, the sprite table after the title, and the pointers in A2 and A3.
TEST(SceneIntro, StepsOneToFiveDrawTheFramesAndPlaceTheTexts) {
  SceneRig s;
  const IntroData d = intro_data(s.rig);
  s.scene(1, 1);
  // The high byte is a row number, $12 = 18. The text goes ten rows lower, to row 28, cell 13:
  // $8000 + 28 * $40 + 13 * 2 = $871A.
  s.rig.set(ram_maze_rows, 0x1200);
  // Step 1: title, the first frame, the end entry; the plane, lives row and
  // scroll; sound 7 and the text of scene 1 at plane row 28, cell 13.
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_TRUE(s.returned());
  EXPECT_EQ(sprite_words(12 + 8 + 4), join({d.title, slice(d.frames, 0, 8), kEndEntry}));
  EXPECT_EQ(s.log.calls, (std::vector<uint32_t>{kPads, kClearPlane, kLivesRow, kScroll, kPrint}));
  EXPECT_EQ(s.sound->commands, std::vector<uint8_t>{snd_scene1_intro});
  EXPECT_EQ(s.rig.get(ram_vscroll), 0x1200u);
  EXPECT_EQ(s.printed, std::vector<uint32_t>{rom_scene_texts[0]});
  EXPECT_EQ(s.print_at, std::vector<uint16_t>{0x871A}) << "control words $471A, $0002";
  EXPECT_EQ(s.step(), 2u);
  EXPECT_EQ(s.rig.get(ram_timer), 30u);
  EXPECT_EQ(g_cpu.a[2], ram_scene_frames.addr + 18) << "past the first frame's marker";
  // Step 2, three runs: frames 2, 3 and 4, each with an end entry and a delay of 2.
  const size_t starts[3] = {9, 18, 31};
  // Lengths in words without the marker. With it, the first frame takes 9 words, so the next three
  // start at word 9, 9 + 9 = 18 and 18 + 13 = 31.
  const size_t sizes[3] = {8, 12, 12};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(sprite_words(12 + int(sizes[i]) + 4), join({d.title, slice(d.frames, starts[i], sizes[i]), kEndEntry}));
    EXPECT_EQ(s.rig.get(ram_timer), 2u);
    EXPECT_EQ(s.step(), i < 2 ? 2u : 3u);
  }
  // 26 bytes are the last frame's 12 words and its marker, so A2 stands at the start of that
  // frame, not past it: step 3 draws it once more from there.
  EXPECT_EQ(g_cpu.a[2], ram_scene_frames_end.addr - 26);
  // Step 3: the last frame again (no end entry), A2 back, A3 at the entries; one run.
  GameRig::vram_put16(vram_sprites + 2 * (12 + 12), 0x7777);
  // The $7777 put just behind the title and the last frame survives this run only if the step
  // stops after the frame's words. An end entry would overwrite it with 0.
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(sprite_words(12 + 12 + 1), join({d.title, slice(d.frames, 31, 12), std::vector<uint16_t>{0x7777}}));
  EXPECT_EQ(s.step(), 4u) << "step 3 leads to step 4 after one run";
  EXPECT_EQ(s.rig.get(ram_timer), 2u);
  EXPECT_EQ(g_cpu.a[2], ram_scene_frames.addr + 2 * 18) << "at the start of the frame before the last";
  EXPECT_EQ(g_cpu.a[3], ram_scene_frames_end.addr);
  // Step 4, two runs: the first frame, one more entry, the end entry.
  for (int i = 0; i < 2; ++i) {
    // The table now holds 12 title words, 8 of the first frame, 4 of one extra entry and 4 of the
    // end entry. The first run takes extra words 0 to 3, the second words 4 to 7, after which the
    // negative word moves the scene to step 5.
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(sprite_words(12 + 8 + 4 + 4),
              join({d.title, slice(d.frames, 0, 8), slice(d.extra, 4 * size_t(i), 4), kEndEntry}));
    EXPECT_EQ(s.step(), i == 0 ? 4u : 5u);
    EXPECT_EQ(s.rig.get(ram_timer), i == 0 ? 3u : 30u);
  }
  // Step 5: the last text, the game's sprite list, the walks reset.
  s.rig.set(ram_player_anim_sense.at(0), 1);
  // Both players' values are set to 1 beforehand, so the zeros found after the run come from the
  // step and not from fresh RAM.
  s.rig.set(ram_player_anim_sense.at(1), 1);
  s.printed.clear();
  s.print_at.clear();
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.log.calls, (std::vector<uint32_t>{kPads, kPrint, kSpriteList}));
  EXPECT_EQ(s.printed, std::vector<uint32_t>{rom_scene_step5_text});
  EXPECT_EQ(s.print_at, std::vector<uint16_t>{0x871A});
  EXPECT_EQ(s.rig.get(ram_player_anim_sense.at(0)), 0u);
  EXPECT_EQ(s.rig.get(ram_player_anim_sense.at(1)), 0u);
  EXPECT_EQ(s.step(), 6u);
  EXPECT_EQ(s.rig.get(ram_timer), 60u);
}

// Scenes 1 and 2 start a sound with their text; 3 and 4 start none here and send theirs at step 6.
// The row is changed to 4 so that the text position is seen to follow it: $8000 + 14 * $40 + $1A =
// $839A.
TEST(SceneIntro, EachSceneHasItsTextAndSound) {
  struct Case {
    uint16_t scene;
    uint32_t text;
    std::vector<uint8_t> sounds;
  };
  const Case cases[] = {{1, rom_scene_texts[0], {snd_scene1_intro}},
                        {2, rom_scene_texts[1], {snd_scene2_intro}},
                        {3, rom_scene_texts[2], {}},
                        {4, rom_scene_texts[3], {}}};
  for (const Case& c : cases) {
    SceneRig s;
    intro_data(s.rig);
    s.scene(c.scene, 1);
    s.rig.set(ram_maze_rows, 0x0400);
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.printed, std::vector<uint32_t>{c.text}) << "scene " << c.scene;
    EXPECT_EQ(s.sound->commands, c.sounds) << "scene " << c.scene;
    EXPECT_EQ(s.print_at, std::vector<uint16_t>{uint16_t(0x8000 + (4 + 10) * 0x40 + 0x1A)});
  }
}

// ---- scene 1 ----

TEST(SceneOne, StepSixCopiesTheActorsAndStepsSevenToFifteenFollowTheWaypoints) {
  // Uses one rig from step 6 to step 10, so positions carry over: an actor moves in steps before
  // the one that tests it, and its start has to allow for those moves.
  SceneRig s(true);
  s.scene(1, 6);
  // Template A: actor 0 walks left to x $40, actor 1 with it; 2 and 3 blink; 4 hidden.
  std::vector<Actor> a(5), b(5);
  // Template B takes the indices 5 to 9, so an actor copied from it cannot be mistaken for one of
  // template A.
  for (int i = 0; i < 5; ++i) a[i] = plain_actor(i), b[i] = plain_actor(i + 5);
  a[0].hspeed = 1, a[0].hdir = 1, a[0].x = 0x44;
  a[4].hidden = 1;
  for (int i = 0; i < 5; ++i) put_actor(s.rig, ram_scene1_actors_a.addr + 16u * uint32_t(i), a[i]);
  b[0].hspeed = 2, b[0].x = 0xEC;                 // to $F0 in two moves
  b[2].hspeed = 1, b[2].hdir = 1, b[2].x = 0xF4;  // at $F0 after two step-8 and two step-9 moves
  // Step 6 ORs $0281 into this tile while it is still in the template: $1234 | $0281 = $12B5. The
  // live fifth actor shows that value only once step 7 copies template B.
  b[4].tile = 0x1234;
  for (int i = 0; i < 5; ++i) put_actor(s.rig, ram_scene1_actors_b.addr + 16u * uint32_t(i), b[i]);
  // A nonzero start value makes the reset by step 6 visible.
  s.rig.set(ram_scene_blink, 3);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 7u);
  EXPECT_EQ(s.actor(0, obj_x), 0x44u);
  EXPECT_EQ(s.actor(4, obj_hidden), 1u);
  EXPECT_EQ(s.rig.ram16(ram_scene1_fifth_tile.addr), 0x1234u | 0x0281u);
  EXPECT_EQ(s.rig.get(ram_scene_blink), 0u);
  // Step 7: four moves to x $40; the walk of actors 0 and 1 each run; the
  // drawn list holds actors 0 to 3 (4 is hidden) and the end entry.
  for (int f = 1; f <= 4; ++f) {
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.log.count(kWalkA), 2);
    EXPECT_EQ(s.log.count(kWalkB), 0);
    // The fourth run reaches the waypoint and copies template B over the live actors, so after it
    // x is already template B's $EC and not $40.
    if (f < 4) {
      EXPECT_EQ(s.actor(0, obj_x), uint16_t(0x44 - f));
    }
  }
  EXPECT_EQ(s.step(), 8u);
  EXPECT_EQ(s.rig.get(ram_timer), 60u);
  // The last step-7 frame drew template A's actors 0 to 3 (x $40), then copied template B.
  EXPECT_EQ(sprite_entry(0), (SpriteEntry{a[0].y, 0x0500, a[0].tile, 0x40}));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(sprite_entry(i).x, a[i].x) << i;
  EXPECT_EQ(sprite_entry(4), (SpriteEntry{0, 0, 0, 0}));
  EXPECT_EQ(s.actor(4, obj_attr), 0x1234u | 0x0281u) << "the fifth actor of template B, ORed at step 6";
  EXPECT_EQ(s.actor(0, obj_x), 0xECu);
  // Step 8: x $F0 after two moves; actors 0 and 1 turn to the second walk.
  for (int f = 0; f < 2; ++f) ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 9u);
  EXPECT_EQ(s.actor(0, obj_attr), 0x206Cu);
  EXPECT_EQ(s.actor(1, obj_attr), 0x2094u);
  for (uint16_t i = 0; i < 2; ++i) {
    // Vertical speed 2 and horizontal 0, and in the next word direction up: the pair stops moving
    // sideways and starts to climb.
    EXPECT_EQ(s.actor(i, actor_vspeed), 0x0200u);
    EXPECT_EQ(s.actor(i, actor_vdir), 0x0100u);
  }
  // Step 9: actor 2 moved left from $F2 to $F0: its and actor 3's speeds, sound $25.
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.log.count(kWalkB), 2) << "steps 9 to 13 use the other walk";
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.actor(2, obj_x), 0xF0u);
  EXPECT_EQ(s.step(), 10u);
  EXPECT_EQ(s.sound->commands, std::vector<uint8_t>{snd_scene1_step9});
  EXPECT_EQ(s.actor(2, actor_vspeed), 0x0102u);
  EXPECT_EQ(s.actor(2, actor_vdir), 0x0101u);
  EXPECT_EQ(s.actor(3, actor_vspeed), 0x0102u);
  EXPECT_EQ(s.actor(3, actor_vdir), 0x0100u);
}

// Each row starts actor 2 one dot to the right of its waypoint and moves it left by 1, so a single
// run lands on it and makes the changes. Each row has its own rig, so a failure in one step does
// not upset the next.
TEST(SceneOne, WaypointsOfStepsTenToFourteenAsTheTableGivesThem) {
  struct Case {
    uint16_t step, x;
    std::vector<std::pair<RamVar, uint16_t>> after;
  };
  const Case cases[] = {
      {10, 0xEA, {{ram_actor(2, actor_vdir), 0x0001}, {ram_actor(3, actor_vdir), 0x0000}}},
      {11, 0xE4, {{ram_actor(2, actor_vdir), 0x0101}, {ram_actor(3, actor_vdir), 0x0100}}},
      {12, 0xE0, {{ram_actor(2, actor_vdir), 0x0001}, {ram_actor(3, actor_vdir), 0x0000}}},
      {13,
       0xDC,
       {{ram_actor(0, actor_vspeed), 0},
        {ram_actor(0, obj_attr), 0x2860},
        {ram_actor(1, actor_vspeed), 0},
        {ram_actor(1, obj_attr), 0x2088},
        {ram_actor(2, actor_vspeed), 0x0002},
        {ram_actor(3, actor_vspeed), 0x0002}}},
      {14, 0xCE, {{ram_actor(2, obj_hidden), 1}, {ram_actor(3, obj_hidden), 1}}},
  };
  for (const Case& c : cases) {
    SceneRig s(true);
    s.scene(1, c.step);
    for (uint16_t i = 0; i < 5; ++i) s.put(i, plain_actor(i));
    Actor two = plain_actor(2);
    two.x = uint16_t(c.x + 1);
    two.hspeed = 1;
    two.hdir = 1;
    // Junk direction bytes: a waypoint has to write both halves of the word for the expected value
    // to appear. They do no harm before that, because a speed of 0 leaves the position alone.
    two.vdir = 0x55;
    s.put(2, two);
    s.set_actor(3, actor_vdir, 0x5555);
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.step(), c.step + 1u) << "step " << c.step;
    for (const auto& [v, w] : c.after)
      EXPECT_EQ(s.rig.ram16(v.addr), w) << "step " << c.step << std::hex << " $" << v.addr;
    // Two calls in total and two of the expected walk together rule out one of each kind.
    EXPECT_EQ(s.log.count(kWalkA) + s.log.count(kWalkB), 2);
    EXPECT_EQ(s.log.count(c.step == 14 ? kWalkA : kWalkB), 2) << "step " << c.step;
  }
}

// The waypoint is tested for equality, not for having been passed. From $F1 at speed 2 the actor
// goes to $EF and misses $F0, so after 20 runs it is 40 dots on and still in step 9. Changing a
// speed or a start position therefore means checking that the waypoint is still hit exactly.
TEST(SceneOne, AnActorSteppingPastItsWaypointKeepsTheStepRunning) {
  SceneRig s(true);
  s.scene(1, 9);
  for (uint16_t i = 0; i < 5; ++i) s.put(i, plain_actor(i));
  Actor two = plain_actor(2);
  two.x = 0xF1;
  two.hspeed = 2;
  two.hdir = 1;
  s.put(2, two);
  for (int f = 0; f < 20; ++f) ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 9u);
  EXPECT_EQ(s.actor(2, obj_x), uint16_t(0xF1 - 40));
  EXPECT_TRUE(s.sound->commands.empty());
}

// The bit is $0004. Actor 2 starts with it set and actor 3 with it clear, and since both are
// inverted in the same run they stay opposite. The change shows in runs 6 and 12, after which the
// counter is back at 0.
TEST(SceneOne, BlinkInvertsTheTileBitOfActorsTwoAndThreeEverySixthRun) {
  SceneRig s(true);
  s.scene(1, 9);
  for (uint16_t i = 0; i < 5; ++i) s.put(i, plain_actor(i));
  s.set_actor(2, obj_attr, 0x2104);
  s.set_actor(3, obj_attr, 0x2100);
  s.rig.set(ram_scene_blink, 0);
  std::vector<uint16_t> seen;
  for (int f = 1; f <= 12; ++f) {
    ASSERT_TRUE(s.step_run().finished);
    seen.push_back(s.actor(2, obj_attr));
    EXPECT_EQ(s.actor(3, obj_attr), s.actor(2, obj_attr) ^ 0x0004u);
  }
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x2104, 0x2104, 0x2104, 0x2104, 0x2104, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100,
                                         0x2100, 0x2104}));
  EXPECT_EQ(s.rig.get(ram_scene_blink), 0u);
}

// The tile goes $2400 + 2 = $2402, then - 4 = $23FE, + 1 = $23FF and + 8 = $2407: a word with its
// top bit set, such as $8004, is taken off. The fourth run finds $0003 next and $FFFF after it,
// which ends the list and hides the actor.
TEST(SceneOne, StepsFifteenToNineteenRunTheTileListThenEndTheScene) {
  SceneRig s(true);
  s.scene(1, 15);
  for (uint16_t i = 0; i < 5; ++i) s.put(i, plain_actor(i));
  s.set_actor(4, obj_hidden, 1);
  s.set_actor(4, obj_attr, 0x2400);
  // Each run steps the tile by the word at A1, then reads the size from the
  // next word when it is negative, else from the one after it.
  s.rig.rom().put_words(rom_scene1_tile_steps, {0x0002, 0x8004, 0x0001, 0x0008, 0x0003, 0xFFFF});
  s.rig.install();
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 16u);
  EXPECT_EQ(s.rig.get(ram_timer), 30u);
  EXPECT_EQ(g_cpu.a[1], rom_scene1_tile_steps);
  mark_vram();
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 17u);
  EXPECT_EQ(s.actor(4, obj_hidden), 0u);
  EXPECT_EQ(GameRig::vram16(vram_sprites), kVramUntouched) << "step 16 writes the command only";
  struct Expect {
    uint16_t tile, x, y, link;
  };
  // Position and link word change together with the size read for the run, so the tile picture
  // stays in place as it grows and shrinks.
  const Expect runs[] = {{0x2402, 0xF8, 0x94, 0x0505}, {0x23FE, 0xF0, 0x94, 0x0D05}, {0x23FF, 0xFB, 0x9C, 0x0005}};
  for (const Expect& e : runs) {
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.actor(4, obj_attr), e.tile);
    EXPECT_EQ(s.actor(4, obj_x), e.x);
    EXPECT_EQ(s.actor(4, obj_y), e.y);
    EXPECT_EQ(s.actor(4, obj_link), e.link);
    EXPECT_EQ(s.rig.get(ram_timer), 1u);
    EXPECT_EQ(s.step(), 17u);
  }
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 18u);
  EXPECT_EQ(s.actor(4, obj_hidden), 1u);
  EXPECT_EQ(s.actor(4, obj_attr), 0x2407u);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 19u);
  EXPECT_EQ(s.rig.get(ram_timer), 60u);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.exit, kNextLevel);
  EXPECT_EQ(s.rig.get(ram_scene_number), 0u);
}

// ---- scene 2 ----

TEST(SceneTwo, TheLegsCopyTheNextPairAtTheirTurningPointsThenTheSceneEnds) {
  // Even legs run right to $1E0 and odd legs left to $70. Each pair starts 8 dots short at speed
  // 4, so the first run stops one move short and the second turns. At the turn the next pair is
  // copied in, which is why each leg begins by checking actor 1's tile.
  SceneRig s(true);
  s.scene(2, 6);
  const uint16_t turn[5] = {0x1E0, 0x70, 0x1E0, 0x70, 0x1E0};
  for (uint16_t leg = 0; leg < 5; ++leg) {
    for (uint16_t i = 0; i < 2; ++i) {
      Actor a = plain_actor(2 * leg + i);
      a.hspeed = 4;
      a.hdir = (leg % 2) ? 1 : 0;
      a.x = uint16_t((leg % 2) ? turn[leg] + 8 : turn[leg] - 8);
      a.hidden = 1;  // drawn all the same
      put_actor(s.rig, ram_scene2_actors.at(leg).addr + 16u * i, a);
    }
  }
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 7u);
  EXPECT_EQ(s.rig.get(ram_timer), 110u);
  const uint16_t timers[5] = {70, 70, 80, 15, 180};
  for (uint16_t leg = 0; leg < 5; ++leg) {
    EXPECT_EQ(s.actor(1, obj_attr), plain_actor(2 * leg + 1).tile) << "leg " << leg;
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.step(), 7u + leg) << "one move short";
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.step(), 8u + leg);
    EXPECT_EQ(s.rig.get(ram_timer), timers[leg]);
    EXPECT_EQ(s.log.count(kWalkA), 2);
    EXPECT_EQ(sprite_entry(1).tile, plain_actor(2 * leg + 1).tile) << "both drawn, hidden or not";
    EXPECT_EQ(sprite_entry(2), (SpriteEntry{0, 0, 0, 0}));
  }
  EXPECT_EQ(s.actor(0, actor_vspeed), 0u) << "leg 5 stops both";
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.exit, kNextLevel);
  EXPECT_EQ(s.rig.get(ram_scene_number), 0u);
}

// ---- scene 3 ----

TEST(SceneThree, StepSixRelocatesTheTileListsAndSetsTheScripts) {
  // The three zeros among the counts, at places 1, 4 and 8, make the skip happen three times: 12
  // turns and 3 skipped words account for the 15 tile words.
  SceneRig s;
  s.scene(3, 6);
  const uint16_t counts[14] = {4, 0, 8, 2, 0, 6, 1, 1, 0, 3, 2, 2, 5, 7};
  for (int i = 0; i < 15; ++i) s.rig.ram16(ram_scene3_tiles.addr + 2u * uint32_t(i), uint16_t(0xA000 + i));
  for (int i = 0; i < 14; ++i) s.rig.ram16(ram_scene3_counts.addr + 2u * uint32_t(i), counts[i]);
  for (int i = 0; i < 14; ++i) s.rig.ram16(ram_scene3_more_tiles.addr + 2u * uint32_t(i), 0xC000);
  for (int i = 0; i < 7; ++i) put_actor(s.rig, ram_scene3_actors.addr + 16u * uint32_t(i), plain_actor(i));
  ASSERT_TRUE(s.step_run().finished);
  // The model: OR the running sum into the next word, a zero count skips a word of both lists.
  // With three zeros the last turn reads past the 14 counts, into scene 4's actors (zero
  // here); the sum it makes there goes unused.
  auto count_word = [&](size_t i) { return i < 14 ? counts[i] : uint16_t(0); };
  std::vector<uint16_t> expect(15);
  for (int i = 0; i < 15; ++i) expect[size_t(i)] = uint16_t(0xA000 + i);
  uint16_t d0 = 0x02BF;
  size_t t = 0, c = 0;
  // Worked start: word 0 gets $02BF, and count 4 makes the sum $02C3 for word 1. Count 1 is 0, so
  // word 2 stays $A002 and the next count, 8, is added instead: word 3 gets $02CB.
  for (int k = 0; k < 12; ++k) {
    expect[t++] |= d0;
    if (count_word(c) == 0) ++t, ++c;
    d0 = uint16_t(d0 + count_word(c++));
  }
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(s.rig.ram16(ram_scene3_tiles.addr + 2u * uint32_t(i)), expect[size_t(i)]) << "tile word " << i;
  // The second list needs no counts; its words lie 4 apart, $0303, $0307 and so on to $0337. Actor
  // 6 below takes the next value in the row, $033B.
  for (int k = 0; k < 14; ++k)
    EXPECT_EQ(s.rig.ram16(ram_scene3_more_tiles.addr + 2u * uint32_t(k)), uint16_t(0xC000 | (0x0303 + 4 * k)));
  EXPECT_EQ(GameRig::cram(40), 0x0888u);
  EXPECT_EQ(s.actor(6, obj_attr), uint16_t(plain_actor(6).tile | 0x033B));
  EXPECT_EQ(s.actor(0, obj_x), plain_actor(0).x);
  // Step 6 leaves both script pointers in registers, and the later steps read them from there in
  // the following frames.
  EXPECT_EQ(g_cpu.a[2], rom_scene3_group_lists);
  EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[0]);
  EXPECT_EQ(s.sound->commands, std::vector<uint8_t>{snd_scene3});
  EXPECT_EQ(s.step(), 7u);
}

// Scene 3 from step 7 with scripts in the ROM: the group lists at $00ED92
// (two groups, then the end), actor 2's walks of two tiles each.
struct SceneThree : SceneRig {
  // Enters scene 3 directly at step 7, with the scripts written to ROM and A2 and A3 set as step 6
  // would leave them. Each group list has one word for each of actors 3, 4 and 5, and a zero word
  // hides its actor for that run.
  SceneThree() {
    SyntheticRom& rom = rig.rom();
    rom.put32(rom_scene3_group_lists, 0x00F000);
    rom.put32(rom_scene3_group_lists + 4, 0x00F010);
    rom.put32(rom_scene3_group_lists + 8, 0xFFFFFFFF);
    rom.put_words(0x00F000, {0x2501, 0x0000, 0x2503});
    rom.put_words(0x00F010, {0x0000, 0x2602, 0x2603});
    for (int w = 0; w < 3; ++w) {
      // Each walk is a table of two pointers and an end mark, each pointer leading to one tile
      // word. Walk 1 points to $00F110 and $00F112, which hold $2710 and $2711, so the tile tells
      // both the walk and the place in it.
      rom.put32(rom_scene3_walk[w], 0x00F100 + 0x10u * uint32_t(w));
      rom.put32(rom_scene3_walk[w] + 4, 0x00F102 + 0x10u * uint32_t(w));
      rom.put32(rom_scene3_walk[w] + 8, 0xFFFFFFFF);
      rom.put_words(0x00F100 + 0x10u * uint32_t(w), {uint16_t(0x2700 + 0x10 * w), uint16_t(0x2701 + 0x10 * w)});
    }
    rig.install();
    scene(3, 7);
    for (uint16_t i = 0; i < 7; ++i) put(i, plain_actor(i));
    // Actor 6 stays out of the picture until the end of step 9 shows it, so the drawn list has to
    // skip it.
    set_actor(6, obj_hidden, 1);
    g_cpu.a[2] = rom_scene3_group_lists;
    g_cpu.a[3] = rom_scene3_walk[0];
  }
};

// Links follow the drawn entries, not the actor numbers: with actors 4 and 6 hidden, actor 5 is
// the fifth entry and links to 5, the end entry. The second run uses the second pointer of each
// script, meets the end mark and puts both registers back to the start within that same run.
TEST(SceneThree, EveryRunTakesTheTilesFromTheScriptsAndDrawsLinkedEntries) {
  SceneThree s;
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.actor(2, obj_attr), 0x2700u);
  EXPECT_EQ(s.actor(3, obj_attr), 0x2501u);
  EXPECT_EQ(s.actor(4, obj_hidden), 1u) << "a zero word hides the actor";
  EXPECT_EQ(s.actor(5, obj_attr), 0x2503u);
  // Drawn: 0, 1, 2, 3, 5 linked 1 to 5, then the end entry.
  const uint16_t drawn[5] = {0, 1, 2, 3, 5};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(sprite_entry(k).size_link, uint16_t(0x0500 | (k + 1))) << k;
    EXPECT_EQ(sprite_entry(k).x, plain_actor(drawn[k]).x) << k;
  }
  EXPECT_EQ(sprite_entry(5), (SpriteEntry{0, 0, 0, 0}));
  EXPECT_EQ(g_cpu.a[2], rom_scene3_group_lists + 4);
  EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[0] + 4);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.actor(4, obj_attr), 0x2602u);
  EXPECT_EQ(s.actor(4, obj_hidden), 0u);
  EXPECT_EQ(s.actor(3, obj_hidden), 1u);
  EXPECT_EQ(g_cpu.a[2], rom_scene3_group_lists) << "the groups start again";
  EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[0]) << "the walk starts again";
  EXPECT_EQ(s.step(), 7u);
}

// One move takes y from $131 to $130 and x from $E7 to $E6. The first is the end of step 8, the
// second a waypoint of step 9, so both are met in one run. Step 9's tests must come after the
// change of step, not in the next frame, when x would have moved on.
TEST(SceneThree, StepEightReachingY130RunsTheStepNineTestsInTheSameFrame) {
  SceneThree s;
  s.rig.set(ram_scene_step, 8);
  Actor two = plain_actor(2);
  two.vspeed = 1, two.vdir = 1, two.y = 0x131;
  two.hspeed = 1, two.hdir = 1, two.x = 0xE7;
  s.put(2, two);
  g_cpu.a[3] = rom_scene3_walk[1];
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 9u);
  EXPECT_EQ(s.rig.ram32(ram_actor(2).addr), 0x01010101u) << "x $E6 in the same frame";
  EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[1] + 4);
}

// The speeds are 0, so actor 2 is tested exactly where it is put. The four bytes are vertical
// speed, horizontal speed, vertical direction and horizontal direction: $03010000 is 3 down and 1
// right. The last row, x $D1, matches no waypoint and shows the bytes left alone.
TEST(SceneThree, WaypointsOfStepsSevenToElevenAsTheTableGivesThem) {
  struct Case {
    uint16_t step;
    uint16_t x, y;   // actor 2 after its move (it does not move here)
    uint32_t bytes;  // actor 2 +0..+3 after
    uint16_t next;
  };
  const Case cases[] = {
      {7, 0x11E, 0x90, 0x01010000, 8}, {8, 0x80, 0xB0, 0x02010000, 8}, {8, 0x80, 0xD0, 0x03010000, 8},
      {9, 0xE6, 0x90, 0x01010101, 9},  {9, 0xE0, 0x90, 0x00010001, 9}, {9, 0xDE, 0x90, 0x01010000, 9},
      {9, 0xD8, 0x90, 0x01010101, 9},  {9, 0xD4, 0x90, 0x00000001, 9}, {9, 0xD0, 0x90, 0x00000000, 10},
      {9, 0xD1, 0x90, 0x00000000, 9},
  };
  for (const Case& c : cases) {
    SceneThree s;
    s.rig.set(ram_scene_step, c.step);
    Actor two = plain_actor(2);
    two.x = c.x;
    two.y = c.y;
    s.put(2, two);
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.step(), c.next) << "step " << c.step << " x $" << std::hex << c.x;
    EXPECT_EQ(s.rig.ram32(ram_actor(2).addr), c.bytes) << "step " << c.step << " x $" << std::hex << c.x;
    if (c.next == 10) {
      EXPECT_EQ(s.actor(6, obj_hidden), 0u);
      EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[2]);
    }
    if (c.next == 8 && c.step == 7) {
      EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[1]);
    }
  }
  // Step 10: A3 walks to its end, steps back one and step 11 follows.
  SceneThree s;
  s.rig.set(ram_scene_step, 10);
  g_cpu.a[3] = rom_scene3_walk[2];
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 10u);
  // The first run moved A3 to the second pointer. This one comes to the end mark and steps back to
  // that pointer, so the last tile stays up during step 11.
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 11u);
  EXPECT_EQ(g_cpu.a[3], rom_scene3_walk[2] + 4);
  // Step 11: actor 3 at x $10 ends the scene.
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.exit, 0u);
  // The step waits for actor 3 to be at this x; with its starting $130 the run before did not end
  // the scene.
  s.set_actor(3, obj_x, 0x10);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.exit, kNextLevel);
}

// ---- scene 4 and the end sequence ----

TEST(SceneFour, StepSevenAdvancesOnASignedComparison) {
  // The move of 1 comes before the test, so the values compared are $E9, $E7 and $FFF0. Taken as
  // unsigned, $FFF0 would be far past the waypoint; as a signed word it is -16 and the step goes
  // on.
  for (const auto& [x, advances] : {std::pair<uint16_t, bool>{0xE8, true}, {0xE6, false}, {0xFFEF, false}}) {
    SceneRig s;
    s.scene(4, 7);
    for (uint16_t i = 0; i < 4; ++i) s.put(i, plain_actor(i));
    s.set_actor(0, obj_x, x);
    s.rig.ram8(ram_actor(0, actor_hspeed).addr, 1);
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.step(), advances ? 8u : 7u) << "x $" << std::hex << x + 1;
    EXPECT_EQ(s.rig.get(ram_timer), advances ? 120u : 0u);
  }
}

// Runs scene 4 through to its end in one rig, with positions set by hand before the waypoints to
// save frames.
TEST(SceneFour, StepsSixToFortySevenAsTheTableGivesThem) {
  SceneRig s;
  s.scene(4, 6);
  for (uint16_t i = 0; i < 4; ++i) {
    Actor a = plain_actor(i);
    if (i < 2) a.hspeed = 1, a.vdir = 1;
    if (i >= 2) a.hidden = 1;
    a.y = 0x114;
    put_actor(s.rig, ram_scene4_actors.addr + 16u * i, a);
  }
  // The byte script of step $45, one tile offset a run: 0, then 8, and the run that takes $10
  // finds the negative $80 behind it and goes on to step $46.
  s.rig.rom().put_bytes(rom_scene4_bytes, std::vector<uint8_t>{0x00, 0x08, 0x10, 0x80}.data(), 4);
  s.rig.install();
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.sound->commands, std::vector<uint8_t>{snd_scene4});
  EXPECT_EQ(s.step(), 7u);
  s.set_actor(0, obj_x, 0xE7);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 8u);
  // 60 frames of steps 8 to $43: animation and drawing only.
  const uint16_t x0 = s.actor(0, obj_x);
  // $44 - 8 = 60, so each of these steps takes one run.
  for (int f = 0; f < 60; ++f) ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 0x44u);
  EXPECT_EQ(s.actor(0, obj_x), x0) << "no moves";
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 0x45u);
  EXPECT_EQ(s.actor(0, obj_attr), 0x233Cu);
  EXPECT_EQ(s.actor(1, obj_attr), 0x2340u);
  // $45: one byte a run.
  for (uint8_t b : {0x00, 0x08}) {
    ASSERT_TRUE(s.step_run().finished);
    EXPECT_EQ(s.actor(2, obj_attr), uint16_t(0x2344 + b));
    // Both actors show the same tile. $0800 is the horizontal flip bit of the tile word, so actor
    // 3 is the mirror image of actor 2.
    EXPECT_EQ(s.actor(3, obj_attr), uint16_t((0x2344 + b) | 0x0800));
    EXPECT_EQ(s.actor(2, obj_hidden), 0u);
    EXPECT_EQ(s.step(), 0x45u);
  }
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.step(), 0x46u);
  // D2 ends as the number of shown actors plus one, because it holds the next link number. The
  // actors are hidden again after the drawing, so this register is what shows that they were still
  // drawn in this run.
  EXPECT_EQ(g_cpu.d[2] & 0xFFFF, 5u) << "the draw saw all four actors";
  EXPECT_EQ(s.actor(0, obj_attr), 0x2364u);
  EXPECT_EQ(s.actor(1, obj_attr), 0x2348u);
  EXPECT_EQ(s.actor(2, obj_hidden), 1u);
  EXPECT_EQ(s.actor(0, actor_vspeed), 0x0200u);
  // $46: six actors move (two more than drawn): actor 4 and 5 too.
  const uint16_t y4 = s.actor(4, obj_y);
  // Actor 5 gets a speed of its own, so its changed y shows that the move loop reaches it. Actor 4
  // has none and must stay where it is.
  s.rig.ram8(ram_actor(5, actor_vspeed).addr, 1);
  const uint16_t y5 = s.actor(5, obj_y);
  // One move up by 2 gives $110, a multiple of $10, and the tiles step by 4: $2364 to $2368. Actor
  // 1 follows $1C lower, $234C.
  s.set_actor(0, obj_y, 0x112);
  s.set_actor(1, obj_y, 0x112);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.actor(5, obj_y), uint16_t(y5 + 1));
  EXPECT_EQ(s.actor(4, obj_y), y4);
  EXPECT_EQ(s.actor(0, obj_y), 0x110u);
  EXPECT_EQ(s.actor(0, obj_attr), 0x2368u);
  EXPECT_EQ(s.actor(1, obj_attr), uint16_t(0x2368 - 0x1C));
  EXPECT_EQ(g_cpu.d[2] & 0xFFFF, 3u);
  // On up to y $B0: the tiles step at every $10, then both are hidden.
  int frames = 0;
  // From $110 to $B0 at 2 a run takes 48 runs; the limit of 200 keeps a step that does not end
  // from hanging the test. The tile steps at $110, $100, $F0, $E0, $D0 and $C0, six times in all,
  // giving $237C.
  while (s.step() == 0x46 && frames < 200) {
    ASSERT_TRUE(s.step_run().finished);
    ++frames;
  }
  EXPECT_EQ(s.step(), 0x47u);
  EXPECT_EQ(s.actor(0, obj_attr), uint16_t(0x2364 + 6 * 4));
  EXPECT_EQ(s.actor(0, obj_hidden), 1u);
  EXPECT_EQ(sprite_entry(0), (SpriteEntry{0, 0, 0, 0})) << "drawn again with nothing shown";
  // $47: the end sequence, to the options screen.
  s.rig.set(ram_wait_lives, 0x8000);
  ASSERT_TRUE(s.step_run().finished);
  EXPECT_EQ(s.exit, kOptions);
}

// Lives of $7FFF, the largest value that is not negative, let the other player go on, so the
// sequence prepares the maze and returns through the interrupt's frame. Both ways of returning are
// run: with the game's PC hook and by the plain exception return.
TEST(SceneEnd, AlternatingGameWithLivesLeftReloadsTheMazeAndReturnsFromTheInterrupt) {
  for (bool hook : {false, true}) {
    SceneRig s;
    if (hook) s.rig.use_game_pc_hook();
    s.scene(4, 0x47);
    s.rig.set(ram_game_mode, kModeAlternate);
    s.rig.set(ram_wait_lives, 0x7FFF);
    std::vector<uint16_t> colours;
    for (int i = 0; i < 48; ++i) colours.push_back(test_colour(i + 16));
    for (size_t i = 0; i < colours.size(); ++i) s.rig.rom().put16(rom_end_colours + 2 * uint32_t(i), colours[i]);
    s.rig.install();
    s.pad = 0;
    const GameRun r = s.frame();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(s.raster_waits, 0x0600 + 1) << "the whole wait, then one more";
    // One read at the frame's entry and then one for each of the $0600 counts of the wait, none of
    // which finds Start pressed.
    EXPECT_EQ(s.log.count(kPads), 1 + 0x0600);
    std::vector<uint32_t> reload;
    // The pad reads and raster waits would fill the log with thousands of entries, so they are
    // taken out and the order of the rest is compared.
    for (uint32_t a : s.log.calls)
      if (a != kPads && a != 0x0004E8) reload.push_back(a);
    EXPECT_EQ(reload,
              (std::vector<uint32_t>{kEndScreen, kSpriteList, kClearCram, kClearPlane, kTilesA, kTilesB, kTilesD}));
    for (int i = 0; i < 48; ++i) EXPECT_EQ(GameRig::cram(16 + i), colours[size_t(i)]) << i;
    // Register 12 at 0 selects the 32-cell screen width, and $10 in register 16 a plane 32 cells
    // wide and 64 high.
    EXPECT_EQ(g_machine.vdp.reg[12], 0x00);
    EXPECT_EQ(g_machine.vdp.reg[16], 0x10);
    EXPECT_EQ(s.rig.get(ram_p1_lives), 0xFFFFu);
    EXPECT_EQ(s.rig.get(ram_scene_number), 0u);
    EXPECT_EQ(s.rig.get(ram_round_state), 4u);
    EXPECT_EQ(s.exit, 0u);
    if (hook) {
      EXPECT_EQ(r.unwind, kUnwindAll) << "the hook takes the return at $00EBD6";
      EXPECT_EQ(driver_state()->resume_a7, kStackTop);
    } else {
      EXPECT_EQ(r.unwind, 1);
      EXPECT_EQ(g_cpu.a[7], kStackTop);
      EXPECT_EQ(g_cpu.pc, kIdlePc);
      EXPECT_EQ(g_cpu.sr, 0x2000);
    }
  }
}

// Each case breaks one of the two conditions for going on: the first has the right mode but
// negative lives, the second has lives but the wrong mode. Both have to end at the options screen.
TEST(SceneEnd, OtherwiseTheOptionsAreResetAndTheOptionsScreenFollows) {
  struct Case {
    uint16_t mode, lives;
  };
  for (const Case c : {Case{kModeAlternate, 0x8000}, Case{kModeOnePlayer, 0x7FFF}}) {
    SceneRig s;
    s.scene(4, 0x50);
    s.rig.set(ram_game_mode, c.mode);
    s.rig.set(ram_wait_lives, c.lives);
    // Starts from 3 so that the 0 expected below has to come from the reset.
    s.rig.set(ram_level_complete, 3);
    s.pad = btn_start;  // the wait ends at once
    s.rig.set(ram_scene_number, 4);
    s.rig.set(ram_timer, 0);
    // Start in scene 4 goes the same way.
    ASSERT_TRUE(s.frame().finished);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(s.rig.ram16(ram_option_descs.addr + 6u * i), 4u) << i;
    EXPECT_EQ(s.rig.get(ram_start_level_desc), 1u);
    EXPECT_EQ(s.rig.get(ram_start_level_value), 1u);
    EXPECT_EQ(s.rig.get(ram_start_level_max), 7u);
    EXPECT_EQ(s.rig.get(ram_options_counter), 0xFFFFu);
    EXPECT_EQ(s.rig.get(ram_level_complete), 0u);
    EXPECT_EQ(s.rig.get(ram_scene_number), 0u);
    EXPECT_EQ(s.exit, kOptions);
  }
}

// ---- the actor routines, the frame tick and the stub ----

TEST(SceneActors, DrawWritesShownActorsLinkedAndAllHiddenOnlyTheEndEntry) {
  {
    GameRig rig;
    rig.units({17});
    rig.install();
    // With all four actors hidden the draw still has to write the end entry, or the last frame's
    // sprites would stay on screen.
    for (uint16_t i = 0; i < 4; ++i) {
      put_actor(rig, ram_actor(i).addr, plain_actor(i));
      rig.ram16(ram_actor(i, obj_hidden).addr, 1);
    }
    mark_vram();
    const GameRun r = rig.run(kDraw);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.cycles, 264u);
    EXPECT_EQ(g_cpu.d[2], 1u);
    EXPECT_EQ(g_cpu.d[1] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(sprite_entry(0), (SpriteEntry{0, 0, 0, 0}));
    EXPECT_EQ(GameRig::vram16(vram_sprites + 8), kVramUntouched);
  }
  GameRig rig;
  rig.units({17});
  rig.install();
  for (uint16_t i = 0; i < 4; ++i) put_actor(rig, ram_actor(i).addr, plain_actor(i));
  // Any nonzero word hides an actor: here $8000, above 1. Actor 2 then becomes the second entry
  // and its link is 2, put into the low byte of its own word: $0F70 becomes $0F72. The size in the
  // high byte is kept.
  rig.ram16(ram_actor(1, obj_hidden).addr, 0x8000);
  rig.ram16(ram_actor(2, obj_link).addr, 0x0F70);
  ASSERT_TRUE(rig.run(kDraw).finished);
  EXPECT_EQ(sprite_entry(0), (SpriteEntry{plain_actor(0).y, 0x0501, plain_actor(0).tile, plain_actor(0).x}));
  EXPECT_EQ(sprite_entry(1), (SpriteEntry{plain_actor(2).y, 0x0F72, plain_actor(2).tile, plain_actor(2).x}));
  EXPECT_EQ(sprite_entry(2).size_link, 0x0503u);
  EXPECT_EQ(sprite_entry(3), (SpriteEntry{0, 0, 0, 0}));
  EXPECT_EQ(g_cpu.d[2], 4u);
  EXPECT_EQ(g_cpu.a[0], ram_actor(4).addr);
}

// The sums wrap: $FFFF + 1 = 0 and 3 - 5 = $FFFE. Direction $80 subtracts just as 1 does, since
// the byte is tested for nonzero.
TEST(SceneActors, MoveAddsOrSubtractsTheSpeedsAndWrapsAtSixteenBits) {
  GameRig rig;
  rig.units({17});
  rig.install();
  Actor a[4];
  a[0].vspeed = 3, a[0].hspeed = 1, a[0].x = 0xFFFF, a[0].y = 0x10;
  a[1].vspeed = 2, a[1].vdir = 1, a[1].hspeed = 5, a[1].hdir = 0x80, a[1].x = 3, a[1].y = 0x20;
  a[2].x = 0x1234, a[2].y = 0x4321, a[2].vdir = 1, a[2].hdir = 1;  // speed 0
  a[3].hspeed = 9, a[3].x = 0x50;
  for (uint16_t i = 0; i < 4; ++i) put_actor(rig, ram_actor(i).addr, a[i]);
  // The low word is the number of actors less one, so 2 moves three and leaves actor 3 alone. It
  // counts down to $FFFF, while the upper word $ABCD must come through unchanged.
  g_cpu.d[2] = 0xABCD0002;  // three actors
  ASSERT_TRUE(rig.run(kMove).finished);
  EXPECT_EQ(rig.ram16(ram_actor(0, obj_x).addr), 0x0000u) << "$FFFF + 1";
  EXPECT_EQ(rig.ram16(ram_actor(0, obj_y).addr), 0x13u);
  EXPECT_EQ(rig.ram16(ram_actor(1, obj_x).addr), 0xFFFEu);
  EXPECT_EQ(rig.ram16(ram_actor(1, obj_y).addr), 0x1Eu);
  EXPECT_EQ(rig.ram16(ram_actor(2, obj_x).addr), 0x1234u);
  EXPECT_EQ(rig.ram16(ram_actor(2, obj_y).addr), 0x4321u);
  EXPECT_EQ(rig.ram16(ram_actor(3, obj_x).addr), 0x50u) << "beyond D2's count";
  EXPECT_EQ(g_cpu.d[2], 0xABCDFFFFu);
  EXPECT_EQ(g_cpu.a[0], ram_actor(3).addr);
  EXPECT_EQ(g_cpu.d[1], 0u) << "the last speed byte read";
}

// Looks at the bus accesses themselves, since the position alone cannot show whether a direction
// byte was read. The two expected addresses are the speed bytes at +0 and +1.
TEST(SceneActors, ASpeedOfZeroNeverReadsTheDirectionBytes) {
  GameRig rig;
  rig.units({17});
  rig.install();
  Actor a;
  a.vdir = 1, a.hdir = 1;
  put_actor(rig, ram_actor(0).addr, a);
  g_cpu.d[2] = 0;
  const uint64_t before = g_bus_ring.count;
  const GameRun r = rig.run(kMove);
  ASSERT_TRUE(r.finished);
  std::vector<uint32_t> addresses;
  for (uint64_t n = before; n < g_bus_ring.count; ++n) {
    // The ring keeps the last 64 accesses, so this works while a run makes no more than that. One
    // actor, set by D2 = 0, keeps it short.
    const BusAccess& b = g_bus_ring.entries[n % 64];
    if ((b.address & 0xFFFFFF) >= ram_actor(0).addr && (b.address & 0xFFFFFF) < ram_actor(1).addr)
      addresses.push_back(b.address & 0xFFFFFF);
  }
  EXPECT_EQ(addresses, (std::vector<uint32_t>{ram_actor(0).addr, ram_actor(0).addr + 1}));
  EXPECT_EQ(r.cycles, 8u + 4u + (8 + 10) + (12 + 10) + 8 + 10 + 16);
}

// Uses unit 15's real walks, so it shows that the tile, sense and pattern pointers passed for each
// actor fit together: both tiles move on by 4, each from its own base.
TEST(SceneActors, AnimateStepsTheWalksOfActorsZeroAndOne) {
  GameRig rig;
  rig.units({15, 17});
  rig.install();
  rig.set(ram_scene_number, 4);
  put_actor(rig, ram_actor(0).addr, plain_actor(0));
  put_actor(rig, ram_actor(1).addr, plain_actor(1));
  rig.ram16(ram_actor(0, obj_attr).addr, 0x2058);
  rig.ram16(ram_actor(1, obj_attr).addr, 0x2080);
  ASSERT_TRUE(rig.run(kAnimate).finished);
  EXPECT_EQ(rig.ram16(ram_actor(0, obj_attr).addr), 0x205Cu);
  EXPECT_EQ(rig.ram16(ram_actor(1, obj_attr).addr), 0x2084u);
  EXPECT_EQ(g_cpu.a[0], ram_actor(1).addr);
  EXPECT_EQ(g_cpu.a[2], kPlayerPatternPack[1]);
  EXPECT_EQ(g_cpu.a[4], ram_player_anim_sense.at(1).addr);
}

TEST(SceneActors, TheWalkCallsAreMadeFromTheirOwnSites) {
  GameRig rig;
  rig.units({17});
  std::vector<uint32_t> returns;
  // On entry to the fake the top of the stack is the address the call pushed. Two different values
  // prove two separate call sites, where a count alone could not tell them from a loop.
  rig.fake(kWalkA, [&] { returns.push_back(glue_read32(g_cpu.a[7])); });
  rig.install();
  ASSERT_TRUE(rig.run(kAnimate).finished);
  EXPECT_EQ(returns, (std::vector<uint32_t>{0x00EC34, 0x00EC48}));
}

TEST(SceneActors, TickTurnsZeroIntoFFFFAndHandsOnToTheStubWithoutACharge) {
  GameRig rig;
  rig.units({17});
  // The fake stub is given a charge of 0, so the 16 cycles and one instruction measured below
  // belong to the tick alone.
  XlatFake& stub = rig.fake(kStub, {}, 0);
  rig.install();
  rig.set(ram_timer, 0);
  g_cpu.sr = 0x2700;
  const GameRun r = rig.run(kTick);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(rig.get(ram_timer), 0xFFFFu);
  EXPECT_EQ(stub.calls, 1);
  // 0 - 1 borrows, which sets X, C and N and leaves Z and V clear. The stub has to find these
  // flags as the subtraction left them.
  EXPECT_EQ(stub.at_entry.sr & 0x1F, kSrX | kSrC | kSrN);
  EXPECT_EQ(r.cycles, 16u);
  EXPECT_EQ(r.insns, 1u);
}

// The frame holds $2010, with the X flag set, so the restored status can be told from the usual
// $2000. Both ways take the 6 bytes off the stack; they differ in the cycles charged and in how
// far the unwind goes.
TEST(SceneActors, StubWithTheHookChargesNothingAndWithoutItReturnsFromTheException) {
  for (bool hook : {true, false}) {
    GameRig rig;
    rig.units({17});
    if (hook) rig.use_game_pc_hook();
    rig.install();
    g_cpu.a[7] = kFrameA7;
    rig.ram16(kFrameA7, 0x2010);
    rig.ram32(kFrameA7 + 2, kIdlePc);
    const GameRun r = rig.run(kStub);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(g_cpu.a[7], kStackTop);
    if (hook) {
      EXPECT_EQ(r.cycles, 0u);
      EXPECT_EQ(r.unwind, kUnwindAll);
    } else {
      EXPECT_EQ(r.cycles, 20u);
      EXPECT_EQ(r.unwind, 1);
      EXPECT_EQ(g_cpu.sr, 0x2010);
      EXPECT_EQ(g_cpu.pc, kIdlePc);
    }
    GameRig::clear_unwind();
  }
}

// ---- the call sites ----

// Each call of the scene routine returns to the address after its own site:
// the fakes record the return address they find on the stack.
TEST(SceneSites, EveryCallPushesItsOwnReturnAddress) {
  // Lists the calls expected in order, each with its return address. Return addresses are data the
  // game's stack holds, so a call made from the wrong site would leave different bytes there even
  // if the routine did the same work.
  struct Case {
    uint16_t scene, step;
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // target, return address
  };
  std::vector<Case> cases = {
      {1,
       1,
       {{kClearPlane, 0x00E084}, {kLivesRow, 0x00E08A}, {kScroll, 0x00E096}, {0x00454C, 0x00E0AE}, {kPrint, 0x00E0FE}}},
      {2,
       1,
       {{kClearPlane, 0x00E084}, {kLivesRow, 0x00E08A}, {kScroll, 0x00E096}, {0x00454C, 0x00E0C4}, {kPrint, 0x00E0FE}}},
      {1, 5, {{kPrint, 0x00E206}, {kSpriteList, 0x00E20C}}},
      {1, 8, {{kMove, 0x00E290}, {kWalkA, 0x00E2B6}, {kWalkA, 0x00E2DE}}},
      {1, 10, {{kMove, 0x00E290}, {kWalkB, 0x00E2BE}, {kWalkB, 0x00E2E6}}},
      {2, 8, {{kMove, 0x00E608}, {kWalkA, 0x00E61C}, {kWalkA, 0x00E630}}},
      {3, 8, {{kMove, 0x00E822}}},
      {4, 6, {{0x00454C, 0x00E9D8}}},
      {4, 7, {{kMove, 0x00E9E8}, {kAnimate, 0x00E9EC}, {kDraw, 0x00E9F0}}},
      {4, 9, {{kAnimate, 0x00EA18}, {kDraw, 0x00EA1C}}},
      {4, 0x45, {{kDraw, 0x00EA5C}}},
      {4, 0x46, {{kMove, 0x00EAD2}, {kDraw, 0x00EAD6}}},
      {4, 0x47, {{kEndScreen, 0x00EB4A}, {kPads, 0x00EB56}}},
  };
  for (const Case& c : cases) {
    GameRig rig;
    rig.units({15, 16, 17});
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t a :
         std::initializer_list<uint32_t>{kPads, kClearPlane, kLivesRow, kScroll, kPrint, kSpriteList, kMove, kAnimate,
                                         kDraw, kWalkA, kWalkB, kEndScreen, 0x00454C, 0x0004E8})
      rig.fake(a, [&seen, a] {
        const uint32_t ret = glue_read32(g_cpu.a[7]);
        // The pad read at the frame's entry returns to $00E008 and happens in each case, so it is
        // left out of the list. Another pad read belongs to the end sequence's wait and is
        // answered with Start, which ends the wait at once.
        if (!(a == kPads && ret == 0x00E008)) seen.emplace_back(a, ret);
        if (a == kPads && ret != 0x00E008) g_cpu.d[0] |= btn_start;
      });
    rig.fake(kStub);
    rig.fake(kOptions);
    rig.install();
    rig.set(ram_scene_number, c.scene);
    rig.set(ram_scene_step, c.step);
    rig.set(ram_wait_lives, 0x8000);
    rig.rom().put8(rom_scene4_bytes, 0x80);
    // These steps are entered without the ones before them, so the script pointers those would
    // have left in A2 and A3 are supplied here.
    g_cpu.a[2] = rom_scene3_group_lists;
    g_cpu.a[3] = rom_scene4_bytes;
    ASSERT_TRUE(rig.run(kScene).finished);
    EXPECT_EQ(seen, c.calls) << "scene " << c.scene << " step $" << std::hex << c.step;
  }
}

// ---- contract, table ----

void scene_contract_fakes(GameRig& rig) {
  // The pad fake clears just the low byte of D0, which is why the delay row may list D0.b and
  // nothing wider. The other fakes change no registers, so what the check sees comes from the
  // scene code itself.
  rig.fake(kPads, [] { g_cpu.d[0] = g_cpu.d[0] & ~0xFFu; });
  for (uint32_t a : std::initializer_list<uint32_t>{kStub, kNextLevel, kOptions, 0x00454C, kClearPlane, kLivesRow,
                                                    kScroll, kPrint, kSpriteList})
    rig.fake(a);
}

// Each string lists the registers the routine may change and how much of them: a change outside
// the list, or above the given width, is reported. The move row sets D2 to 3 first, because that
// register is its actor count and would otherwise be whatever the check put there.
const ContractRow kSceneRows[] = {
    {"scene frame under a delay", kScene, "D0.b",
     [](GameRig& r) {
       scene_contract_fakes(r);
       r.set(ram_scene_number, 1);
       r.set(ram_timer, 5);
     },
     false},
    {"scene 1, a step-8 run", kScene, "D0.l D1.l D2.l D6.w A0.l A2.l A4.l",
     [](GameRig& r) {
       scene_contract_fakes(r);
       r.set(ram_scene_number, 1);
       r.set(ram_scene_step, 8);
     },
     false},
    {"scene 4, a step-7 run", kScene, "D0.l D1.l D2.l D3.w D6.w A0.l A2.l A4.l",
     [](GameRig& r) {
       scene_contract_fakes(r);
       r.set(ram_scene_number, 4);
       r.set(ram_scene_step, 7);
     },
     false},
    {"animate", kAnimate, "D2.w D6.w A0.l A2.l A4.l", [](GameRig& r) { r.set(ram_scene_number, 4); }},
    {"draw", kDraw, "D1.l D2.l D3.w A0.l", nullptr},
    {"move", kMove, "D1.l D2.w A0.l", [](GameRig&) { g_cpu.d[2] = 3; }},
    {"tick", kTick, "",
     [](GameRig& r) {
       r.fake(kStub);
       r.set(ram_timer, 3);
     },
     false},
    // The generic path takes the frame off the stack by design (tested above).
    {"stub, the adapter's hook answering", kStub, "",
     [](GameRig& r) { r.harness().spec().pc_hook = [](uint32_t) { return 1; }; }, false},
};

TEST(SceneContract, RegistersAsTheirRowsSay) {
  for (const ContractRow& row : kSceneRows) expect_contract(row);
}

// Ties each address to its native function, so the tests above cannot pass against a row that
// points somewhere else.
TEST(SceneTable, TheSixRoutinesAreTheirEntries) {
  expect_native_rows({{kScene, rom_00E002},
                      {kAnimate, rom_00EC20},
                      {kDraw, rom_00EC4A},
                      {kMove, rom_00EC90},
                      {kTick, rom_00ECCA},
                      {kStub, rom_00ECCE}});
}

}  // namespace
