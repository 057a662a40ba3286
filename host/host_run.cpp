// host_run_session: the middle and the end of the program after a checked
// ROM. It starts SDL, opens the game window (the in-game frontend's GL
// presentation when it can start, else SDL_Renderer with a streaming
// texture), opens the sound device, initialises the machine with its battery
// RAM, reads debug.ini and the diagnostic options, runs the frame loop and
// tears everything down in reverse order.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/audio_out.h"
#include "chips/audio_wav.h"
#include "chips/vdp.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/interp_floor.h"
#include "core/view_mod.h"
#include "game/game_qwimble.h"
#include "host/crash_report.h"
#include "host/evidence.h"
#include "host/frontend_host.h"
#include "host/host_entry.h"
#include "host/host_run.h"
#include "host/host_run_bench.h"
#include "host/host_run_frontend.h"
#include "host/rewind.h"
#include "host/slot_picker.h"
#include "host/host_settings_paths.h"
#include "host/host_tick.h"
#include "host/host_video.h"
#include "host/input_pads.h"
#include "host/input_script.h"
#include "host/png.h"
#include "host/rb_selftest.h"
#include "host/save_files.h"
#include "host/sram.h"
#include "platform/process.h"

namespace {

// True even for a variable set to nothing or to 0, unlike env_on.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// Only the first character counts: 1 and yes are on, while 0, 01 and an empty value are off.
bool env_on(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] && v[0] != '0';
}

// Steps that keep files whole when an input script ends the process.
void flush_sram_hook(void*) { sram_flush_if_dirty(); }
// Clears the pointer as well, so a later close of the same log finds nothing left to close.
void close_framelog_hook(void* user) {
  HostRun* run = static_cast<HostRun*>(user);
  if (run->framelog) std::fclose(run->framelog);
  run->framelog = nullptr;
}

// View mod: --widescreen chooses the mode (and the settings follow it),
// otherwise the settings do.
void apply_view_mod(const ViewModOps* ops, const HostOptions& o) {
  HostSettings* s = host_settings();
  if (o.widescreen) {
    const int index = aspect_index(o.widescreen);
    // A negative index keeps the saved aspect, while the mode text itself still goes to the view
    // mod below.
    if (index >= 0) s->ws_aspect = index;
    if (std::strcmp(o.widescreen, "off") != 0) s->ws_mod_enabled = 1;
    if (ops->set_mode) ops->set_mode(o.widescreen);
  } else {
    const HostViewMod host_ops{ops->set_mode, nullptr};
    view_mod_apply_settings(&host_ops);
  }
}

// The renderer: accelerated (with vertical sync unless the run is uncapped),
// then accelerated alone, then software.
SDL_Renderer* create_renderer(SDL_Window* window, int vsync) {
  // With vsync 0 the first two entries are equal, so acceleration is simply tried twice before
  // software.
  const Uint32 attempts[3] = {SDL_RENDERER_ACCELERATED | (vsync ? Uint32(SDL_RENDERER_PRESENTVSYNC) : 0u),
                              SDL_RENDERER_ACCELERATED, SDL_RENDERER_SOFTWARE};
  // The -1 lets SDL pick the first driver that supports the flags. If all three attempts fail the
  // caller gets null and reports SDL's error.
  for (Uint32 flags : attempts)
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags)) return r;
  return nullptr;
}

// A failed open is reported and the run goes on without the log.
void open_yield_log() {
  const char* path = state_dir_path("yield_log_native.log");
  FILE* f = path[0] ? std::fopen(path, "w") : nullptr;
  if (!f) {
    std::fprintf(stderr, "[yield-log] cannot open %s\n", path);
    return;
  }
  std::fprintf(f, "# frame cycle_acc vblank_counter vblank_routine  (frame, frame cycles, the game's vertical-blank "
                  "counter, its vertical-blank routine byte)\n");
  // The file is handed over here; host_run_session takes it back at the end and closes it.
  host_run_set_yield_log(f);
  std::fprintf(stderr, "[yield-log] writing %s\n", path);
}

// Short notices of the save files in the window title ("<title> - <text>"),
// put back by the frame loop when their time is up.
HostRun* g_notice_run = nullptr;

