// The presenter: the frame-skip gate above 100 % speed, the picture's
// conversion and upload, the blit into the game viewport, the Dear ImGui
// frame over it, a requested window shot, and the swap.
//
// A drawn frame allocates nothing once the first frame of a size has been
// seen: the converted copy and the texture keep their size until the
// picture's changes.
#include <GLES2/gl2.h>
#include <SDL.h>

#include <cmath>
#include <new>

#include "frontend/frontend_events.h"
#include "frontend/frontend_menu.h"
#include "frontend/frontend_notice.h"
#include "frontend/frontend_settings.h"
#include "frontend/frontend_shaders.h"
#include "frontend/frontend_shell.h"
#include "frontend/frontend_speed.h"
#include "frontend/runtime_prefs.h"
#include "host/host_settings.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "platform/imgui_compat.h"
#include "platform/imgui_key_feed.h"
#include "shaders/shader_chain.h"

namespace {

constexpr int kDefaultNativeWidth = 320;
constexpr int kDefaultNativeHeight = 224;
constexpr int kDefaultPeriodUs = 16666;
constexpr uint64_t kGateMaxDtUs = 65535;

// 0xAARRGGBB (bytes B, G, R, A in memory) to bytes R, G, B, 255.
inline uint32_t to_rgba(uint32_t p) {
  return 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

void upload(FrontendState& s) {
  const int w = s.frame_width, h = s.frame_height;
  const size_t n = size_t(w) * size_t(h);
  if (s.rgba_frame.size() != n) s.rgba_frame.resize(n);
  frontend_convert_frame(s.frame_pixels, s.frame_pitch, w, h, s.rgba_frame.data());
  bool respecify = false;
  if (!s.game_texture) {
    glGenTextures(1, &s.game_texture);
    respecify = true;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.game_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (respecify || s.texture_width != w || s.texture_height != h) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba_frame.data());
    s.texture_width = w;
    s.texture_height = h;
    // A new picture size: the chain's history holds pictures of the old one.
    shader_chain_clear_history();
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba_frame.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Interface scale from the display size: m / 720 within 0.95 .. 1.25.
float interface_scale(float width, float height) {
  const float m = width < height ? width : height;
  if (m <= 0) return 1.0f;
  const float s = m / 720.0f;
  return s < 0.95f ? 0.95f : (s > 1.25f ? 1.25f : s);
}

void window_shot(FrontendState& s, int dw, int dh) {
  if (dw <= 0 || dh <= 0) {
    frontend_window_shot_write(&s.window_shot_path, nullptr, 0, 0);
    return;
  }
  uint8_t* pixels = new (std::nothrow) uint8_t[size_t(dw) * size_t(dh) * 4];
  if (pixels) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  frontend_window_shot_write(&s.window_shot_path, pixels, dw, dh);
  delete[] pixels;
}

}  // namespace

void frontend_convert_frame(const uint32_t* pixels, int pitch, int width, int height, uint32_t* out) {
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + size_t(y) * size_t(pitch);
    uint32_t* dst = out + size_t(y) * size_t(width);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      dst[x] = to_rgba(src[x]);
      dst[x + 1] = to_rgba(src[x + 1]);
      dst[x + 2] = to_rgba(src[x + 2]);
      dst[x + 3] = to_rgba(src[x + 3]);
    }
    for (; x < width; ++x) dst[x] = to_rgba(src[x]);
  }
}

