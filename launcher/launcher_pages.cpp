/*
 * Chooses pages by id from a constant table and arranges them as the dashboard and the settings
 * view. A page appears when the profile's list names it and its predicate passes; the views look
 * pages up first and treat a null result as a page to leave out. The available width then decides
 * between stacked pages and columns. Draw functions receive only the model and the theme, so
 * layout hints reach them through one shared frame state, which the layout code sets before
 * drawing and the getters at the end expose.
 */
#include "launcher/launcher_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/bindings/controller_card.h"
#include "launcher/bindings/controller_config.h"
#include "launcher/launcher_accessories.h"
#include "launcher/launcher_cards.h"
#include "launcher/launcher_display.h"
#include "launcher/launcher_game_card.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_save_page.h"
#include "launcher/launcher_system.h"
#include "launcher/launcher_theme.h"
#include "platform/imgui_compat.h"

namespace {

// A row whose draw is null belongs to a page not built yet; it leaves the
// page's place in the layout empty.
const PageDef kPages[] = {
    {"game", 0, 0, nullptr, page_game},
    {"controller", 0, 1, nullptr, page_controller},
    {"identity", 0, 1, page_identity_visible, page_identity},
    {"save", 0, 2, page_save_visible, page_save},
    {"tpak", 0, 2, page_tpak_visible, page_tpak},
    {"video", 1, 0, nullptr, page_video},
    {"audio", 1, 1, nullptr, page_audio},
    {"input", 1, 1, page_input_visible, page_input},
    {"system", 1, 1, page_system_visible, page_system},
    {"solar", 1, 1, page_solar_visible, page_solar},
    {"hotkeys", 1, 2, nullptr, page_hotkeys},
    {"controller_config", 2, 2, nullptr, page_controller_config},
    {nullptr, 0, 0, nullptr, nullptr},
};

// game_fill and save_stretch are meant for a single draw call and are false again after it;
// two_columns keeps the value of the last settings view drawn.
struct PagesFrame {
  bool two_columns = false;
  bool game_fill = false;
  bool save_stretch = false;
};
PagesFrame g;

// Accepts a null page, so layouts can pass on a failed lookup without testing it.
void draw(const PageDef* p, LauncherModel* m, const LauncherTheme& t) {
  if (p && p->draw) p->draw(m, t);
}

// Moves the cursor so the next item starts `gap` below the last one.
void vgap(float gap) {
  // ImGui has already added ItemSpacing.y below the last item, so it is taken off again: a gap of
  // 16 with a spacing of 8 moves the cursor by 8.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + gap - ImGui::GetStyle().ItemSpacing.y);
}

void dashboard_narrow(LauncherModel* m, const LauncherTheme& t, const PageDef* game, const PageDef* ctrl,
                      const PageDef* ident, const PageDef* save, const PageDef* tpak) {
  g.game_fill = false;
  if (game) draw(game, m, t);
  if (ctrl) {
    if (game) ImGui::Spacing();
    draw(ctrl, m, t);
  }
  // The spacing belongs to the page that follows it, so a page left out leaves no double gap.
  for (const PageDef* p : {ident, save, tpak}) {
    if (!p) continue;
    ImGui::Spacing();
    draw(p, m, t);
  }
}

// A save page exists: the game card beside a column of the controller,
// identity and save pages.
void dashboard_with_save(LauncherModel* m, const LauncherTheme& t, const PageDef* game, const PageDef* ctrl,
                         const PageDef* ident, const PageDef* save) {
  const float G = t.space_m;
  if (!game && !ctrl) return;
  if (game) {
    g.game_fill = false;
    launcher_layout_begin("dash_l", ImVec2(400.0f, 0.0f), true);
    draw(game, m, t);
    launcher_layout_end(true);
    if (ctrl) ImGui::SameLine(0.0f, G);
  }
  // With one or two players the right column simply grows with its content. From three on it gets
  // a fixed height and the controller page its own child, so a long player list scrolls there and
  // does not push the save page down.
  if (launcher_player_count(m) < 3) {
    launcher_layout_begin("dash_r", ImVec2(0.0f, 0.0f), true);
    draw(ctrl, m, t);
    if (ident) {
      vgap(G);
      draw(ident, m, t);
    }
    vgap(G);
    draw(save, m, t);
    launcher_layout_end(true);
    return;
  }
  const float h = std::max(80.0f, ImGui::GetContentRegionAvail().y);
  launcher_layout_begin("dash_r", ImVec2(0.0f, h), false, ImGuiWindowFlags_NoScrollbar);
  // Reserves 300 and one gap for the pages below: with 700 available and G at 16 the controller
  // gets 384. The floor of 100 keeps it usable in a low window.
  const float hc = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - G);
  launcher_layout_begin("dash_ctrl", ImVec2(0.0f, hc));
  draw(ctrl, m, t);
  launcher_layout_end();
  if (ident) {
    vgap(G);
    draw(ident, m, t);
  }
  vgap(G);
  // Raised for this one draw only, so the save page does not stretch in the layouts that follow
  // its content.
  g.save_stretch = true;
  draw(save, m, t);
  g.save_stretch = false;
  launcher_layout_end();
}

