#include "launcher/launcher_loop.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "launcher/bindings/capture_wiring.h"
#include "launcher/bindings/controller_config.h"
#include "launcher/bindings/gamepad_profiles.h"
#include "launcher/launcher_accessories.h"
#include "launcher/launcher_assist.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_firmware.h"
#include "launcher/launcher_footer.h"
#include "launcher/launcher_game_card.h"
#include "launcher/launcher_flags.h"
#include "launcher/launcher_fonts.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_mods.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_pages.h"
#include "launcher/launcher_patch_ops.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_script.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_setup.h"
#include "launcher/launcher_system.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/moderation_menu.h"
#include "launcher/netplay/netplay_host_dialog.h"
#include "launcher/netplay/netplay_mode.h"
#include "launcher/netplay/page_lobby.h"
#include "launcher/netplay/page_netplay.h"
#include "platform/file_dialog.h"
#include "platform/imgui_compat.h"
#include "platform/imgui_key_feed.h"

namespace {

constexpr Uint32 kPrivateCloseEvent = 0x7FFFFFF0u;
constexpr float kHeaderButtonW = 110.0f;
constexpr float kHeaderButtonH = 34.0f;

struct LoopImages {
  LauncherTexture boxart;
  LauncherTexture pad;
  LauncherTexture pad_extra[2];
  LauncherTexture brand;
  LauncherTexture wordmark;
  LauncherTexture cart[5];
  LauncherTexture verdict[4];  // ok, warn, bad, none
  LauncherTexture memcard;
};

struct LoopState {
  const LauncherTheme* theme = nullptr;
  bool gamepad_nav_seen = false;
  LoopImages img{};
  GamepadInfo pads[kGamepadSlots]{};
  int pad_count = 0;
  std::string fonts[4];
  float font_scale = 0.0f;  // scale the fonts were built for; 0: never
  bool presented = false;
  bool nav_always = false;
  int smoke_limit = 0;
  int32_t frames = 0;
  int32_t shot_frame = 0;
  ImguiKeyFeed keys{};  // every quick key press reaches Dear ImGui
  LauncherNavMark nav{};  // this frame's keys as the launcher reads them
  bool escape_busy = false;  // when the frame began, something took Escape before the view
};

LoopState g;

ImU32 col(const LauncherColor& c, float alpha_scale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// ---- Start-up ----

void load_images(const LauncherModel* m) {
  LoopImages& im = g.img;
  const PlatformProfile* p = m->profile;
  const char* box = m->desc.boxart_path;
  texture_load_plain(&im.boxart, asset_path((box && *box) ? box : "assets/img/boxart.tga").c_str());

  const std::string pad = asset_path(("assets/img/" + std::string((p && p->pad_image) ? p->pad_image : "pad.tga")).c_str());
  // A 32-bit picture carries its own alpha; anything else is keyed on its backdrop.
  if (image_tga_depth(pad.c_str()) == 32) texture_load_plain(&im.pad, pad.c_str());
  else texture_load_keyed(&im.pad, pad.c_str(), 24);
  for (int i = 0; i < 2; ++i) {
    if (p && p->pad_images_extra[i])
      texture_load_plain(&im.pad_extra[i], asset_path(("assets/img/" + std::string(p->pad_images_extra[i])).c_str()).c_str());
  }
  const char* brand = (p && p->brand_image) ? p->brand_image : "brand_mark.tga";
  if (*brand) texture_load_plain(&im.brand, asset_path(("assets/img/" + std::string(brand)).c_str()).c_str());
  if (p && p->wordmark_image)
    texture_load_plain(&im.wordmark, asset_path(("assets/img/" + std::string(p->wordmark_image)).c_str()).c_str());
  if (m->desc.adapter_slot_count > 0) {
    static const char* const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                          "cart_green.tga"};
    for (int i = 0; i < 5; ++i)
      texture_load_plain(&im.cart[i], asset_path(("assets/img/" + std::string(kCarts[i])).c_str()).c_str());
  }
  static const char* const kVerdicts[4] = {"assets/img/verdict_ok.tga", "assets/img/verdict_warn.tga",
                                           "assets/img/verdict_bad.tga", "assets/img/verdict_none.tga"};
  for (int i = 0; i < 4; ++i) texture_load_plain(&im.verdict[i], asset_path(kVerdicts[i]).c_str());
  texture_load_plain(&im.memcard, asset_path("assets/img/memcard.tga").c_str());
  if (!flag_sheet_load(asset_path("assets/img/flags.png").c_str()))
    std::fprintf(stderr, "[kui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

void delete_images() {
  LoopImages& im = g.img;
  LauncherTexture* all[] = {&im.boxart,   &im.pad,        &im.pad_extra[0], &im.pad_extra[1], &im.brand,
                            &im.wordmark, &im.cart[0],    &im.cart[1],      &im.cart[2],      &im.cart[3],
                            &im.cart[4],  &im.verdict[0], &im.verdict[1],   &im.verdict[2],   &im.verdict[3],
                            &im.memcard};
  for (LauncherTexture* t : all) texture_delete(t);
}

// ---- Fonts and style ----

// The atlas is rasterised at the UI scale and drawn at 1/scale, so text
// stays sharp on dense displays while the layout stays in logical pixels.
void build_fonts(float scale) {
  fonts_build(g.theme, scale, g.fonts[0].c_str(), g.fonts[1].c_str(), g.fonts[2].c_str(), g.fonts[3].c_str());
  g.font_scale = scale;
  if (!g.presented) {
    static bool marked = false;
    if (!marked) boot_timing_mark("kui:fonts_built");
    marked = true;
  }
}

// ---- Events ----

BindCaptureContext capture_context(LauncherModel* m) { return binds_capture_context(m, g.pads, g.pad_count); }

// Asked while a desktop file dialog keeps the frame waiting: the quit stays
// queued for the frame loop, which ends on it once the dialog is closed.
bool quit_requested() {
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE || SDL_HasEvent(kPrivateCloseEvent) == SDL_TRUE;
}

void to_imgui(const SDL_Event& e) {
  if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) g.gamepad_nav_seen = true;
  imgui_key_feed_event(&g.keys, &e);
}

void pump_events(LauncherWindow* w, LauncherModel* m) {
  SDL_Event e;
  bool have = SDL_WaitEventTimeout(&e, 16) != 0;
  while (have) {
    if (w->pixel_ratio != 1.0f && w->pixel_ratio > 0.0f) launcher_scale_mouse_event(&e, w->pixel_ratio);
    if (e.type == SDL_QUIT || e.type == kPrivateCloseEvent) w->quit = 1;
    BindCaptureContext ctx = capture_context(m);
    // A capture takes every event it is fed, but only its presses stay away
    // from Dear ImGui: a release it let pass keeps no key down there.
    if (!binds_capture_event(&ctx, &e) || imgui_key_feed_capture_passes(&e)) to_imgui(e);
    have = SDL_PollEvent(&e) != 0;
  }
}

// ---- Drawing ----

void draw_image_fitted(const LauncherTexture& t, ImVec2 pos, ImVec2 box) {
  if (!t.id || t.width <= 0 || t.height <= 0) return;
  const float s = std::min(box.x / float(t.width), box.y / float(t.height));
  const ImVec2 size(float(t.width) * s, float(t.height) * s);
  const ImVec2 at(pos.x + (box.x - size.x) * 0.5f, pos.y + (box.y - size.y) * 0.5f);
  ImGui::SetCursorPos(at);
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), size);
}