// The callback carries no user pointer, so the run comes from g_notice_run, and without a run or a
// window the notice is dropped. Long titles are cut to fit the buffer.
void window_notice(const char* text, int ms) {
  HostRun* run = g_notice_run;
  if (!run || !run->window || !text) return;
  char title[512];
  std::snprintf(title, sizeof title, "%s - %s", run->title, text);
  SDL_SetWindowTitle(run->window, title);
  // A deadline in SDL's millisecond ticks: a notice of 2000 ms shown at tick 5000 ends at 7000. A
  // negative duration counts as 0.
  run->notice_until = SDL_GetTicks64() + uint64_t(ms > 0 ? ms : 0);
}

void print_benchmark(const HostRun& run) {
  const HostOptions& o = *run.options;
  HostBenchFigures f{};
  f.game = game_spec()->game_id;
  f.frames = run.frames;
  // The wall and CPU clocks are read before the digest call below, which keeps that call's cost
  // out of the figures.
  const uint64_t now = SDL_GetPerformanceCounter();
  f.seconds = double(now - run.start_counter) / double(SDL_GetPerformanceFrequency());
  f.cpu_seconds = process_cpu_seconds() - run.start_cpu_seconds;
  f.cpu_cycles = process_cpu_cycles() - run.start_cpu_cycles;
  f.state_hash = host_run_digests(&f.audio_hash);
  f.plane_impl = vdp_plane_impl_name();
  f.workload_scope = host_bench_scope(run.benchmark, o.runtime_uncapped);
  f.requested_frames = run.benchmark ? o.benchmark_frames : o.measure_frames;
  AudioFlushStats stats{};
  audio_get_flush_stats(&stats);
  f.audio_flushes = stats.flushes;
  f.mixed_fm_frames = stats.fm_frames_total;
  f.mixed_psg_frames = stats.psg_samples_total;
  audio_get_bridge_counts(&f.audio_pushed_frames, &f.audio_overflow_drops);
  f.fm_output_frames = run.fm_output_frames;
  char line[1024];
  if (host_bench_format(line, sizeof line, &f)) std::fputs(line, stdout);
  // Redirected standard output is usually buffered; the flush gets the line out before the
  // teardown goes on.
  std::fflush(stdout);
}

// Shared by the normal end and the early failures, so the texture, renderer and window may still
// be null. The texture goes before its renderer and the renderer before its window. The menu is
// freed before the context is cleared, because the context holds the pointer to it.
void shut_down_sdl(HostRun* run) {
  if (run->texture) SDL_DestroyTexture(run->texture);
  run->texture = nullptr;
  host_video_shutdown();
  host_menu_free(host_context()->menu);
  *host_context() = HostContext{};
  pad_close_all();
  if (run->renderer) SDL_DestroyRenderer(run->renderer);
  if (run->window) SDL_DestroyWindow(run->window);
  run->renderer = nullptr;
  run->window = nullptr;
  SDL_Quit();
}

}  // namespace