// No save page: the game card on the left, controller and identity on the
// right; full height unless a cartridge-adapter row follows below.
void dashboard_columns(LauncherModel* m, const LauncherTheme& t, const PageDef* game, const PageDef* ctrl,
                       const PageDef* ident, bool fit) {
  const float G = t.space_m;
  if (game) {
    // The card may fill its column only when the column has a height of its own; in a child that
    // fits its content there is nothing to fill.
    g.game_fill = !fit;
    launcher_layout_begin("dash_l", ImVec2(400.0f, 0.0f), fit);
    draw(game, m, t);
    launcher_layout_end(fit);
    g.game_fill = false;
    ImGui::SameLine(0.0f, G);
  }
  launcher_layout_begin("dash_r", ImVec2(0.0f, 0.0f), fit);
  draw(ctrl, m, t);
  if (ident) {
    vgap(G);
    draw(ident, m, t);
  }
  launcher_layout_end(fit);
}

// One column of the settings view: 240 high without scrolling when `fixed`,
// else as high as its content.
void settings_column(const char* id, float width, bool fixed, const PageDef* page, LauncherModel* m,
                     const LauncherTheme& t) {
  // The fit flag given to begin has to be given to end as well, here and in the other layouts.
  launcher_layout_begin(id, ImVec2(width, 240.0f), !fixed,
                        fixed ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse : 0);
  draw(page, m, t);
  launcher_layout_end(!fixed);
}

bool is_disc_profile(const LauncherModel* m) { return m && m->profile && m->profile == launcher_profile_disc_fallback(); }

}  // namespace

// The profile's null-terminated list is checked first, so a page it does not name stays hidden
// whatever its predicate says. Ids are unique in the table, so the first match settles the result.
const PageDef* launcher_page_lookup(const char* const* list, const char* id, const LauncherModel* m) {
  if (!list || !id) return nullptr;
  bool listed = false;
  for (const char* const* p = list; *p; ++p) {
    if (std::strcmp(*p, id) == 0) {
      listed = true;
      break;
    }
  }
  if (!listed) return nullptr;
  for (const PageDef* row = kPages; row->id; ++row) {
    if (std::strcmp(row->id, id) == 0) return (!row->visible || row->visible(m)) ? row : nullptr;
  }
  return nullptr;
}

const PageDef* launcher_find_page(const char* id) {
  if (!id) return nullptr;
  for (const PageDef* row = kPages; row->id; ++row)
    if (std::strcmp(row->id, id) == 0) return row;
  return nullptr;
}

const PageDef* launcher_page_table() { return kPages; }

const char* launcher_backend_name() { return "Dear ImGui"; }

int launcher_call_host(const LauncherHostCall* record, int value) {
  if (!record) return 0;
  if (!record->callback) return 1;
  return record->callback(value) != 0 ? 1 : 0;
}

int page_identity_visible(const LauncherModel* m) { return m && m->desc.identity_page ? 1 : 0; }

int page_save_visible(const LauncherModel* m) {
  // Kind 2 needs nothing more, kind 1 also needs a non-empty battery save path, and any other kind
  // has no save page.
  if (!m || !m->profile) return 0;
  if (m->profile->save_kind == 2) return 1;
  return m->profile->save_kind == 1 && m->desc.battery_save_path && m->desc.battery_save_path[0] ? 1 : 0;
}

int page_tpak_visible(const LauncherModel* m) { return m && m->desc.adapter_slot_count > 0 ? 1 : 0; }

// Asks what is offered, not what is on, so switching the multitap off does not remove the page.
int page_input_visible(const LauncherModel* m) {
  if (!m) return 0;
  return launcher_multitap_offered(m) || launcher_multitap_analog_offered(m) || m->desc.virtual_stylus_option ? 1
                                                                                                               : 0;
}

int page_system_visible(const LauncherModel* m) { return m && m->desc.firmware_required ? 1 : 0; }

int page_solar_visible(const LauncherModel* m) { return m && m->desc.light_sensor_option ? 1 : 0; }

// Returns the first non-zero offer as it stands, so test the result for non-zero, not for 1. The
// settings view uses it to decide whether the video column may be fixed at 240 without scrolling;
// a new display option has to join this list, or its rows could be cut off there.
int launcher_has_display_options(const LauncherModel* m) {
  if (!m) return 0;
  const ProductDescriptor& d = m->desc;
  const int32_t offers[] = {
      d.window_size_option,
      d.renderer_option,
      d.supersampling_option,
      d.antialiasing_option,
      d.texture_filter_option,
      d.screen_model_option,
      d.fmv_filter_option,
      d.frame_interpolation_option,
      d.skip_fmv_option,
      d.perspective_textures_option,
      d.rewind_options,
      (d.aspect_count > 0 && d.aspect_names) || d.aspect_row_flag,
      d.shader_presets,
      d.sharp_scaling_option,
      d.affine_smoothing_option,
      d.frame_blending_option,
      d.vsync_option,
      d.run_ahead_option,
      d.screen_layout_count > 0 && d.screen_layout_names,
      d.integer_scaling_option,
      d.hd_textures_option,
  };
  for (int32_t v : offers)
    if (v) return v;
  return 0;
}