bool header_button(const char* label, float x, float y, float w = kHeaderButtonW) {
  ImGui::SetCursorPos(ImVec2(x, y));
  return ImGui::Button(ui_text(label), ImVec2(w, kHeaderButtonH));
}

void draw_header(LauncherModel* m) {
  const LauncherTheme& t = *g.theme;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = ImGui::GetCursorPos();
  const float line = ImGui::GetTextLineHeight();
  const float title_h = line * 1.55f + style.ItemSpacing.y + line;
  float x = start.x;
  if (g.img.brand.id) {
    ImVec2 box(44.0f, 33.0f);
    if (m->profile && m->profile->brand_image) {
      const float aspect = float(g.img.brand.width) / float(g.img.brand.height);
      box = ImVec2(std::min(130.0f, 32.0f * aspect), 32.0f);
    }
    draw_image_fitted(g.img.brand, ImVec2(x, start.y + (title_h - box.y) * 0.5f), box);
    x += box.x + 12.0f;
  }
  ImGui::SetCursorPos(ImVec2(x, start.y));
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(m->desc.game_title ? m->desc.game_title : "(null)");
  ImGui::SetWindowFontScale(1.0f);
  if (g.img.wordmark.id) {
    ImGui::Dummy(ImVec2(0, 2.0f));
    draw_image_fitted(g.img.wordmark, ImGui::GetCursorPos(), ImVec2(240.0f, 20.0f));
  } else if (m->desc.region_text && m->desc.region_text[0]) {
    ImGui::TextColored(vec(t.text_dim), "%s", m->desc.region_text);
  }
  ImGui::EndGroup();
  const float left_bottom = ImGui::GetCursorPosY();

  const float right = ImGui::GetWindowContentRegionMax().x;
  const float y = start.y + 6.0f;
  const float gap = 6.0f;
  if (m->view == 0) {
    const ModsHostApi* mods = m->desc.mods_api;
    const bool show_mods = mods != nullptr;
    const bool show_assist = m->desc.assist_tools != 0;
    const bool show_credits = m->desc.credits_text && m->desc.credits_text[0];
    const int shown = 1 + show_mods + show_assist + show_credits;
    float bx = right - (kHeaderButtonW * float(shown) + gap * float(shown - 1));
    if (header_button("Settings", bx, y)) launcher_set_view(m, 1);
    bx += kHeaderButtonW + gap;
    if (show_mods) {
      if (header_button("Mods", bx, y)) launcher_set_view(m, 4);
      bx += kHeaderButtonW + gap;
    }
    if (show_assist) {
      if (header_button("Assist Tools", bx, y)) launcher_set_view(m, 5);
      bx += kHeaderButtonW + gap;
    }
    if (show_credits && header_button("Credits", bx, y)) launcher_set_view(m, 6);
  } else if (m->view == 7) {
    char label[192];
    launcher_lobby_header_label(m, label, sizeof label);
    const ImVec2 size = ImGui::CalcTextSize(label);
    ImGui::SetCursorPos(ImVec2(right - size.x, y + (kHeaderButtonH - size.y) * 0.5f));
    ImGui::TextColored(vec(t.highlight), "%s", label);
  } else {
    const float back_x = right - kHeaderButtonW;
    if ((m->view == 3 || m->view == 8) && launcher_netplay_table(m)) {
      const char* name = netplay_display_name(m);
      char shown[96], label[128];
      emoji_replace_text(*name ? name : ui_text("Set player name"), shown, sizeof shown);
      std::snprintf(label, sizeof label, "%s###player_name", shown);
      if (header_button(label, back_x - gap - 170.0f, y, 170.0f)) {
        launcher_copy_text(m->netplay.name_edit, sizeof m->netplay.name_edit, name);
        m->netplay.name_error[0] = '\0';
        m->netplay.player_name_open = 1;
      }
    }
    if (header_button("< Back", back_x, y)) launcher_set_view(m, launcher_back_view(m->view));
  }
  ImGui::SetCursorPos(ImVec2(start.x, std::max(left_bottom, y + kHeaderButtonH)));
}

