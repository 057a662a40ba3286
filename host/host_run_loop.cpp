// The frame loop: one iteration per presented frame. Events and hotkeys,
// pickers and pad requests, the tick's input, one tick, the tick's sound,
// diagnostics, the input script, hashes, battery RAM, presentation and the
// pacing wait. Nothing here allocates per frame: the audio buffers, the
// input record and the frame buffers are reused.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/audio_out.h"
#include "chips/audio_wav.h"
#include "chips/fm.h"
#include "host/host_options.h"
#include "host/host_run.h"
#include "host/host_run_bench.h"
#include "host/host_run_frontend.h"
#include "host/rewind.h"
#include "host/slot_picker.h"
#include "host/host_settings.h"
#include "host/host_tick.h"
#include "host/host_video.h"
#include "host/input_pads.h"
#include "host/input_script_host.h"
#include "host/input_state.h"
#include "host/rb_selftest.h"
#include "host/rb_state.h"
#include "host/save_files.h"
#include "host/sram.h"

namespace {

// The sink of every tick of the loop.
FmFrame g_loop_fm[kTickFmFrames];
int16_t g_loop_psg[kTickPsgSamples];
size_t g_loop_fm_count = 0;
size_t g_loop_psg_count = 0;

// TRALVEN_AUDIO_PREDRC: the mixer's input before resampling, per tick.
struct PreDrc {
  int read;
  FILE* fm;
  FILE* psg;
};
PreDrc g_predrc;

void predrc_dump(size_t fm_count, size_t psg_count) {
  if (!g_predrc.read) {
    g_predrc.read = 1;
    const char* v = std::getenv("TRALVEN_AUDIO_PREDRC");
    if (v && v[0]) {
      char path[540];
      std::snprintf(path, sizeof path, "%.512s.fm.s16", v);
      g_predrc.fm = std::fopen(path, "wb");
      std::snprintf(path, sizeof path, "%.512s.psg.s16", v);
      g_predrc.psg = std::fopen(path, "wb");
      std::fprintf(stderr, "[PREDRC] dumping pre-resample mixer output to %.512s.{fm,psg}.s16\n", v);
    }
  }
  // Samples are little-endian in memory on every platform this builds for.
  if (g_predrc.fm && fm_count) std::fwrite(g_loop_fm, sizeof(FmFrame), fm_count, g_predrc.fm);
  if (g_predrc.psg && psg_count) std::fwrite(g_loop_psg, sizeof(int16_t), psg_count, g_predrc.psg);
}

int host_post_drain(void*) {
  predrc_dump(g_loop_fm_count, g_loop_psg_count);
  return 1;
}

void pace(void* user) { pacer_wait(&static_cast<HostRun*>(user)->pacer, nullptr); }

void slot_save(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "native_save_%d.bin", slot);
  if (state_save_file(name)) slot_write_thumbnail_checked(slot);
}

void slot_load(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "native_save_%d.bin", slot);
  state_load_file(name);
}

void toggle_fullscreen(HostRun* run) {
  const Uint32 flags = SDL_GetWindowFlags(run->window);
  if (flags & SDL_WINDOW_FULLSCREEN) {  // set in desktop and exclusive fullscreen alike
    SDL_SetWindowFullscreen(run->window, 0);
  } else {
    SDL_SetWindowFullscreen(run->window,
                            host_settings()->fullscreen == 2 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  host_set_logical_size(run->renderer);
  const bool on = (SDL_GetWindowFlags(run->window) & SDL_WINDOW_FULLSCREEN) != 0;
  std::fprintf(stderr, "[VIDEO] fullscreen %s\n", on ? "on" : "off");
}

// Keys that drive the software settings menu; -1 for any other.
int menu_action(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return kSettingsMenuInputUp;
    case SDLK_DOWN: return kSettingsMenuInputDown;
    case SDLK_LEFT: return kSettingsMenuInputLeft;
    case SDLK_RIGHT: return kSettingsMenuInputRight;
    case SDLK_ESCAPE: return kSettingsMenuInputBack;
    case SDLK_SPACE:
    case SDLK_RETURN: return kSettingsMenuInputAccept;
    default: return -1;
  }
}

void hotkey(HostRun* run, const SDL_KeyboardEvent& k, int* picker_pending) {
  const SDL_Scancode sc = k.keysym.scancode;
  const SDL_Keycode key = k.keysym.sym;
  const Uint16 mod = k.keysym.mod;
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  if (!k.repeat && !shift && !ctrl && sc == SDL_SCANCODE_F7) {
    *picker_pending = 2;
  } else if (!k.repeat && !shift && !ctrl && sc == SDL_SCANCODE_F8) {
    *picker_pending = 1;
  } else if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F9) {
    const int slot = int(sc - SDL_SCANCODE_F1) + 1;
    if (shift) {
      slot_save(slot);
    } else {
      slot_load(slot);
    }
  } else if (sc == SDL_SCANCODE_F11 || (key == SDLK_RETURN && (mod & KMOD_ALT)) ||
             (key == SDLK_f && (mod & (KMOD_CTRL | KMOD_GUI)))) {
    // Once per press; the key stays out of the pads while it is held.
    if (!k.repeat) toggle_fullscreen(run);
    input_keyboard_hold_back(sc);
  } else if (sc == SDL_SCANCODE_F12) {
    host_run_f12_dump();
  }
}

