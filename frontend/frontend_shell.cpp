// The frontend shell: start-up in the host's window, the state record, the
// per-frame entries that are not the presenter's, window fitting and
// shutdown.
#include "frontend/frontend_shell.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frontend/frontend_events.h"
#include "frontend/frontend_menu.h"
#include "frontend/frontend_script.h"
#include "frontend/frontend_shaders.h"
#include "frontend/frontend_slots.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "frontend/shortcut_bindings.h"
#include "host/host_settings.h"
#include "host/host_tick.h"
#include "host/rb_state.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "platform/dirs.h"
#include "platform/file_atomic.h"
#include "platform/file_read.h"
#include "platform/imgui_compat.h"
#include "platform/process.h"
#include "shaders/program_cache.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_runtime.h"

namespace {

FrontendState g_state;
FrontendHost g_host{};

// The blit pair: a_pos in drawable pixels from the top left, v_uv passed on.
const char* const kBlitVertex =
    "#version 100\n"
    "attribute vec2 a_pos;\n"
    "attribute vec2 a_uv;\n"
    "uniform vec2 u_viewport;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  vec2 p = a_pos / u_viewport * 2.0 - 1.0;\n"
    "  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);\n"
    "  v_uv = a_uv;\n"
    "}\n";
const char* const kBlitFragment =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D u_tex;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(texture2D(u_tex, v_uv).rgb, 1.0);\n"
    "}\n";

const char* gl_text(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "(null)";
}

const char* or_default(const char* text, const char* fallback) { return text ? text : fallback; }

// Context at ES 3.1, else 2.0.
SDL_GLContext create_context(SDL_Window* window) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  if (SDL_GLContext c = SDL_GL_CreateContext(window)) return c;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  return SDL_GL_CreateContext(window);
}

bool build_blit_program() {
  const GLuint vs = frontend_compile_shader(GL_VERTEX_SHADER, kBlitVertex);
  if (!vs) return false;
  const GLuint fs = frontend_compile_shader(GL_FRAGMENT_SHADER, kBlitFragment);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    std::fprintf(stderr, "[frontend] blit program link failed\n");
    glDeleteProgram(program);
    return false;
  }
  g_state.blit_program = program;
  g_state.loc_a_pos = glGetAttribLocation(program, "a_pos");
  g_state.loc_a_uv = glGetAttribLocation(program, "a_uv");
  g_state.loc_u_tex = glGetUniformLocation(program, "u_tex");
  g_state.loc_u_viewport = glGetUniformLocation(program, "u_viewport");
  return true;
}

// imgui.ini holds a few lines per window; a megabyte, the cap of the other
// settings files, is far beyond any real layout and keeps a stray huge file
// from being read whole.
constexpr size_t kImguiIniMaxBytes = size_t(1) << 20;

// Dear ImGui would open imgui.ini itself (blocking on a FIFO, reading any
// size, rewriting in place): the file goes through our reader instead and
// reaches it from memory. One that is there but cannot be read is kept for
// the run, and the layout starts from the defaults.
void load_imgui_ini() {
  g_state.imgui_ini_path = state_file_path_string("imgui.ini");
  g_state.imgui_ini_text.clear();
  g_state.imgui_ini_kept = false;
  g_state.imgui_ini_save_failed = false;
  const char* path = g_state.imgui_ini_path.c_str();
  unsigned char* data = nullptr;
  size_t size = 0;
  if (file_read_all(path, &data, &size, kImguiIniMaxBytes, "window layout")) {
    g_state.imgui_ini_text.assign(reinterpret_cast<const char*>(data), size);
    std::free(data);
    ImGui::LoadIniSettingsFromMemory(g_state.imgui_ini_text.data(), g_state.imgui_ini_text.size());
    return;
  }
  const int err = errno;
  if (err == ENOENT) return;
  g_state.imgui_ini_kept = true;
  if (atomic_file_keep_unless_missing(path, err))
    std::fprintf(stderr,
                 "[frontend] %s cannot be read (%s): the windows start from their default layout, and the file is "
                 "kept as it is\n",
                 path, file_read_failure(err));
}