void page_dashboard(LauncherModel* m, const LauncherTheme& t, float logical_width) {
  const char* const* list = m && m->profile ? m->profile->dashboard_pages : nullptr;
  const PageDef* game = launcher_page_lookup(list, "game", m);
  const PageDef* ctrl = launcher_page_lookup(list, "controller", m);
  const PageDef* save = launcher_page_lookup(list, "save", m);
  const PageDef* tpak = launcher_page_lookup(list, "tpak", m);
  const PageDef* ident = launcher_page_lookup(list, "identity", m);
  if (logical_width < 820.0f) {
    dashboard_narrow(m, t, game, ctrl, ident, save, tpak);
  } else {
    if (save) dashboard_with_save(m, t, game, ctrl, ident, save);
    else dashboard_columns(m, t, game, ctrl, ident, tpak != nullptr);
    // The adapter row spans the full width under both columns, which is why dashboard_columns is
    // told to fit its content when this page exists.
    if (tpak) {
      vgap(t.space_m);
      draw(tpak, m, t);
    }
  }
}

void page_settings(LauncherModel* m, const LauncherTheme& t) {
  const float G = t.space_m;
  const float W = ImGui::GetContentRegionAvail().x;
  // Measuring a label makes the break point follow the font: with a text width of 190 and G at 16
  // a column needs 388, so two columns start at a width of 792.
  const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * G;
  const bool two = (W - G) * 0.5f >= need;
  g.two_columns = two;
  const float colw = two ? (W - G) * 0.5f : W;
  const char* const* list = m && m->profile ? m->profile->settings_pages : nullptr;
  const PageDef* video = launcher_page_lookup(list, "video", m);
  const PageDef* audio = launcher_page_lookup(list, "audio", m);
  const PageDef* hotkeys = launcher_page_lookup(list, "hotkeys", m);

  const ImVec2 start = ImGui::GetCursorScreenPos();
  // Starting values for columns that may be missing: a page not drawn counts as having no height.
  float left_bottom = start.y, right_bottom = start.y, right_x = start.x;
  if (video) {
    settings_column("set_l", colw, two && !launcher_has_display_options(m), video, m, t);
    // The item rectangle is that of the child just ended, so it has to be read before anything
    // else is drawn.
    left_bottom = ImGui::GetItemRectMax().y;
  }
  if (audio) {
    if (video) {
      if (two) ImGui::SameLine(0.0f, G);
      else ImGui::SetCursorScreenPos(ImVec2(start.x, left_bottom + G));
    }
    settings_column("set_r", colw, two && !launcher_audio_card_tall(m), audio, m, t);
    right_bottom = ImGui::GetItemRectMax().y;
    right_x = ImGui::GetItemRectMin().x;
  }

  // Further pages of the list, in its order, in the right column.
  const bool disc = is_disc_profile(m);
  bool further = false, hotkeys_drawn = false;
  for (const char* const* id = list; id && *id; ++id) {
    if (!**id || std::strcmp(*id, "video") == 0 || std::strcmp(*id, "audio") == 0) continue;
    const bool is_hotkeys = std::strcmp(*id, "hotkeys") == 0;
    // Only the disc profile places hotkeys in the right column; for the others the last line of
    // this function draws it below the columns.
    if (is_hotkeys && !disc) continue;
    const PageDef* p = launcher_page_lookup(list, *id, m);
    // The table gives hotkeys column 2, so it needs this exception to pass the column test.
    if (!p || (p->column != 1 && !is_hotkeys)) continue;
    if (audio) {
      char name[48];
      std::snprintf(name, sizeof name, "set_r_%s", *id);
      // Placed by hand under the previous right-hand page, since the normal cursor would return to
      // the left edge.
      ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + G));
      launcher_layout_begin(name, ImVec2(colw, 0.0f), true);
      draw(p, m, t);
      launcher_layout_end(true);
      right_bottom = ImGui::GetItemRectMax().y;
    } else {
      draw(p, m, t);
    }
    further = true;
    hotkeys_drawn = hotkeys_drawn || is_hotkeys;
  }
  // Continues below the taller column: bottoms at 640 and 500 with G at 16 put the cursor at 656.
  if (further && audio) ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(left_bottom, right_bottom) + G));
  if (hotkeys && !hotkeys_drawn) draw(hotkeys, m, t);
}

bool launcher_settings_two_columns() { return g.two_columns; }
bool launcher_game_card_fill() { return g.game_fill; }
bool launcher_save_page_stretch() { return g.save_stretch; }
