// Drives the in-game frontend on a real GL ES window (hidden, under the
// test's Xvfb) without the game: one scenario per run, named by argv[1],
// printing key=value lines for the test to check.
//
//   init      null title, stem and platform and a rate of 0; present frames;
//             shut down twice
//   fallback  a window without the OpenGL flag
//   gate      frames drawn at 250 % with an injected clock and a 60 Hz display
//   pause     the pause loop: redraws, script steps, frame advance, a close
//             after twelve redraws
//   audio     the host's GL-path sound rule on SDL's dummy device
//   rows      the in-game menu inside its System category on a 1024 x 768
//             window, the cursor on its first row, shot to argv[2]
//   layout    Dear ImGui's settings marked changed after the first frame,
//             with a short saving delay: the frame after which imgui.ini is
//             on disk, and whether shutdown wrote it again
#include <GLES2/gl2.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_links.h"
#include "chips/audio_out.h"
#include "chips/fm.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"

namespace {

SDL_Window* open_window(bool gl, int w, int h) {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (gl) flags |= frontend_gl_attributes();
  return SDL_CreateWindow("probe", 0, 0, w, h, flags);
}

FrontendHost null_host() {
  FrontendHost h{};
  h.frames_per_second = 0;
  h.default_preemptive_frames = 1;
  return h;
}

// A 320 x 224 frame: red left half, blue right half, a green top line.
std::vector<uint32_t> test_frame() {
  std::vector<uint32_t> px(512 * 224, 0);
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 320; ++x) px[size_t(y) * 512 + x] = y == 0 ? 0xFF00FF00u : (x < 160 ? 0xFFFF0000u : 0xFF0000FFu);
  return px;
}

int run_init() {
  SDL_Window* win = open_window(true, 640, 448);
  const FrontendHost host = null_host();
  std::printf("init=%d\n", frontend_init(win, &host));
  const FrontendState& s = *frontend_state();
  std::printf("title=%s\nstem=%s\nplatform=%s\n", s.title.c_str(), s.state_stem.c_str(), s.platform_id.c_str());
  std::printf("target_fps=%.3f\n", frontend_target_fps());
  std::printf("preemptive=%d\n", runtime_prefs()->emulation_preemptive_frames);
  std::printf("gl_version=%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  const std::vector<uint32_t> frame = test_frame();
  frontend_present(frame.data(), 512, 0, 224);  // width 0: nothing
  frontend_present(nullptr, 512, 320, 224);     // no pixels: nothing
  std::printf("presented_bad=%llu\n", (unsigned long long)s.frames_presented);
  frontend_set_native_size(320, 224);
  frontend_present(frame.data(), 512, 320, 224);
  std::printf("presented=%llu\n", (unsigned long long)s.frames_presented);
  std::printf("viewport=%d,%d,%d,%d\n", s.viewport.x, s.viewport.y, s.viewport.width, s.viewport.height);
  frontend_shutdown();
  std::printf("after_shutdown=%d\n", s.initialised ? 1 : 0);
  frontend_shutdown();
  frontend_present(frame.data(), 512, 320, 224);
  std::printf("after_second=%llu,%d\n", (unsigned long long)s.frames_presented, frontend_pause_loop());
  SDL_DestroyWindow(win);
  return 0;
}

int run_fallback() {
  SDL_Window* win = open_window(false, 320, 224);
  FrontendHost host = null_host();
  host.frames_per_second = 60;
  std::printf("init=%d\n", frontend_init(win, &host));
  std::fflush(stdout);
  const std::vector<uint32_t> frame = test_frame();
  frontend_present(frame.data(), 512, 320, 224);
  FrontendState& s = *frontend_state();
  s.paused = true;  // even a pause does not hold an inert frontend
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  std::printf("inert=%llu,%d,%d,%d,%d,%.1f\n", (unsigned long long)s.frames_presented, frontend_pause_loop(),
              frontend_before_tick(nullptr), frontend_handle_event(&e), frontend_audio_running(),
              frontend_target_fps());
  frontend_shutdown();
  SDL_DestroyWindow(win);
  return 0;
}

uint64_t g_fake_us = 1000000;
uint64_t fake_now() { return g_fake_us; }
int fake_60hz() { return 60; }

int run_gate() {
  SDL_Window* win = open_window(true, 320, 224);
  FrontendHost host = null_host();
  host.frames_per_second = 60;
  if (!frontend_init(win, &host)) return 2;
  const FrontendClock clock{fake_now, fake_60hz};
  frontend_set_clock(&clock);
  frontend_speed_state()->base_speed_percent = 250;
  const std::vector<uint32_t> frame = test_frame();
  const FrontendState& s = *frontend_state();
  for (int on = 1; on >= 0; --on) {
    runtime_prefs()->speed_fast_forward_frameskip = on != 0;
    const uint64_t before = s.frames_presented;
    for (int i = 0; i < 60; ++i) {  // 150 ticks a second
      g_fake_us += 6666;
      frontend_present(frame.data(), 512, 320, 224);
    }
    std::printf("drawn_%s=%llu\n", on ? "on" : "off", (unsigned long long)(s.frames_presented - before));
  }
  std::printf("swap_interval=%d\n", s.swap_interval);
  frontend_set_clock(nullptr);
  frontend_shutdown();
  SDL_DestroyWindow(win);
  return 0;
}

Uint32 push_close(Uint32, void* param) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = *static_cast<Uint32*>(param);
  SDL_PushEvent(&e);
  return 0;
}

