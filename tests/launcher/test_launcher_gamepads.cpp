// The gamepad list on SDL's virtual joysticks, and the colour key of the
// texture loader on generated TGA files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_texture.h"

namespace {

// Runs the gamepad module against SDL's virtual joysticks, and the picture loader and colour key
// against small generated files and the built assets. A gamepad test attaches devices, calls
// gamepad_refresh to open and list them, and then queries them by instance id; input tests also
// set values and pump SDL before querying. The module's open controllers outlive a single call, so
// the fixture closes them after each test. The texture tests need neither SDL nor the fixture.
class LauncherGamepads : public testing::Test {
 protected:
  void SetUp() override {
    // Set before SDL_Init so that the HIDAPI drivers are already off when SDL first looks for
    // devices.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    // Open controllers are closed while SDL is still running, before their devices are detached
    // and SDL_Quit ends the subsystem.
    gamepad_close_all();
    // Counts down because detaching a device shifts the indices of those after it.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
  }
  // A virtual controller with six axes and every button; its device index.
  int attach() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    // A method that returns a value cannot use ASSERT, so a failed attach is reported and the
    // negative index still reaches the caller.
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
  }
  // SDL finds only opened joysticks by instance id, so this gives null until gamepad_refresh has
  // opened the device.
  SDL_Joystick* joystick_of(int32_t instance) { return SDL_JoystickFromInstanceID(instance); }
  // Values set on a virtual device become readable only after an update, so call this between
  // setting them and querying the module.
  void pump() {
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
  }
  // Matches by instance id, since a position in the list need not equal a device index.
  int virtual_count(const GamepadInfo* list, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < SDL_NumJoysticks(); ++j)
        if (SDL_JoystickIsVirtual(j) && SDL_JoystickGetDeviceInstanceID(j) == list[i].instance_id) ++count;
    }
    return count;
  }
};

TEST_F(LauncherGamepads, ListsOpensAndForgetsControllers) {
  const int base = SDL_NumJoysticks();
  // The exact counts below hold only when the virtual device is the sole one.
  if (base > 0) GTEST_SKIP() << "real controllers are connected";
  const int index = attach();
  ASSERT_TRUE(SDL_IsGameController(index));
  GamepadInfo list[8];
  testing::internal::CaptureStderr();
  ASSERT_EQ(gamepad_refresh(list, 8, false), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[launcher] gamepad opened: id="), std::string::npos) << log;
  EXPECT_GT(list[0].name[0], 0);
  // An SDL GUID has 16 bytes, which makes 32 hex digits.
  EXPECT_EQ(std::string(list[0].guid).size(), 32u);
  EXPECT_EQ(gamepad_open_count(), 1);
  // Opened once only.
  testing::internal::CaptureStderr();
  EXPECT_EQ(gamepad_refresh(list, 8, false), 1);
  // Silence on the second refresh shows that the open controller was reused, as opening one writes
  // a log line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  EXPECT_EQ(gamepad_refresh(list, 8, false), 0);
  EXPECT_EQ(gamepad_open_count(), 0);
  // With nothing open, this id belongs to no open controller: such an id reads as idle with no
  // buttons held.
  EXPECT_EQ(gamepad_is_idle(list[0].instance_id), 1);
  EXPECT_EQ(gamepad_button_mask(list[0].instance_id), 0u);
  EXPECT_EQ(gamepad_refresh(nullptr, 8, false), 0);
  EXPECT_EQ(gamepad_refresh(list, 0, false), 0);
}

TEST_F(LauncherGamepads, NineControllersListEight) {
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "real controllers are connected";
  for (int i = 0; i < 9; ++i) attach();
  GamepadInfo list[12];
  testing::internal::CaptureStderr();
  // The list has room for 12, so the limit of 8 comes from gamepad_refresh and not from the
  // capacity passed in. The ninth device is not opened either.
  EXPECT_EQ(gamepad_refresh(list, 12, false), 8);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(virtual_count(list, 8), 8);
  EXPECT_EQ(gamepad_open_count(), 8);
}

TEST_F(LauncherGamepads, IdleUntilAnAxisPassesTheThresholdOrAButtonIsHeld) {
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "real controllers are connected";
  attach();
  GamepadInfo list[8];
  testing::internal::CaptureStderr();
  ASSERT_EQ(gamepad_refresh(list, 8, false), 1);
  testing::internal::GetCapturedStderr();
  const int32_t id = list[0].instance_id;
  SDL_Joystick* js = joystick_of(id);
  ASSERT_NE(js, nullptr);
  struct Case {
    int16_t value;
    int idle;
  } cases[] = {{0, 1}, {7999, 1}, {-7999, 1}, {8000, 0}, {-8000, 0}};
  // The threshold itself counts as movement in both directions: 7999 is still idle, 8000 is not.
  for (const Case& c : cases) {
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, c.value);
    pump();
    EXPECT_EQ(gamepad_is_idle(id), c.idle) << c.value;
  }
  // The last case left the axis at -8000; centring it makes the button the only reason for not
  // being idle.
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 1);
  pump();
  EXPECT_EQ(gamepad_is_idle(id), 0);
  // Each button's bit is its SDL index: START is 6, so the mask is 64.
  EXPECT_EQ(gamepad_button_mask(id), 1u << SDL_CONTROLLER_BUTTON_START);
}