// Pad combinations and keyboard requests for the pickers; 1 when a picker
// ran (the iteration then runs no tick).
int serve_pickers(HostRun* run, int* picker_pending, uint32_t* prev_pad_menu, int fast_forward) {
  const uint32_t m = pad_menu_buttons();
  const uint32_t rewind_combo = kMenuBack | kMenuRightStick;
  const uint32_t slots_combo = kMenuBack | kMenuRightShoulder;
  int opened = 0;
  if ((m & rewind_combo) == rewind_combo && (*prev_pad_menu & rewind_combo) != rewind_combo) {
    opened = picker_open_rewind();
  } else if ((m & slots_combo) == slots_combo && (*prev_pad_menu & slots_combo) != slots_combo) {
    opened = picker_open_slots();
  } else if (*picker_pending == 1) {
    opened = picker_open_rewind();
  } else if (*picker_pending == 2) {
    opened = picker_open_slots();
  }
  *picker_pending = 0;
  if (opened) {
    int running = run->running;
    picker_run(run->renderer, run->texture, &running, fast_forward);
    run->running = running;
    *prev_pad_menu = pad_menu_buttons();
    return 1;
  }
  const int save = pad_take_save_request();
  const int load = pad_take_load_request();
  if (save) {
    slot_save(1);
  } else if (load) {
    slot_load(1);
  }
  *prev_pad_menu = m;
  return 0;
}

void present_gl(HostRun* run, const HostOptions& o) {
  const HostFrame f = host_video_gl_frame();
  const HostFrontendCalls* frontend = host_frontend_calls();
  const double rate = frontend->target_fps();
  if (rate <= 0 || o.runtime_uncapped) {
    pacer_skip(&run->pacer);
  } else {
    if (rate != run->pacer.rate) pacer_set_rate(&run->pacer, rate, SDL_GetPerformanceCounter());
    pacer_wait(&run->pacer, nullptr);
  }
  int native_h = f.height;
  if (native_h > 240 && !host_video_custom_height() && !host_video_interlace_raw()) native_h = (native_h + 1) / 2;
  frontend->set_native_size(f.width, native_h);
  frontend->present(f.pixels, f.pitch, f.width, f.height);
}

}  // namespace

void host_run_handle_event(HostRun* run, const SDL_Event* event, int* picker_pending) {
  const SDL_Event& e = *event;
  if (run->gl_path) {
    if (!host_frontend_calls()->handle_event(&e)) pad_handle_event(&e);
    if (e.type == SDL_QUIT) {
      std::fprintf(stderr, "[session] SDL_QUIT received\n");
      run->running = 0;
    }
    return;
  }
  pad_handle_event(&e);
  if (e.type == SDL_QUIT) {
    std::fprintf(stderr, "[session] SDL_QUIT received\n");
    run->running = 0;
    return;
  }
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
  SettingsMenu* menu = host_context()->menu;
  const bool pressed = e.type == SDL_KEYDOWN;
  if (settings_menu_is_open(menu)) {
    const int action = menu_action(e.key.keysym.sym);
    if (action >= 0) settings_menu_input(menu, action, pressed, e.key.repeat != 0);
    return;
  }
  if (!pressed) return;
  if (e.key.keysym.sym == SDLK_ESCAPE) {
    settings_menu_open(menu);
    return;
  }
  hotkey(run, e.key, picker_pending);
}