// The held pause ends with a close once it has redrawn kHeldRedraws times,
// however fast the machine draws: a timer pings the loop every 10 ms and
// the ping's handler, on the loop's own thread, counts the redraws. Pings
// are not counted as host events.
constexpr uint64_t kHeldRedraws = 12;
constexpr Sint32 kPingCode = 0x70696e67;  // a user event with this code is a ping
std::atomic<bool> g_pinging{false};
uint64_t g_frames0 = 0;
Uint32 g_window_id = 0;

Uint32 ping(Uint32 interval, void*) {
  if (!g_pinging) return 0;
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  e.user.code = kPingCode;
  SDL_PushEvent(&e);
  return interval;
}

int g_host_events = 0;
void count_event(const SDL_Event* e) {
  if (e->type == SDL_USEREVENT && e->user.code == kPingCode) {
    if (g_pinging && frontend_state()->frames_presented - g_frames0 >= kHeldRedraws) {
      g_pinging = false;
      push_close(0, &g_window_id);
    }
    return;
  }
  ++g_host_events;
}

int run_pause() {
  SDL_Window* win = open_window(true, 320, 224);
  FrontendHost host = null_host();
  host.handle_event = count_event;
  if (!frontend_init(win, &host)) return 2;
  FrontendState& s = *frontend_state();
  const std::vector<uint32_t> frame = test_frame();
  frontend_present(frame.data(), 512, 320, 224);
  // Not paused: the host's loop goes on at once.
  std::printf("not_paused=%d\n", frontend_pause_loop());
  // Paused with one frame advance: released at once for exactly one tick.
  s.paused = true;
  s.frame_advance_count = 1;
  const int advanced = frontend_pause_loop();
  std::printf("advance=%d,%d\n", advanced, s.frame_advance_count);
  // Paused: the frame advance key (O) served inside the loop releases one
  // tick; shortcut keys still go on to the host as well.
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_O;
  SDL_PushEvent(&key);
  key.type = SDL_KEYUP;
  SDL_PushEvent(&key);
  const int by_key = frontend_pause_loop();
  std::printf("key_advance=%d,%d,%d\nkey_host_events=%d\n", by_key, s.paused ? 1 : 0, s.frame_advance_count,
              g_host_events);
  g_host_events = 0;
  // Paused: held, redrawn every 16 ms with a script step each, until a
  // close event arrives after kHeldRedraws redraws.
  const uint64_t frames0 = s.frames_presented, tick0 = frontend_script()->tick;
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  SDL_PushEvent(&user);
  g_window_id = SDL_GetWindowID(win);
  g_frames0 = frames0;
  g_pinging = true;
  SDL_AddTimer(10, ping, nullptr);
  const uint64_t t0 = SDL_GetTicks64();
  const int held = frontend_pause_loop();
  const uint64_t elapsed = SDL_GetTicks64() - t0;
  std::printf("held=%d\nquit=%d\n", held, frontend_quit_requested());
  std::printf("elapsed_ms=%llu\nredraws=%llu\nscript_steps=%llu\nhost_events=%d\n", (unsigned long long)elapsed,
              (unsigned long long)(s.frames_presented - frames0),
              (unsigned long long)(frontend_script()->tick - tick0), g_host_events);
  frontend_shutdown();
  SDL_DestroyWindow(win);
  return 0;
}

FmFrame g_fm[4096];
int16_t g_psg[4096];

void push_tick(uint32_t i) {
  size_t fm = 3733, psg = 3732;
  for (size_t k = 0; k < psg; ++k) g_psg[k] = int16_t((k % 64) * 100);
  host_frontend_push_audio(i, 0, g_fm, &fm, g_psg, &psg);
}