TEST_F(LauncherGamepads, NoGyroNeverGivesASample) {
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "real controllers are connected";
  attach();
  GamepadInfo list[8];
  testing::internal::CaptureStderr();
  // Covers asking for the gyro, asking again and no longer asking, on a device without a gyro
  // sensor.
  for (bool want : {false, true, true, false}) {
    ASSERT_EQ(gamepad_refresh(list, 8, want), 1);
    EXPECT_EQ(list[0].gyro_valid, 0) << want;
  }
  testing::internal::GetCapturedStderr();
}

// A 24-bit TGA: first pixel the backdrop, then pixels that differ from it.
std::string write_tga24(const std::vector<std::array<uint8_t, 3>>& rgb) {
  char tmpl[] = "/tmp/tvx_tga_XXXXXX";
  const int fd = mkstemp(tmpl);
  close(fd);
  FILE* f = std::fopen(tmpl, "wb");
  uint8_t header[18] = {};
  header[2] = 2;
  // Only the low byte of the width is filled in, so a row can have at most 255 pixels.
  header[12] = uint8_t(rgb.size());
  header[14] = 1;
  header[16] = 24;
  header[17] = 0x20;
  std::fwrite(header, 1, sizeof header, f);
  for (const auto& p : rgb) {
    // TGA stores each pixel as blue, green, red.
    const uint8_t bgr[3] = {p[2], p[1], p[0]};
    std::fwrite(bgr, 1, 3, f);
  }
  std::fclose(f);
  return tmpl;
}

TEST(LauncherTexture, ColourKeyTakesDifferencesUpToTheTolerance) {
  const std::string path = write_tga24({{100, 100, 100}, {124, 100, 100}, {100, 76, 100},
                                        {100, 100, 125}, {76, 124, 124}, {200, 20, 30}});
  EXPECT_EQ(image_tga_depth(path.c_str()), 24);
  int w = 0, h = 0;
  unsigned char* px = image_load_rgba(path.c_str(), &w, &h);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 1);
  // Changes alpha in place. The tolerance applies to each channel by itself: {76, 124, 124} is 24
  // away in all three and is keyed out although the differences add up to 72.
  image_color_key(px, w, h, 24);
  const int alpha[6] = {px[3], px[7], px[11], px[15], px[19], px[23]};
  EXPECT_EQ(alpha[0], 0);    // the backdrop itself
  EXPECT_EQ(alpha[1], 0);    // +24
  EXPECT_EQ(alpha[2], 0);    // -24
  EXPECT_EQ(alpha[3], 255);  // +25
  EXPECT_EQ(alpha[4], 0);    // 24 in every channel
  EXPECT_EQ(alpha[5], 255);
  // Byte 20 is the red of pixel 5, at 5 * 4.
  EXPECT_EQ(px[20], 200);    // colours are kept
  image_free(px);
  std::remove(path.c_str());
}

TEST(LauncherTexture, BuiltPicturesBesideTheProgram) {
  std::string dir = TVX_PROGRAM_PATH;
  dir = dir.substr(0, dir.rfind('/')) + "/assets/img/";
  // The pad picture is 24-bit: the launcher keys out its flat backdrop.
  const std::string pad = dir + "pad_tralven.tga";
  EXPECT_EQ(image_tga_depth(pad.c_str()), 24);
  int w = 0, h = 0;
  unsigned char* px = image_load_rgba(pad.c_str(), &w, &h);
  ASSERT_NE(px, nullptr);
  image_color_key(px, w, h, 24);
  EXPECT_EQ(px[3], 0);                                    // backdrop corner
  // The centre must stay opaque, which shows that the tolerance does not eat into the pad.
  EXPECT_EQ(px[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4 + 3], 255);  // the pad itself
  image_free(px);
  for (const char* name : {"brand_tralven.tga", "verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga",
                           "verdict_none.tga", "memcard.tga", "cart_empty.tga", "cart_red.tga", "cart_blue.tga",
                           "cart_yellow.tga", "cart_green.tga"}) {
    // At 32 bits these pictures bring their own alpha channel, unlike the pad.
    EXPECT_EQ(image_tga_depth((dir + name).c_str()), 32) << name;
    unsigned char* p = image_load_rgba((dir + name).c_str(), &w, &h);
    EXPECT_NE(p, nullptr) << name;
    image_free(p);
  }
  EXPECT_EQ(image_tga_depth((dir + "boxart.tga").c_str()), -1);  // this game names no box art
}

TEST(LauncherTexture, UnloadableFilesGiveNothing) {
  // Starting from 7 makes the zero below prove that a failed load resets the size.
  int w = 7, h = 7;
  EXPECT_EQ(image_load_rgba(nullptr, &w, &h), nullptr);
  EXPECT_EQ(image_load_rgba("", &w, &h), nullptr);
  EXPECT_EQ(image_load_rgba("/nonexistent/x.tga", &w, &h), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(image_tga_depth("/nonexistent/x.tga"), -1);
  image_free(nullptr);
  LauncherTexture t{5, 1, 1};
  t.id = 0;
  // The test makes no window or GL context, so it covers just the two calls that have no texture
  // to delete.
  texture_delete(&t);  // name 0: nothing
  texture_delete(nullptr);
}

}  // namespace