void draw_header_rule() {
  const LauncherTheme& t = *g.theme;
  ImGui::Dummy(ImVec2(0, 8.0f));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const LauncherColor& h = t.highlight;
  const float glow[3][3] = {{6, 6, 1.0f / 60}, {4, 4, 1.0f / 30}, {2, 2, 1.0f / 20}};
  for (const auto& gl : glow) {
    dl->AddRectFilled(ImVec2(p.x - gl[0], p.y - gl[0]), ImVec2(p.x + w * 0.5f + gl[0], p.y + 2 + gl[0]),
                      col(h, gl[2]), gl[1]);
  }
  const ImU32 left = col(h, 0.9f), rightc = col(h, 0.15f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2.0f), left, rightc, rightc, left);
  ImGui::Dummy(ImVec2(w, 2.0f));
  ImGui::Dummy(ImVec2(0, 12.0f - ImGui::GetStyle().ItemSpacing.y));
}

void draw_mods_view(LauncherModel* m) {
  const LauncherTheme& t = *g.theme;
  const ModsHostApi* api = m->desc.mods_api;
  if (m->desc.rom_patching) {
    rom_patch_draw(m, t);
    if (api) ImGui::Dummy(ImVec2(0, 8.0f));
  }
  if (!api) return;
  if (api->failed_package_count && api->get_failed_package) {
    const int n = api->failed_package_count(api->user);
    if (n > 0) {
      char title[128];
      std::snprintf(title, sizeof title, n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded", n);
      if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
        ImGui::TextWrapped(
            "These packages are not installed. Fix the manifest and restart the launcher, or check the package "
            "with the packaging tool's validate command.");
        ImGui::PopStyleColor();
        for (int i = 0; i < n; ++i) {
          ModValidationEntry e{};
          if (!api->get_failed_package(api->user, i, &e)) continue;
          ImGui::PushID(i);
          ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
          ImGui::TextWrapped("%s", e.message);
          ImGui::PopStyleColor();
          if (e.resource[0]) ImGui::TextWrapped("%s", e.resource);
          ImGui::PopID();
        }
      }
      ImGui::Separator();
      ImGui::Spacing();
    }
  }
  const bool features = api->feature_count && api->get_feature && api->get_option && api->set_feature_enabled &&
                        api->set_option_value;
  if (features) {
    if (ImGui::RadioButton(ui_text("Features"), m->mods_tab == 0)) m->mods_tab = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton(ui_text("Installed packages"), m->mods_tab == 1)) m->mods_tab = 1;
  } else {
    m->mods_tab = 1;
  }
  if (m->mods_tab == 0) page_mods_features(m, t);
  else page_mods_packages(m, t);
}