void host_run_loop(HostRun* run) {
  const HostOptions& o = *run->options;
  const TickHooks hooks{host_prepare_frame_main, host_on_line, nullptr, host_post_drain, nullptr};
  const TickAudioSink sink{g_loop_fm, kTickFmFrames, &g_loop_fm_count, g_loop_psg, kTickPsgSamples, &g_loop_psg_count};
  int fast_forward = 0;
  int picker_pending = 0;
  uint32_t prev_pad_menu = 0;
  int last_mode = -1;
  uint32_t mode_seq = 0;
  // Set whenever the run is on the GL path (host_run.cpp opens it only with
  // the frontend's calls installed).
  const HostFrontendCalls* frontend = host_frontend_calls();
  InputState input{};

  do {
    // A developer debug server would be polled here; this program has none.
    if (run->gl_path) {
      if (frontend->pause_loop()) pacer_skip(&run->pacer);
      if (frontend->quit_requested()) {
        run->running = 0;
        break;
      }
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) host_run_handle_event(run, &e, &picker_pending);
    if (run->gl_path && frontend->quit_requested()) {
      run->running = 0;
      break;
    }
    if (!run->gl_path && serve_pickers(run, &picker_pending, &prev_pad_menu, fast_forward)) continue;

    if (run->gl_path) {
      fast_forward = o.fast_forward_allowed && o.turbo;
    } else {
      const Uint8* keys = SDL_GetKeyboardState(nullptr);
      fast_forward = o.fast_forward_allowed && (keys[SDL_SCANCODE_TAB] || pad_fast_forward_held() || o.turbo);
      audio_set_running(!fast_forward);
    }

    std::memset(g_loop_fm, 0, g_loop_fm_count * sizeof(FmFrame));
    std::memset(g_loop_psg, 0, g_loop_psg_count * sizeof(int16_t));
    g_loop_fm_count = g_loop_psg_count = 0;
    const uint32_t frame_index = run->frames;
    input_set_frame_index(frame_index);
    input_build_state(&input);
    int frontend_flags = 0;
    if (run->gl_path) {
      if (frontend->blocks_game_input()) std::memset(input.buttons, 0, sizeof input.buttons);
      frontend_flags = frontend->before_tick(&input);
    }

    int ticked;
    if (rb_probe_active()) {
      rb_probe_before_tick();
      ticked = run_one_tick(&input, &sink, &hooks);
      if (ticked) rb_probe_after_tick();
    } else {
      ticked = run_one_tick(&input, &sink, &hooks);
    }
    if (ticked && run->digest_every) {
      RbDigest digest;
      rb_state_digest(&digest);
    }
    host_video_finish_frame();
    if (!ticked) {
      std::fprintf(stderr, "[session] tick stopped by the post-drain hook (reverse-debug quit)\n");
      run->running = 0;
      break;
    }
    // Counted before the push, which may change the counts; only timed runs
    // report it.
    if (run->timed) run->fm_output_frames += uint32_t(host_bench_fm_audible(g_loop_fm, g_loop_fm_count));

    host_run_gameplay_count();
    host_run_frame_log(run->framelog, frame_index);
    host_run_chip_traces(&o, frame_index);

    if (run->gl_path) {
      host_frontend_push_audio(frame_index, frontend_flags, g_loop_fm, &g_loop_fm_count, g_loop_psg,
                               &g_loop_psg_count);
    } else if (!fast_forward || audio_wav_active()) {
      audio_push_frame(frame_index, !fast_forward, g_loop_fm, g_loop_fm_count, g_loop_psg, g_loop_psg_count);
    }
    if (run->debug_ini.present && frame_index && frame_index % 300 == 0 && !fast_forward) {
      const uint32_t queued = audio_queued_bytes();
      std::fprintf(stderr, "[AUDIO-Q] frame=%u  queued=%u bytes (%.1f frames worth)  psg_count=%zu  fm_count=%zu\n",
                   frame_index, queued, g_loop_psg_count ? double(queued) / double(g_loop_psg_count * 4) : 0.0, g_loop_psg_count,
                   g_loop_fm_count);
    }

    run->frames += 1;
    host_native_save_poll();
    input_script_host_after_frame(run->frames);

    if (o.hash_frames && run->frames % o.hash_frames == 0) {
      const HostFrame f = host_video_frame();
      std::fprintf(stderr, "[FBHASH] frame=%u w=%d h=%d hash=0x%016llX\n", run->frames, f.width, f.height,
                   (unsigned long long)frame_hash());
    }
    if (o.hash_on_mode) {
      const int mode = host_run_game_mode();
      if (mode >= 0 && mode != last_mode) {
        const HostFrame f = host_video_frame();
        std::fprintf(stderr, "[MODEHASH] seq=%u mode=0x%02X frame=%u w=%d h=%d hash=0x%016llX\n", mode_seq, mode,
                     run->frames, f.width, f.height, (unsigned long long)frame_hash());
        last_mode = mode;
        ++mode_seq;
      }
    }

    if (run->notice_until && SDL_GetTicks64() >= run->notice_until) {
      SDL_SetWindowTitle(run->window, run->title);
      run->notice_until = 0;
    }
    if (!run->benchmark) {
      sram_frame_update(run->frames);
      if (run->gl_path) {
        present_gl(run, o);
      } else {
        const int paced = !o.runtime_uncapped && !fast_forward;
        if (!paced) pacer_skip(&run->pacer);
        host_present_frame(paced ? pace : nullptr, run);
        if (!settings_menu_is_open(host_context()->menu)) {
          const HostFrame f = host_video_frame();
          rewind_capture(host_video_presented(), f.pitch, f.width, f.height);
        }
      }
    }
  } while (run->running && (!run->frame_limit || run->frames < run->frame_limit));
}