// Takes over startup->rom: every path frees it and sets it to null. Returns 0 after a complete
// run, 1 when start-up fails, and 2 when a measured run has no sound device or ends on a different
// frame count than requested. The run keeps pointers into startup, which has to stay valid
// throughout.
int host_run_session(HostStartup* startup) {
  HostRun run{};
  run.startup = startup;
  run.options = &startup->options;
  const HostOptions& o = startup->options;
  run.benchmark = o.benchmark_frames != 0;
  run.timed = run.benchmark || o.measure_frames != 0;
  run.frame_limit = o.max_frames;
  HostSettings* settings = host_settings();

  // The program's game, unless start-up installed one already.
  if (!game_spec()->start_entry) game_qwimble_install();
  const GameSpec* spec = game_spec();
  const ViewModOps* ops = spec->view_mod;
  run.has_view_mod = ops != nullptr;

  if (o.input_script) input_script_load(o.input_script);
  const int symbols = crash_report_load_symbols(startup->symbols_path[0] ? startup->symbols_path : nullptr);
  if (symbols > 0) std::fprintf(stderr, "[crash_report] loaded %d symbols from %s\n", symbols, startup->symbols_path);
  if (o.psg_vol_div_given) audio_set_psg_divisor(o.psg_vol_div);
  if (o.fresh_evidence) evidence_request_fresh();

  // SDL, controllers, window.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    std::free(startup->rom);
    startup->rom = nullptr;
    return 1;
  }
  // Comes after SDL_Init, which starts the game controller subsystem.
  pad_init(spec->player_ports);
  std::snprintf(run.title, sizeof run.title, "%s", spec->title && spec->title[0] ? spec->title : "Ravandel Rush");
  const char* title = run.title;

  host_widescreen_env();
  if (ops) {
    apply_view_mod(ops, o);
    host_ws_set_request(0);
  }
  // Asked only after apply_view_mod, because the window size here and the context's view mode
  // further down depend on the mode just chosen.
  const int view_mod_enabled = ops && ops->enabled && ops->enabled();
  const HostWindowSize size = host_window_size(settings->window_scale, ops != nullptr, view_mod_enabled,
                                               host_column_widescreen_active(), host_ws_cells(), host_game_height());

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
  // Both variables are needed. The flags are replaced, not extended, so that shown and hidden are
  // not set together.
  if (env_set("QEL_SCRIPT") && env_set("QEL_TEST_HIDDEN")) flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  // A benchmark skips the fullscreen settings and leaves gl_path at 0, so it draws through
  // SDL_Renderer in a hidden window.
  if (run.benchmark) {
    flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  } else {
    if (settings->fullscreen == 1) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (settings->fullscreen == 2) flags |= SDL_WINDOW_FULLSCREEN;
    // The GL path needs the frontend; a program without one presents
    // through SDL_Renderer from the start.
    if (const HostFrontendCalls* frontend = host_frontend_calls()) {
      run.gl_path = 1;
      flags |= frontend->gl_attributes();
    }
  }
  // Comes last to override the choices above. Both visibility bits are removed before hidden is
  // set, while fullscreen and GL flags stay.
  if (env_set("TRALVEN_HIDDEN_WINDOW")) flags = (flags & ~Uint32(SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN)) | SDL_WINDOW_HIDDEN;

  run.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  // The second attempt drops only the OpenGL flag and keeps size and visibility. gl_path goes to 0
  // so that the renderer is created below.
  if (!run.window && run.gl_path) {
    std::fprintf(stderr, "[VIDEO] no OpenGL window: %s\n", SDL_GetError());
    std::fprintf(stderr, "[VIDEO] GL frontend unavailable; using SDL_Renderer\n");
    flags &= ~Uint32(SDL_WINDOW_OPENGL);
    run.gl_path = 0;
    run.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  }
  if (!run.window) {
    std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    std::free(startup->rom);
    startup->rom = nullptr;
    shut_down_sdl(&run);
    return 1;
  }
  std::fprintf(stderr, "[VIDEO] window %dx%d (%s)\n", size.width, size.height, size.label);

  // When the frontend does not start, the window is kept and the renderer is created on it.
  if (run.gl_path && !host_frontend_start(run.window)) {
    std::fprintf(stderr, "[VIDEO] GL frontend unavailable; using SDL_Renderer\n");
    run.gl_path = 0;
  }
  // gl_path does not change after this point, so the later branches for set-up and shutdown all
  // agree on one path.
  host_video_set_gl_path(run.gl_path);
  // SDL applies this hint when a texture is created, so it has to be set before SDL_CreateTexture
  // below.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, settings->linear_filter ? "1" : "0");
#ifdef _WIN32
  // Default priority lets a driver chosen through the environment win over this one.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "direct3d11", SDL_HINT_DEFAULT);