void draw_body(LauncherWindow* w, LauncherModel* m) {
  const LauncherTheme& t = *g.theme;
  const float h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92.0f);
  launcher_layout_begin("body", ImVec2(0, h));
  launcher_nav_focus_view(m->view, g.keys.keys_in_use);
  switch (m->view) {
    case 0:
      page_dashboard(m, t, float(w->logical_w > 0 ? w->logical_w : int(ImGui::GetIO().DisplaySize.x)));
      break;
    case 1:
      page_settings(m, t);
      break;
    case 2:
      if (const PageDef* p = launcher_page_lookup(m->profile ? m->profile->controller_pages : nullptr,
                                                  "controller_config", m))
        if (p->draw) p->draw(m, t);
      break;
    case 3:
      page_netplay(m, t);
      break;
    case 4:
      draw_mods_view(m);
      break;
    case 5:
      page_assist_tools(m, t);
      break;
    case 8:
      page_netplay_mode(m, t);
      break;
    case 9:
      page_sign_in(m, t);
      break;
    case 6: {
      ImGui::BeginChild("credits_page", ImVec2(0, 0), true);
      ImGui::TextColored(vec(t.highlight), "%s", ui_text("CREDITS"));
      ImGui::Separator();
      const char* text = m->desc.credits_text;
      ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text));
      ImGui::TextWrapped("%s", (text && *text) ? text : ui_text("Credits have not been supplied for this title."));
      ImGui::PopStyleColor();
      ImGui::EndChild();
      break;
    }
    case 7:
      page_lobby(m, t);
      break;
    default:
      // The netplay and assist views draw through their own pages.
      break;
  }
  launcher_layout_end();
}