// Writes the layout when it differs from what the file holds. Only after a
// change of layout (Dear ImGui asks at most every few seconds) and at
// shutdown, never on an ordinary frame.
void save_imgui_ini() {
  if (g_state.imgui_ini_path.empty()) return;
  // A kept file is held while its path names anything (a file put in its
  // place was never read either); once nothing is there, the layout is
  // written anew.
  if (g_state.imgui_ini_kept) {
    if (atomic_file_is_kept(g_state.imgui_ini_path.c_str())) return;
    g_state.imgui_ini_kept = false;
  }
  size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  if (!text || g_state.imgui_ini_text == std::string_view(text, size)) return;
  if (file_write_atomic(g_state.imgui_ini_path.c_str(), text, size)) {
    g_state.imgui_ini_text.assign(text, size);
    g_state.imgui_ini_save_failed = false;
    return;
  }
  // A kept file was named by the writer, once per run.
  if (!g_state.imgui_ini_save_failed && !atomic_file_error_told(errno))
    std::fprintf(stderr, "[frontend] Could not save the window layout to %s\n", atomic_file_failure());
  g_state.imgui_ini_save_failed = true;
}

void start_imgui() {
  tvx_imgui::check_version();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // imgui.ini goes through load_imgui_ini and save_imgui_ini only
  load_imgui_ini();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  frontend_apply_theme(runtime_prefs()->ui_theme);
  ImGui_ImplSDL2_InitForOpenGL(g_state.window, g_state.gl_context);
  ImGui_ImplOpenGL3_Init("#version 100");
  frontend_imgui_keys_reset();
  g_state.imgui_ready = true;
}

// Everything init made, in reverse; leaves the state inert.
void tear_down() {
  if (g_state.imgui_ready) {
    save_imgui_ini();  // what changed since Dear ImGui last asked
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    g_state.imgui_ready = false;
  }
  if (g_state.gl_context) {
    if (g_state.game_texture) glDeleteTextures(1, &g_state.game_texture);
    if (g_state.blit_program) glDeleteProgram(g_state.blit_program);
    SDL_GL_DeleteContext(g_state.gl_context);
  }
  g_state.game_texture = 0;
  g_state.texture_width = g_state.texture_height = 0;
  g_state.blit_program = 0;
  g_state.gl_context = nullptr;
  g_state.initialised = false;
}