FrontendRect frontend_viewport_compute(int mode, int dw, int dh, int nw, int nh) {
  if (nw <= 0) nw = kDefaultNativeWidth;
  if (nh <= 0) nh = kDefaultNativeHeight;
  int w = dw, h = dh;
  if (mode == kScalingPixelPerfect) {
    int n = dw / nw < dh / nh ? dw / nw : dh / nh;
    if (n < 1) n = 1;
    w = nw * n;
    h = nh * n;
  } else if (mode == kScalingAspectFit || mode == kScalingAspectFill) {
    const double sx = double(dw) / nw, sy = double(dh) / nh;
    double s = mode == kScalingAspectFit ? (sx < sy ? sx : sy) : (sx > sy ? sx : sy);
    if (s <= 0) s = 1;
    w = int(std::round(nw * s));
    h = int(std::round(nh * s));
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  return FrontendRect{(dw - w) / 2, (dh - h) / 2, w, h};
}

void frontend_update_viewport() {
  FrontendState& s = *frontend_state();
  int dw = 0, dh = 0;
  if (s.window) SDL_GL_GetDrawableSize(s.window, &dw, &dh);
  s.viewport = frontend_viewport_compute(runtime_prefs()->video_scaling_mode, dw, dh, s.native_width,
                                         s.native_height);
}

int frontend_display_period_us(int refresh_hz) {
  if (refresh_hz <= 0) return kDefaultPeriodUs;
  return int(1000000.0f / float(refresh_hz));
}

void frontend_gate_reset(FrontendGate* g, uint64_t now_us) {
  g->phase = 0;
  g->accum_us = 0;
  g->last_us = now_us;
}

bool frontend_gate_step(FrontendGate* g, uint64_t now_us, int period_us) {
  uint64_t dt = now_us >= g->last_us ? now_us - g->last_us : 0;
  if (dt > kGateMaxDtUs) dt = kGateMaxDtUs;
  if (g->phase == 0) {
    g->phase = 255;
  } else {
    if (g->phase == 255) g->phase = 1;
    g->accum_us += int64_t(dt);
  }
  g->last_us = now_us;
  if (g->accum_us < period_us) {
    ++g->frames_skipped;
    return false;
  }
  int64_t rest = g->accum_us - period_us;
  // A frame that came at most half a period after the last one would carry
  // too much forward; dropping dt once keeps the drawn frames evenly spaced.
  if (int64_t(dt) <= int64_t(period_us) - int64_t(dt)) rest -= int64_t(dt);
  if (uint64_t(rest) > uint64_t(period_us)) rest = 0;
  g->accum_us = rest;
  return true;
}

void frontend_present(const uint32_t* pixels, int pitch, int width, int height) {
  FrontendState& s = *frontend_state();
  if (!s.initialised || !pixels || width <= 0 || height <= 0) return;
  s.frame_pixels = pixels;
  s.frame_pitch = pitch;
  s.frame_width = width;
  s.frame_height = height;
  if (s.native_width <= 0) {
    s.native_width = width;
    s.native_height = height;
  }
  const uint64_t now = frontend_now_us();
  const RuntimePrefs& prefs = *runtime_prefs();
  const int32_t speed = frontend_effective_speed_percent();
  if (!prefs.speed_fast_forward_frameskip || speed <= 100 || frontend_menu_is_open() || s.paused) {
    frontend_gate_reset(&s.gate, now);
  } else if (!frontend_gate_step(&s.gate, now, frontend_display_period_us(frontend_refresh_hz()))) {
    return;
  }
  frontend_render(true);
}

void frontend_blit(uint32_t texture, int x, int y, int width, int height, int dw, int dh, bool linear) {
  const FrontendState& s = *frontend_state();
  glViewport(0, 0, dw, dh);
  glUseProgram(s.blit_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glUniform1i(s.loc_u_tex, 0);
  glUniform2f(s.loc_u_viewport, float(dw), float(dh));
  const float x0 = float(x), y0 = float(y), x1 = float(x + width), y1 = float(y + height);
  const float quad[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(GLuint(s.loc_a_pos));
  glEnableVertexAttribArray(GLuint(s.loc_a_uv));
  glVertexAttribPointer(GLuint(s.loc_a_pos), 2, GL_FLOAT, GL_FALSE, 16, quad);
  glVertexAttribPointer(GLuint(s.loc_a_uv), 2, GL_FLOAT, GL_FALSE, 16, quad + 2);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(GLuint(s.loc_a_pos));
  glDisableVertexAttribArray(GLuint(s.loc_a_uv));
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void frontend_render(bool do_upload) {
  FrontendState& s = *frontend_state();
  if (!s.gl_context || !s.frame_pixels || s.frame_width <= 0) return;
  if (do_upload || !s.game_texture) upload(s);
  shader_preset_update();

  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(s.window, &dw, &dh);
  frontend_update_viewport();
  glViewport(0, 0, dw, dh);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_BLEND);
  // A loaded chain draws into the viewport, or over the whole drawable with
  // shader.slang_fill_window; the plain blit stands in when it gives nothing.
  const bool chain = shader_chain_active();
  const FrontendRect v = chain && runtime_prefs()->shader_slang_fill_window ? FrontendRect{0, 0, dw, dh} : s.viewport;
  const uint32_t shaded =
      chain ? shader_chain_render(s.game_texture, s.texture_width, s.texture_height, v.width, v.height) : 0;
  if (shaded)
    frontend_blit(shaded, v.x, v.y, v.width, v.height, dw, dh, false);
  else
    frontend_blit(s.game_texture, v.x, v.y, v.width, v.height, dw, dh, host_settings()->linear_filter != 0);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (s.imgui_ready) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Return and keypad Enter press the focused control as Space does, in
    // every window drawn here (the in-game menu reads its keys itself and
    // takes no navigation input from Dear ImGui). Before the pad hold, which
    // holds them back with the rest while a capture runs.
    imgui_key_feed_return_activates();
    frontend_hold_pad_nav();
    ImGui::NewFrame();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::GetIO().FontGlobalScale = interface_scale(display.x, display.y);
    s.settings_text_input = false;
    s.settings_popup_open = false;
    // The Settings window draws into this frame before the overlays.
    if (s.settings_window_open) frontend_settings_window();
    frontend_draw_overlays();
    const RuntimePrefs& prefs = *runtime_prefs();
    settings_menu_set_look(s.menu, float(prefs.ui_menu_dim) / 100.0f, float(prefs.ui_menu_opacity) / 100.0f);
    settings_menu_draw(s.menu);
    tvx_imgui::KeepNavInView();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    frontend_imgui_frame_done();
    frontend_imgui_ini_poll();
    frontend_pad_pressed_clear();
    frontend_sync_menu_state();
  }

  if (!s.window_shot_path.empty()) window_shot(s, dw, dh);

  const int want = runtime_prefs()->video_vsync && frontend_effective_speed_percent() <= 100 ? 1 : 0;
  if (want != s.swap_interval) {
    SDL_GL_SetSwapInterval(want);
    s.swap_interval = want;
  }
  SDL_GL_SwapWindow(s.window);
  ++s.frames_presented;
}