// The two confirmations the loop draws itself: open while the model's flag
// is set, centred when they appear, closed once the flag clears.
void confirm_dialog(const char* title, const uint8_t* open_flag, const char* text, const char* cancel, float cancel_w,
                    const char* ok, float ok_w, void (*on_cancel)(LauncherModel*), void (*on_ok)(LauncherModel*),
                    LauncherModel* m) {
  if (*open_flag && !ImGui::IsPopupOpen(title)) {
    ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440.0f);
  ImGui::TextUnformatted(ui_text(text));
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button(ui_text(cancel), ImVec2(cancel_w, 0)) || tvx_imgui::EscapeCancels()) on_cancel(m);
  ImGui::SameLine();
  if (ImGui::Button(ui_text(ok), ImVec2(ok_w, 0))) on_ok(m);
  if (!*open_flag) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_dialogs(LauncherModel* m) {
  netplay_footer(m, *g.theme);
  modal_first_run_setup(m, *g.theme);
  modal_switch_bios(m, *g.theme);
  if (launcher_is_disc_platform(m)) {
    modal_bios_not_ready(m, *g.theme);
    modal_fmv_optimize(m, *g.theme);
    modal_fmv_timing(m, *g.theme);
  }
  launcher_draw_browser_modal(m, *g.theme);
  confirm_dialog("Skip the launcher on boot?", &m->skip_confirm_open,
                 "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                 "\"skip_launcher = 0\" in settings.ini to bring it back.",
                 "Cancel", 120.0f, "Skip on Boot", 140.0f, launcher_cancel_skip_launcher,
                 launcher_confirm_skip_launcher, m);
  modal_player_name(m, *g.theme);
  modal_network_settings(m, *g.theme);
  modal_host_lobby(m, *g.theme);
  modal_join_lobby(m, *g.theme);
  modal_join_direct(m, *g.theme);
  modal_automatch(m, *g.theme);
  modal_moderation_list(m, *g.theme);
  modal_report_message(m, *g.theme);
  confirm_dialog("Restore default settings?", &m->restore_confirm_open,
                 "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                 "states are not changed.",
                 "Cancel", 120.0f, "Restore Defaults", 150.0f, launcher_close_restore_defaults,
                 launcher_restore_defaults, m);
  if (m->desc.adapter_slot_count > 0) modal_cartridge_adapter(m, *g.theme);
}

// ---- Frame ----

bool driver_uses_global_mouse() {
  const char* d = SDL_GetCurrentVideoDriver();
  if (!d) return false;
  for (const char* p : {"windows", "cocoa", "x11", "DIVE", "VMAN"})
    if (std::strncmp(d, p, std::strlen(p)) == 0) return true;
  return false;
}

void new_frame(LauncherWindow* w, LauncherModel* m) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  const bool capturing = launcher_capture_any(m);
  if (g.gamepad_nav_seen && !capturing) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  ImGui_ImplSDL2_NewFrame();
  // A scripted run counts time in frames, so double clicks and hover delays
  // come out alike however slowly a loaded machine draws the frames.
  if (debug_script_active()) io.DeltaTime = 1.0f / 60.0f;
  imgui_key_feed_return_activates();
  if (w->window && w->pixel_ratio != 1.0f && w->logical_w > 0 && w->logical_h > 0) {
    if (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) {
      io.DisplaySize = ImVec2(0, 0);
    } else {
      io.DisplaySize = ImVec2(float(w->logical_w), float(w->logical_h));
      io.DisplayFramebufferScale = ImVec2(w->ui_scale, w->ui_scale);
      // This Dear ImGui reads the mouse from SDL's state, in window pixels.
      const bool focused = SDL_GetKeyboardFocus() == w->window;
      int mx = 0, my = 0;
      if (driver_uses_global_mouse() && focused) {
        int wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&mx, &my);
        SDL_GetWindowPosition(w->window, &wx, &wy);
        mx -= wx;
        my -= wy;
      } else {
        SDL_GetMouseState(&mx, &my);
      }
      if (io.MousePos.x != -FLT_MAX) io.MousePos = ImVec2(float(int(float(mx) / w->pixel_ratio)), float(int(float(my) / w->pixel_ratio)));
    }
  }
  // What takes Escape before the view does, as the frame begins: a binding
  // capture, or an Auto Map run on the controller page shown.
  g.escape_busy = capturing || (m->view == 2 && controller_config_auto_map_step() >= 0 &&
                                controller_config_auto_map_player() == m->controller_player);
  launcher_nav_before(&g.nav);
  ImGui::NewFrame();
  launcher_nav_after(&g.nav);
  launcher_nav_frame_begun();
  if (g.nav_always) tvx_imgui::show_nav_cursor();
}