// A scripted key goes through the event queue, so it meets the same routing
// (and Dear ImGui) as a key from the keyboard.
void queue_key(int scancode, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = g_state.window ? SDL_GetWindowID(g_state.window) : 0;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = SDL_Scancode(scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  if (SDL_PushEvent(&e) != 1) std::fprintf(stderr, "[frontend] script: key event not queued: %s\n", SDL_GetError());
}

// TRALVEN_SCRIPT_AWAITS_SHADERS=1, for unattended tests: the script's clock
// stands while a preset waits to load or its test run is under way, so the
// commands after a pick meet the same state however long the child takes.
bool script_waits_for_shaders() {
  static const bool on = [] {
    const char* v = std::getenv("TRALVEN_SCRIPT_AWAITS_SHADERS");
    return v && v[0] == '1';
  }();
  return on && (g_state.shader_reload_pending || !g_state.shader_probing_ref.empty());
}

// Effects of a script step that this build carries out: menus, presets,
// shots, quit, keys, the pointer and the forced shortcut actions.
void apply_script_step() {
  if (script_waits_for_shaders()) return;
  FrontendScript* script = frontend_script();
  const FrontendScriptStep step = frontend_script_run_due();
  FrontendScriptEffect effect{};
  while (frontend_script_next_effect(script, &effect)) {
    if (effect.kind == kScriptCommandShot) {
      g_state.window_shot_path = effect.text ? effect.text : "";
    } else if (effect.kind == kScriptCommandMenu) {
      frontend_menu_show(effect.menu_target);
    } else if (effect.kind == kScriptCommandPreset) {
      shader_preset_select(effect.text ? effect.text : "");
    } else if (effect.kind == kScriptCommandQuit) {
      g_state.relaunch_requested = false;
      g_state.quit_requested = true;
    } else if (effect.kind == kScriptCommandKeyDown || effect.kind == kScriptCommandKeyUp) {
      queue_key(effect.key, effect.kind == kScriptCommandKeyDown);
    } else if (effect.kind == kScriptCommandKeyTap) {
      for (int32_t i = 0; i < effect.count; ++i) {
        queue_key(effect.key, true);
        queue_key(effect.key, false);
      }
    } else if (effect.kind == kScriptCommandKeyRepeat) {
      for (int32_t i = 0; i < effect.count; ++i) queue_key(effect.key, true, true);
    } else if (effect.kind == kScriptCommandPointer && g_state.window) {
      SDL_WarpMouseInWindow(g_state.window, effect.x, effect.y);
    }
  }
  // A forced action fires on the step it is forced and ends on the step it
  // is released; toggle_menu may have changed what holds the game.
  if (step.shortcuts_changed) {
    frontend_run_shortcuts();
    frontend_sync_menu_state();
  }
}

uint64_t real_now_us() {
  const uint64_t c = SDL_GetPerformanceCounter();
  const uint64_t f = SDL_GetPerformanceFrequency();
  return f ? c / f * 1000000ull + (c % f) * 1000000ull / f : 0;
}

int real_refresh_hz() {
  int index = g_state.window ? SDL_GetWindowDisplayIndex(g_state.window) : 0;
  if (index < 0) index = 0;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
  return mode.refresh_rate;
}

// Player 1's gameplay bindings belong to the host: a change is saved with
// its settings. A commit also ends any fast-forward hold.
void save_host_settings_hook(void*) {
  if (g_host.save_settings) g_host.save_settings();
}
void after_commit_hook(void*) { frontend_speed_state()->fast_forward_held = false; }
const ShortcutBindingHooks kBindingHooks{save_host_settings_hook, after_commit_hook, nullptr};

const FrontendClock kRealClock{real_now_us, real_refresh_hz};
FrontendClock g_clock = kRealClock;

}  // namespace

FrontendState* frontend_state() { return &g_state; }
const FrontendHost* frontend_host() { return &g_host; }

void frontend_set_clock(const FrontendClock* clock) { g_clock = clock ? *clock : kRealClock; }
uint64_t frontend_now_us() { return g_clock.now_us(); }
int frontend_refresh_hz() { return g_clock.refresh_hz(); }

// No ES-driver hint: on X11 the ES context then comes from GLX's ES profile
// where the driver has one (SDL falls back to EGL where it has not). With
// Mesa's software rasteriser GLX hands each swap to the X server through
// shared memory, while its EGL path sends the whole picture down the socket
// every frame; the calls resolve through the GL dispatch either way.
uint32_t frontend_gl_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  return SDL_WINDOW_OPENGL;
}

int32_t frontend_preemptive_override(const char* text, int32_t current) {
  if (!text) return current;
  const long v = std::strtol(text, nullptr, 10);
  return (v >= 0 && v <= kPreemptiveFramesMax) ? int32_t(v) : current;
}

int frontend_fullscreen_mode_of(uint32_t flags) {
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return 1;
  if (flags & SDL_WINDOW_FULLSCREEN) return 2;
  return 0;
}

void frontend_set_host(const FrontendHost* host) {
  g_host = host ? *host : FrontendHost{};
  g_state.title = or_default(g_host.title, "Tralvenox");
  g_state.state_stem = or_default(g_host.state_stem, "game");
  g_state.platform_id = or_default(g_host.platform_id, "tralven");
  shortcut_bindings_set_hooks(host ? &kBindingHooks : nullptr);
}