#endif

  if (!run.gl_path) {
    // Vertical sync would hold the frame rate to the display, so benchmark and uncapped runs ask
    // for none.
    run.renderer = create_renderer(run.window, !run.benchmark && !o.runtime_uncapped);
    if (!run.renderer) {
      std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
      std::free(startup->rom);
      startup->rom = nullptr;
      shut_down_sdl(&run);
      return 1;
    }
    process_keep_libraries_loaded();
    SDL_RendererInfo info{};
    const int have_info = SDL_GetRendererInfo(run.renderer, &info) == 0;
    std::fprintf(stderr, "%s name=%s vsync=%d\n", run.benchmark ? "TRALVENOX_BENCHMARK_RENDERER" : "[VIDEO] renderer",
                 have_info && info.name ? info.name : "(unknown)",
                 have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0);
    // Gets the address of the texture pointer, because the texture itself is created only
    // afterwards.
    host_video_attach(run.renderer, &run.texture);
    host_set_logical_size(run.renderer);
    run.texture = SDL_CreateTexture(run.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kHostFramePitch, kHostFrameRows);
    if (!run.texture) {
      std::fprintf(stderr, "SDL_CreateTexture: %s\n", SDL_GetError());
      std::free(startup->rom);
      startup->rom = nullptr;
      shut_down_sdl(&run);
      return 1;
    }
    SDL_ScaleMode mode;
    // Partial updates are left possible only when the scale mode is known to be nearest. mode has
    // no value until the query succeeds, so the failure test has to stand first.
    host_video_set_whole_texture_update(SDL_GetTextureScaleMode(run.texture, &mode) != 0 ||
                                        mode != SDL_ScaleModeNearest);
  }

  // Sound device.
  if (!run.benchmark) {
    // An ordinary run carries on when the device does not open; a measured run stops here with 2.
    // A benchmark does not open it at all.
    if (audio_open(kAudioInternalRate) != 0 && o.measure_frames) {
      std::fprintf(stderr, "--measure-runtime requires a working audio device/mixer\n");
      std::free(startup->rom);
      startup->rom = nullptr;
      shut_down_sdl(&run);
      return 2;
    }
    audio_set_volume(settings->volume);
  }

  HostContext* ctx = host_context();
  *ctx = HostContext{};
  ctx->window = run.window;
  if (!run.gl_path) {
    ctx->renderer = run.renderer;
    ctx->texture = run.texture;
    // An enabled view mod wins over a widescreen request: 2 for the mod, 1 for the request alone,
    // 0 for neither.
    ctx->view_mode = view_mod_enabled ? 2 : (host_ws_request() ? 1 : 0);
    // Built after the context has its window, renderer and texture, since host_menu_build passes
    // that context on when it fills the menu spec.
    ctx->menu = host_menu_build(ops != nullptr);
  } else if (ops) {
    host_publish_aspect_choices();
  }

  // Machine, colour model, battery RAM; the image is not needed after this.
  const int machine_ok = host_run_machine_init(startup->rom, startup->rom_size, startup->rom_path);
  // Freed before the result is looked at, so the failure branch below has no ROM to release.
  std::free(startup->rom);
  startup->rom = nullptr;
  if (!machine_ok) {
    // The sound device may be open by now, so this exit closes it, unlike the window and renderer
    // failures above.
    audio_close();
    shut_down_sdl(&run);
    return 1;
  }

  // Has to be read before the selections below, which take its interlace, rate, port and pacing
  // values beside those of the command line.
  debug_ini_read(state_dir_path("debug.ini"), &run.debug_ini);
  host_video_set_interlace_raw(host_interlace_select(o.interlace_display, run.debug_ini.interlace_display));
  run.target_rate = host_target_rate(o.target_fps, run.debug_ini.target_fps);
  std::fprintf(stderr, "[pacer] target frame rate: %.4f fps\n", run.target_rate);
  // The port a developer debug server would listen on; this program has none.
  (void)host_debug_port(o.port, run.debug_ini.port);
  host_run_set_pacing_mode(host_pacing_select(o.pacing, run.debug_ini.pacing, host_run_pacing_mode()));
  if (o.mem_write_log) std::fprintf(stderr, "[MEM-WRITE-LOG] failed to arm (spec=%.255s)\n", o.mem_write_log);
  if (o.wav && audio_wav_start(o.wav) != 0) std::fprintf(stderr, "[WAV] failed to open %s\n", o.wav);
  if (o.framelog) run.framelog = std::fopen(o.framelog, "w");
  if (o.yield_log) open_yield_log();
  rb_probe_configure();
  rb_probe_set_hooks(tick_headless_hooks());
  run.digest_every = env_on("TRALVEN_RB_DIGEST_EVERY");
  // On the GL path rewind is passed as disabled whatever the settings say.
  rewind_init(host_data_folder(), run.gl_path ? 0 : settings->rewind_enabled, settings->rewind_depth,
              settings->rewind_interval);
  // Set before the link is installed, because window_notice finds the run through it. It points at
  // a local variable and is cleared before the function returns.
  g_notice_run = &run;
  const SaveFilesLink link{rewind_current_thumbnail, rewind_reset, window_notice};
  save_files_link(&link);
  if (run.gl_path) host_frontend_calls()->set_rate(run.target_rate);
  audio_set_running(!o.turbo);
  pacer_init(&run.pacer, run.target_rate, SDL_GetPerformanceFrequency());
  // A script that ends the process inside the loop skips the shutdown below; these hooks then
  // close the frame log and write the battery RAM.
  input_script_add_shutdown_hook(close_framelog_hook, &run);
  input_script_add_shutdown_hook(flush_sram_hook, nullptr);
  if (run.timed) {
    // Taken as the last step before the loop, so that window, sound and machine set-up stay out of
    // the figures.
    run.start_counter = SDL_GetPerformanceCounter();
    run.start_cpu_seconds = process_cpu_seconds();
    run.start_cpu_cycles = process_cpu_cycles();
  }

  run.running = 1;
  host_run_loop(&run);

  // Shutdown, in reverse.
  std::fprintf(stderr, "[session] loop ended: running=%d frame=%u\n", run.running, run.frames);
  if (env_on("TRALVEN_RUN_DONE"))
    std::fprintf(stderr, "RUN_DONE frames=%u state=%016llx\n", run.frames,
                 (unsigned long long)host_run_digests(nullptr));
  if (const char* shot = std::getenv("TRALVEN_SCREENSHOT_AT_EXIT")) {
    // An empty variable counts as not set; a longer path is cut to 600 characters.
    if (shot[0]) {
      char path[601];
      std::snprintf(path, sizeof path, "%s", shot);
      png_write_screenshot(path);
    }
  }
  rb_probe_summary();
  if (run.frame_limit) std::fprintf(stderr, "[DONE] %u frames completed\n", run.frames);
  // The figures come from the sound and machine state, so this stands ahead of glue_shutdown and
  // audio_close.
  if (run.timed) print_benchmark(run);
  std::fprintf(stderr, "[INTERP] hybrid_jmp/call_interpret: %d total calls, %d unique true-miss addrs, %llu raw miss events\n",
               int(glue_indirect_call_count()), int(glue_unique_miss_count()),
               (unsigned long long)glue_miss_event_count());
  // Nothing in this program counts these; the line keeps its shape for tools.
  std::fprintf(stderr, "[VBLA] cvblank_fires=0 cvblank_late=0 cvblank_skipped=0 cvblank_nested=0\n");
  if (o.exec_coverage_out) host_run_exec_coverage(o.exec_coverage_out);
  // The steps below now do the work of the hooks, and one of the hooks still holds the address of
  // run, which ends with this function.
  input_script_clear_shutdown_hooks();
  sram_flush_if_dirty();
  if (run.framelog) std::fclose(run.framelog);
  run.framelog = nullptr;
  if (audio_wav_active()) audio_wav_stop();
  // The link holds rewind functions and window_notice, so it is removed before rewind shuts down
  // and before run goes away.
  save_files_link(nullptr);
  g_notice_run = nullptr;
  rewind_shutdown();
  glue_shutdown();
  audio_close();
  // The frontend presents into the window, so it shuts down before shut_down_sdl destroys that
  // window.
  if (run.gl_path) host_frontend_calls()->shutdown();
  shut_down_sdl(&run);
  // Null when no yield log was opened.
  if (FILE* y = host_run_take_yield_log()) std::fclose(y);
  // A measured run cut short, for example after 450 of 600 frames, prints its figures but ends
  // with 2, so a calling script can tell it from a complete one.
  if (o.measure_frames && run.frames != o.measure_frames) return 2;
  return 0;
}