void read_pixels(void*, int w, int h, uint8_t* dst) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
}

void frame(LauncherWindow* w, LauncherModel* m) {
  pump_events(w, m);

  platform_update_scale(w);
  if (g.font_scale != w->ui_scale || emoji_dirty()) build_fonts(w->ui_scale);

  g.pad_count = gamepad_refresh(g.pads, kGamepadSlots, m->gyro_request != 0);
  altkeys_sync_pads(m, g.pads, g.pad_count);
  gamepadmap_sync_pads(m, g.pads, g.pad_count);

  // Pad captures by polling: the release wait, and the disc profile's d-pad.
  BindCaptureContext poll = capture_context(m);
  binds_capture_pad_poll(&poll);

  new_frame(w, m);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  background_draw(vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  // The main window fills the viewport: no frame or corners of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  launcher_track_lobby(m);
  draw_header(m);
  draw_header_rule();
  draw_body(w, m);
  draw_dialogs(m);
  launcher_nav_escape_back(m, g.nav, g.escape_busy);
  launcher_nav_check_focus(g.keys.keys_in_use);

  ImGui::End();
  ImGui::Render();
  imgui_key_feed_end_frame(&g.keys);
  glViewport(0, 0, w->drawable_w, w->drawable_h);
  const LauncherColor& bg = g.theme->bg;
  glClearColor(bg.r, bg.g, bg.b, bg.a);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

  const DebugCommand c = debug_script_next(m->exit_code != 0);
  launcher_apply_script_command(w, m, c, g.frames);

  platform_swap(w);
  if (!g.presented) {
    g.presented = true;
    boot_timing_mark("kui:first_swap");
  }
}

}  // namespace

// ---- Public pieces ----

void launcher_scale_mouse_event(SDL_Event* e, float ratio) {
  if (!e || ratio == 1.0f || ratio <= 0.0f) return;
  switch (e->type) {
    case SDL_MOUSEMOTION:
      e->motion.x = int(float(e->motion.x) / ratio);
      e->motion.y = int(float(e->motion.y) / ratio);
      e->motion.xrel = int(float(e->motion.xrel) / ratio);
      e->motion.yrel = int(float(e->motion.yrel) / ratio);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e->button.x = int(float(e->button.x) / ratio);
      e->button.y = int(float(e->button.y) / ratio);
      break;
    default:
      break;
  }
}

void launcher_apply_script_command(LauncherWindow* w, LauncherModel* m, const DebugCommand& c, int32_t frame) {
  switch (c.kind) {
    case DebugCommandKind::View:
      if (c.value < 0) break;
      if (c.value == 3) m->netplay.browser_list_requested = 0;
      launcher_set_view(m, c.value);
      break;
    case DebugCommandKind::Player:
      m->controller_player = c.value < 0 ? 0 : (c.value > 7 ? 7 : c.value);
      break;
    case DebugCommandKind::CaptureButton:
      launcher_capture_key(m, c.value);
      break;
    case DebugCommandKind::CaptureHotkey:
      launcher_capture_hotkey(m, c.value);
      break;
    case DebugCommandKind::Size:
      if (c.valid && w && w->window) {
        SDL_SetWindowSize(w->window, c.width, c.height);
        platform_update_scale(w);
      }
      break;
    case DebugCommandKind::Click:
      if (c.valid) debug_push_click(w ? w->window : nullptr, c.x, c.y);
      break;
    case DebugCommandKind::Key:
      if (c.keycode != 0) debug_push_key(c.keycode, c.key_edge);
      break;
    case DebugCommandKind::Text:
      debug_push_text(c.text);
      break;
    case DebugCommandKind::Shot:
      if (w && w->drawable_w > 0 && w->drawable_h > 0 &&
          debug_screenshot(c.arg, w->drawable_w, w->drawable_h, read_pixels, nullptr))
        g.shot_frame = frame;
      break;
    case DebugCommandKind::Quit:
      m->exit_code = 2;
      break;
    default:
      break;
  }
}