int frontend_init(SDL_Window* window, const FrontendHost* host) {
  if (!window || !host) return 0;
  if (g_state.initialised) return 1;
  g_state.window = window;
  frontend_set_host(host);
  FrontendSpeedState* speed = frontend_speed_state();
  frontend_speed_reset(speed);
  speed->frames_per_second = host->frames_per_second;
  speed->set_audio_running = host->set_audio_running;

  shortcut_bindings_reset();
  runtime_prefs_load();
  RuntimePrefs* prefs = runtime_prefs();
  prefs->emulation_preemptive_frames =
      frontend_preemptive_override(std::getenv("TRALVEN_PREEMPTIVE_FRAMES"), prefs->emulation_preemptive_frames);

  SDL_GLContext context = create_context(window);
  if (!context) {
    std::fprintf(stderr, "[frontend] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    g_state.window = nullptr;
    return 0;
  }
  g_state.gl_context = context;
  SDL_GL_MakeCurrent(window, context);
  process_keep_libraries_loaded();
  // The shader runtime's compiler hook goes in before the driver compiles
  // anything.
  shader_hook_d3d_compile();
  std::fprintf(stderr, "[GL] vendor=%s | renderer=%s | version=%s\n", gl_text(GL_VENDOR), gl_text(GL_RENDERER),
               gl_text(GL_VERSION));
  // Without the driver's blob-cache extension the cache simply stays off.
  program_cache_init(state_file_path_string("shader_cache").c_str());
  SDL_GL_SetSwapInterval(0);
  g_state.swap_interval = 0;
  if (!build_blit_program()) {
    tear_down();
    g_state.window = nullptr;
    return 0;
  }
  start_imgui();
  if (!frontend_menu_build()) std::fprintf(stderr, "[frontend] in-game menu unavailable\n");
  librashader_load();
  frontend_shaders_start();
  g_state.fullscreen_mode = frontend_fullscreen_mode_of(SDL_GetWindowFlags(window));
  g_state.initialised = true;
  frontend_script_load();
  return 1;
}

void frontend_set_rate(double rate) {
  if (!g_state.initialised) return;
  if (rate > 0) {
    g_host.frames_per_second = rate;
    frontend_speed_state()->frames_per_second = rate;
  }
  // The power-on state that Restart goes back to.
  g_state.power_on_state.resize(rb_state_size());
  const size_t n = g_state.power_on_state.empty()
                       ? 0
                       : rb_state_save(g_state.power_on_state.data(), g_state.power_on_state.size());
  g_state.power_on_state.resize(n);
}

void frontend_shutdown() {
  if (!g_state.initialised) return;
  shader_unload();
  frontend_rewind_reset();
  frontend_menu_destroy();
  tear_down();
  g_state.window = nullptr;
  g_state.frame_pixels = nullptr;
  g_state.frame_width = g_state.frame_height = 0;
}

int frontend_quit_requested() { return g_state.quit_requested ? 1 : 0; }

int frontend_relaunch_requested() { return g_state.quit_requested && g_state.relaunch_requested ? 1 : 0; }

void frontend_request_quit() {
  g_state.relaunch_requested = false;
  g_state.quit_requested = true;
}

void frontend_set_native_size(int width, int height) {
  g_state.native_width = width;
  g_state.native_height = height;
}

bool frontend_menu_is_open() {
  return g_state.settings_window_open || (g_state.menu && settings_menu_is_open(g_state.menu));
}

int frontend_blocks_game_input() {
  if (!g_state.initialised) return 0;
  if (frontend_menu_is_open()) return 1;
  if (!g_state.release_wait) return 0;
  int count = 0;
  const uint8_t* keys = frontend_keyboard_state(&count);
  for (int i = 0; keys && i < count; ++i)
    if (keys[i]) return 1;
  g_state.release_wait = false;
  return 0;
}

int frontend_before_tick(InputState* input) {
  if (!g_state.initialised) return 0;
  apply_script_step();
  frontend_pending_slot_save();
  frontend_restart_if_requested();
  if (g_state.paused && input) {
    // The pause overlay counts the advanced frames that ran with one input.
    const uint16_t mask = input->buttons[0];
    g_state.held_frames = mask == g_state.held_mask ? g_state.held_frames + 1 : 1;
    g_state.held_mask = mask;
  }
  return frontend_rewind_before_tick(input);
}

// Steps the script from the pause loop, with the same effects.
void frontend_script_step_paused() {
  if (frontend_script_remaining(frontend_script())) apply_script_step();
}

void frontend_audio_hook(int flags, FmFrame* fm, size_t* fm_count, int16_t* psg, size_t* psg_count) {
  if (!g_state.initialised) return;
  frontend_speed_audio_hook(frontend_speed_state(), *runtime_prefs(), flags, fm, fm_count, psg, psg_count,
                            frontend_now_us() / 1000);
}

int frontend_audio_running() {
  if (!g_state.initialised) return 0;
  return frontend_speed_audio_running(frontend_speed_state(), *runtime_prefs());
}

double frontend_target_fps() {
  if (!g_state.initialised) return 0.0;
  return frontend_speed_target_fps(*frontend_speed_state(), *runtime_prefs());
}

uint32_t frontend_compile_shader(uint32_t type, const char* source) {
  const GLuint shader = glCreateShader(type);
  if (!shader) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  std::fprintf(stderr, "[frontend] shader compile failed: %s\n", log);
  glDeleteShader(shader);
  return 0;
}

void frontend_imgui_ini_poll() {
  if (!g_state.imgui_ready) return;
  ImGuiIO& io = ImGui::GetIO();
  if (!io.WantSaveIniSettings) return;
  io.WantSaveIniSettings = false;
  save_imgui_ini();
}

void frontend_apply_theme(int theme) {
  if (!ImGui::GetCurrentContext()) return;
  if (theme == 1) {
    ImGui::StyleColorsLight();
  } else if (theme == 2) {
    ImGui::StyleColorsClassic();
  } else {
    ImGui::StyleColorsDark();
  }
  ImGui::GetStyle().Colors[ImGuiCol_NavCursor] = ImVec4(0.45f, 0.65f, 0.95f, 0.65f);
}

void frontend_fit_size(int native_w, int native_h, int scale, bool have_bounds, int bounds_w, int bounds_h,
                       int* out_w, int* out_h) {
  if (native_w < 1) native_w = 320;
  if (native_h < 1) native_h = 224;
  int n = scale < 1 ? 1 : (scale > kWindowScaleMax ? kWindowScaleMax : scale);
  if (have_bounds) {
    while (n > 1 && (n * native_w > bounds_w || n * native_h > bounds_h)) --n;
  }
  *out_w = n * native_w;
  *out_h = n * native_h;
}

void frontend_fit_window() {
  if (!g_state.window) return;
  int32_t nw = 320, nh = 224;
  if (g_host.get_native_size) g_host.get_native_size(&nw, &nh);
  int index = SDL_GetWindowDisplayIndex(g_state.window);
  if (index < 0) index = 0;
  SDL_Rect usable{};
  const bool have = SDL_GetDisplayUsableBounds(index, &usable) == 0;
  int w = 0, h = 0;
  frontend_fit_size(nw, nh, host_settings()->window_scale, have, usable.w, usable.h, &w, &h);
  SDL_SetWindowSize(g_state.window, w, h);
  SDL_SetWindowPosition(g_state.window, SDL_WINDOWPOS_CENTERED_DISPLAY(index), SDL_WINDOWPOS_CENTERED_DISPLAY(index));
}

void frontend_set_fullscreen(int mode) {
  if (!g_state.window) return;
  if (mode == 2) {
    if (SDL_SetWindowFullscreen(g_state.window, SDL_WINDOW_FULLSCREEN) == 0) g_state.fullscreen_mode = 2;
  } else if (mode == 1) {
    if (SDL_SetWindowFullscreen(g_state.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) g_state.fullscreen_mode = 1;
  } else if (SDL_SetWindowFullscreen(g_state.window, 0) == 0) {
    g_state.fullscreen_mode = 0;
    frontend_fit_window();
  }
  std::fprintf(stderr, "[VIDEO] fullscreen %s\n", g_state.fullscreen_mode != 0 ? "on" : "off");
}