// Ticks of sound through the host's rule: frames the bridge took. The first
// tick may switch the device, which empties the bridge and its counts.
uint64_t push_ticks(int n) {
  push_tick(0);
  uint64_t before = 0, after = 0, drops = 0;
  audio_get_bridge_counts(&before, &drops);
  for (int i = 1; i <= n; ++i) push_tick(uint32_t(i));
  audio_get_bridge_counts(&after, &drops);
  return after - before;
}

int run_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || audio_open(kAudioInternalRate) != 0) return 3;
  SDL_Window* win = open_window(true, 320, 224);
  FrontendHost host = null_host();
  host.frames_per_second = 60000.0 / 1001.0;
  host.set_audio_running = audio_set_running;
  if (!frontend_init(win, &host)) return 2;
  struct Case {
    const char* name;
    int base;
    int mode;
    bool muted;
  } cases[] = {
      {"base50_normal", 50, kAudioFastForwardNormalPitch, false},
      {"base250_spedup", 250, kAudioFastForwardSpedUp, false},
      {"base100_muted", 100, kAudioFastForwardNormalPitch, true},
      {"base50_mute", 50, kAudioFastForwardMute, false},
      {"base250_mute", 250, kAudioFastForwardMute, false},
      {"base50_spedup", 50, kAudioFastForwardSpedUp, false},
  };
  for (const Case& c : cases) {
    frontend_speed_state()->base_speed_percent = c.base;
    runtime_prefs()->audio_fast_forward = c.mode;
    runtime_prefs()->audio_muted = c.muted;
    const uint64_t pushed = push_ticks(20);
    std::printf("%s=%llu,%d,%.2f\n", c.name, (unsigned long long)pushed, audio_is_running(), frontend_target_fps());
  }
  frontend_shutdown();
  audio_close();
  SDL_DestroyWindow(win);
  return 0;
}

int run_rows(const char* shot) {
  SDL_Window* win = open_window(true, 1024, 768);
  FrontendHost host = null_host();
  host.frames_per_second = 60;
  if (!shot || !frontend_init(win, &host)) return 2;
  FrontendState& s = *frontend_state();
  s.power_on_state.assign(8, 0);  // Restart enabled
  settings_menu_open(s.menu);
  for (size_t c = 0; c < s.menu->category_count; ++c)
    if (std::strcmp(s.menu->categories[c], "System") == 0) settings_menu_enter_category(s.menu, c);
  s.window_shot_path = shot;
  const std::vector<uint32_t> frame = test_frame();
  frontend_set_native_size(320, 224);
  frontend_present(frame.data(), 512, 320, 224);
  std::printf("in_category=%u\ncursor=%zu\n", s.menu->in_category, s.menu->cursor);
  frontend_shutdown();
  SDL_DestroyWindow(win);
  return 0;
}

int run_layout() {
  SDL_Window* win = open_window(true, 640, 448);
  const FrontendHost host = null_host();
  if (!frontend_init(win, &host)) {
    std::printf("init=0\n");
    return 1;
  }
  const std::string path = frontend_state()->imgui_ini_path;
  struct stat st {};
  const std::vector<uint32_t> frame = test_frame();
  frontend_set_native_size(320, 224);
  frontend_present(frame.data(), 512, 320, 224);
  std::printf("on_disk_before=%d\n", stat(path.c_str(), &st) == 0 ? 1 : 0);
  // Far below any frame's time: due at the next frame.
  ImGui::GetIO().IniSavingRate = 1e-6f;
  ImGui::MarkIniSettingsDirty();
  int frames = 0;
  while (stat(path.c_str(), &st) != 0 && frames < 600) {
    frontend_present(frame.data(), 512, 320, 224);
    ++frames;
  }
  const bool saved = stat(path.c_str(), &st) == 0;
  std::printf("saved_after_frames=%d\n", saved ? frames : -1);
  frontend_shutdown();
  struct stat after {};
  const bool same = saved && stat(path.c_str(), &after) == 0 && after.st_ino == st.st_ino &&
                    after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
  std::printf("rewritten_at_shutdown=%d\n", same ? 0 : 1);
  SDL_DestroyWindow(win);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The host's GL path reaches the frontend through the calls the program
  // hands it, as in the program.
  app_install_links();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::printf("error=%s\n", SDL_GetError());
    return 2;
  }
  const std::string mode = argv[1];
  int rc = 2;
  if (mode == "init") rc = run_init();
  if (mode == "fallback") rc = run_fallback();
  if (mode == "gate") rc = run_gate();
  if (mode == "pause") rc = run_pause();
  if (mode == "audio") rc = run_audio();
  if (mode == "rows") rc = run_rows(argc > 2 ? argv[2] : nullptr);
  if (mode == "layout") rc = run_layout();
  std::fflush(stdout);
  SDL_Quit();
  return rc;
}