void background_draw(float x, float y, float w, float h) {
  if (!g.theme) return;
  const LauncherTheme& t = *g.theme;
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  const float mid = y + h * 0.42f;
  const ImU32 top = col(t.bg), middle = col(t.bg_mid);
  bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, mid), top, top, middle, middle);
  bg->AddRectFilledMultiColor(ImVec2(x, mid), ImVec2(x + w, y + h), middle, middle, top, top);
  const ImU32 band = col(t.accent, 0.10f), clear = col(t.accent, 0.0f);
  bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, y + 90.0f), band, band, clear, clear);
  if (t.scanlines) {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const ImU32 line = col(t.scanline);
    for (float row = y; row < y + h; row += 3.0f) fg->AddRectFilled(ImVec2(x, row), ImVec2(x + w, row + 1.0f), line);
  }
}

const LauncherTheme* launcher_current_theme() { return g.theme; }

const LauncherTexture* launcher_boxart_picture() { return g.theme ? &g.img.boxart : nullptr; }
const LauncherTexture* launcher_memcard_picture() { return g.theme ? &g.img.memcard : nullptr; }

const LauncherTexture* launcher_pad_picture(int index) {
  if (!g.theme || index < 0 || index > 2) return nullptr;
  return index == 0 ? &g.img.pad : &g.img.pad_extra[index - 1];
}

const GamepadInfo* launcher_gamepad_list(int* count) {
  if (count) *count = g.pad_count;
  return g.pads;
}

void launcher_gamepad_list_set(const GamepadInfo* pads, int count) {
  g.pad_count = 0;
  for (int i = 0; pads && i < count && i < kGamepadSlots; ++i) g.pads[g.pad_count++] = pads[i];
}

const LauncherTexture* launcher_cart_picture(int index) {
  if (!g.theme || index < 0 || index > 4) return nullptr;
  return &g.img.cart[index];
}

const LauncherTexture* launcher_verdict_picture(int index) {
  if (!g.theme || index < 0 || index > 3) return nullptr;
  return &g.img.verdict[index];
}

LauncherLoopStats launcher_loop_stats() { return {g.frames, g.shot_frame}; }

int backend_run(LauncherWindow* w, LauncherModel* m, const LauncherTheme* theme) {
  boot_timing_mark("kui:backend_run:begin");
  file_picker_static_init();
  picker_set_result_handler(kPickerFirmware, launcher_choose_firmware);
  launcher_jobs_install();
  launcher_game_card_set_patch_action(launcher_write_audio_patch_rom);
  g = LoopState{};
  tvx_imgui::check_version();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  const char* nav = std::getenv("QEL_NAV_ALWAYS");
  g.nav_always = nav && nav[0] == '1';
  g.theme = theme;

  ImGui_ImplSDL2_InitForOpenGL(w->window, w->context);
  file_dialog_set_quit_check(quit_requested);
  imgui_key_feed_reset(&g.keys);
  launcher_nav_reset();
  ImGui_ImplOpenGL3_Init("#version 100");
  boot_timing_mark("kui:imgui_gl_ready");

  load_images(m);
  boot_timing_mark("kui:textures_loaded");

  for (int i = 0; i < 4; ++i) g.fonts[i] = asset_path(kLauncherFontFiles[i]);

  debug_script_load();
  moderation_load(asset_path("").c_str());

  const char* smoke = std::getenv("QEL_SMOKE_FRAMES");
  g.smoke_limit = smoke ? std::atoi(smoke) : 0;

  if (m->exit_code == 0) {
    while (!w->quit) {
      if (g.smoke_limit > 0 && ++g.frames > g.smoke_limit) {
        --g.frames;
        m->exit_code = 2;
        break;
      }
      if (g.smoke_limit <= 0) ++g.frames;
      frame(w, m);
      if (m->exit_code != 0) break;
    }
  }

  file_dialog_set_quit_check(nullptr);
  gamepad_close_all();
  delete_images();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g.theme = nullptr;

  if (w->quit && m->exit_code == 0) m->exit_code = 2;
  if (m->exit_code == 1 || m->exit_code == 3) altkeys_store_pads(m, g.pads, g.pad_count);
  return m->exit_code;
}
