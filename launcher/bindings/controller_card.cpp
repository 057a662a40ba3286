/*
 * Draws a grid of player cells and the combo that decides which device feeds a port. Each frame
 * page_controller lets input_source_sync attach connected pads to ports that know only a GUID,
 * then draws the cells through player_cell. The combo rebuilds its pad list with
 * input_source_entries, greys pads held by another port and hands a choice to
 * launcher_assign_device before stored profiles and labels are refreshed. Pads are matched by
 * GUID, which the settings keep; the instance id stands for the live connection.
 */
#include "launcher/bindings/controller_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/bindings/binds_dispatch.h"
#include "launcher/bindings/gamepad_profiles.h"
#include "launcher/launcher_gamepads.h"
#include "launcher/launcher_loop.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_nav.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_options.h"
#include "launcher/launcher_ports.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_texture.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/netplay/netplay_host_api.h"
#include "platform/imgui_compat.h"

namespace {

InputSourceLog* g_log = nullptr;

// One selector entry, logged when a log is installed.
bool entry(const char* text, bool selected, bool disabled) {
  if (disabled) ImGui::BeginDisabled();
  const bool chosen = tvx_imgui::ComboEntry(text, selected);
  if (disabled) ImGui::EndDisabled();
  // The log has room for 40 entries; later ones are still drawn but not recorded.
  if (g_log && g_log->count < 40) {
    const int i = g_log->count++;
    const char* end = std::strstr(text, "##");
    // ImGui hides everything from ## on, so the log stops there. For "Pad##pad3" len is 3 and the
    // copy gets a size of 4, the text plus its terminator.
    const size_t len = end ? size_t(end - text) : std::strlen(text);
    launcher_copy_text(g_log->text[i], std::min(sizeof g_log->text[i], len + 1), text);
    g_log->disabled[i] = disabled ? 1 : 0;
    g_log->selected[i] = selected ? 1 : 0;
    // These calls describe the last submitted item, so no other item may be drawn between the
    // entry and this point.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    g_log->x[i] = (a.x + b.x) * 0.5f;
    g_log->y[i] = (a.y + b.y) * 0.5f;
  }
  return chosen && !disabled;
}

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 u32(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(vec(c)); }

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The literal "Gamepad" counts as no name, so a generic device name neither replaces a stored one
// nor reaches the list.
bool no_name(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

// Adds a pad unless its GUID is listed already or the list is full.
void add_entry(InputSourceEntry* out, int cap, int* n, const char* guid, const char* name, int32_t instance,
               bool connected) {
  if (!guid || !*guid || *n >= cap) return;
  // The first entry for a GUID wins, so the order in which callers add pads decides which name and
  // instance are shown.
  for (int i = 0; i < *n; ++i)
    if (std::strcmp(out[i].guid, guid) == 0) return;
  InputSourceEntry& e = out[(*n)++];
  e = InputSourceEntry{};
  launcher_copy_text(e.guid, sizeof e.guid, guid);
  launcher_copy_text(e.name, sizeof e.name, no_name(name) ? "Controller" : name);
  e.instance = instance;
  e.connected = connected ? 1 : 0;
}

// Returns a pointer into pads, valid only as long as that array, or null. An empty GUID matches
// nothing, so a port without one can't pick up a pad by accident.
const GamepadInfo* pad_with_guid(const GamepadInfo* pads, int count, const char* guid) {
  for (int i = 0; i < count; ++i)
    if (guid && *guid && std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
  return nullptr;
}

// The local seat of the first cell while netplay is usable, 1-based: the
// match data's seat, else the seat of the first lobby member with the local
// name, else 1.
int netplay_seat(const LauncherModel* m, const NetplayHostApi* api) {
  if (api->get_match_data) {
    NetplayMatchData data{};
    if (api->get_match_data(api->user_data, &data) && data.valid) {
      int32_t seat = 0;
      // The seat is the first four bytes of the match data, copied out so that alignment doesn't
      // matter. Seat 0 becomes 1; a negative seat falls through to the lobby search.
      std::memcpy(&seat, data.data, sizeof seat);
      if (seat >= 0) return seat + 1;
    }
  }
  const char* name = m->settings.player_name;
  if (!name[0] && api->default_player_name) name = api->default_player_name(api->user_data);
  if (!name || !*name || !api->member_count || !api->get_member) return 1;
  const int n = api->member_count(api->user_data);
  for (int i = 0; i < n; ++i) {
    LobbyMember member{};
    if (!api->get_member(api->user_data, i, &member)) continue;
    // Forces a terminator so that strcmp stays inside the buffer even if the host filled every
    // byte.
    member.name[sizeof member.name - 1] = '\0';
    // A member without a seat counts by its place in the list: index 2 with seat -1 gives 3.
    if (std::strcmp(member.name, name) == 0) return member.seat < 0 ? i + 1 : member.seat + 1;
  }
  return 1;
}

// The pad picture of a port: the second picture for a port with a pad
// (or any port of a profile with pad types) unless its type is 2, else the
// third; the plain picture when the profile names no second one.
const LauncherTexture* port_picture(const LauncherModel* m, int port) {
  const PlatformProfile* p = m->profile;
  if (!p || !p->pad_images_extra[0]) return launcher_pad_picture(0);
  // Only the keyboard is singled out: a port with no device takes the same path as one with a
  // gamepad.
  const bool keyboard = m->settings.device[port] == kLauncherDeviceKeyboard;
  const bool lists = p->pad_types && p->pad_type_count > 0;
  if ((!keyboard || lists) && m->settings.pad_type[port] != 2) return launcher_pad_picture(1);
  return launcher_pad_picture(2);
}

// Offers the profile's pad types, at most eight, or a built-in pair when it lists none. The
// buttons share the width evenly: three in a width of 308 lose 8 to the gaps and get 100 each.
void pad_type_buttons(LauncherModel* m, const LauncherTheme& t, int port, float width) {
  struct Entry {
    int32_t id;
    const char* name;
  } entries[8];
  int count = 0;
  const PlatformProfile* p = m->profile;
  const bool fallback = !(p && p->pad_types && p->pad_type_count > 0);
  if (!fallback) {
    for (int i = 0; i < p->pad_type_count && count < 8; ++i) entries[count++] = {p->pad_types[i].id, p->pad_types[i].name};
  } else {
    entries[count++] = {1, "Analog"};
    entries[count++] = {2, "D-Pad"};
  }
  const float bw = (width - 4.0f * float(count - 1)) / float(count);
  const bool keyboard = m->settings.device[port] == kLauncherDeviceKeyboard;
  for (int i = 0; i < count; ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 4.0f);
    const bool current = entries[i].id == m->settings.pad_type[port];
    // Only the built-in pair limits the keyboard, by greying id 1; types listed by a profile stay
    // selectable.
    const bool disabled = fallback && keyboard && entries[i].id == 1;
    if (disabled) {
      // Both branches push exactly four colours, because a single PopStyleColor(4) below serves
      // them both.
      ImGui::PushStyleColor(ImGuiCol_Button, vec(t.control));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(t.control));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(t.control));
      ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
    } else {
      ImGui::PushStyleColor(ImGuiCol_Button, vec(current ? t.accent : t.control));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(current ? t.accent : t.control_hover));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(t.accent));
      ImGui::PushStyleColor(ImGuiCol_Text, vec(current ? t.on_accent : t.text));
    }
    ImGui::PushID(i);
    if (disabled) ImGui::BeginDisabled();
    if (ImGui::Button(ui_text(entries[i].name), ImVec2(bw, 28.0f)) && !disabled)
      launcher_set_pad_type(m, port, entries[i].id);
    if (disabled) ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopStyleColor(4);
  }
}

void connection_status(const LauncherModel* m, const LauncherTheme& t, int port, float half) {
  // Connected means here that the port has a device assigned, the keyboard included; whether a pad
  // is plugged in is not checked.
  const bool connected = m->settings.device[port] != kLauncherDeviceNone;
  const char* text = ui_text(connected ? "connected" : "not assigned");
  const float line = ImGui::GetTextLineHeight();
  const float tw = ImGui::CalcTextSize(text).x;
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Centres the dot (10), the gap (8) and the text. With half at 140 and text 62 wide, the shift
  // is (140 - 80) / 2 = 30; text that is too wide starts at the left edge.
  at.x += std::max(0.0f, (half - (tw + 18.0f)) * 0.5f);
  at.y += (32.0f - line) * 0.5f;
  ImGui::SetCursorScreenPos(at);
  const LauncherColor& c = connected ? t.ok : t.text_dim;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 centre(at.x + 5.0f, at.y + line * 0.5f);
  if (connected) dl->AddCircleFilled(centre, 5.0f, u32(c));
  else dl->AddCircle(centre, 5.0f, u32(c), 0, 1.5f);
  // The dot is painted on the draw list and takes no layout space, so this reserves its width
  // before the text follows.
  ImGui::Dummy(ImVec2(10.0f, line));
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::TextColored(vec(c), "%s", text);
}

void player_cell(LauncherModel* m, const LauncherTheme& t, int i) {
  char title[96];
  controller_card_title(m, i, title, sizeof title);
  widget_section_header(title);
  const float width = ImGui::GetContentRegionAvail().x;
  widget_image_centered(port_picture(m, i), 120.0f, 78.0f, width);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  if (m->desc.port_pad_types && m->desc.pad_types_from_profile) {
    pad_type_buttons(m, t, i, width);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
  }
  ImGui::SetNextItemWidth(width);
  // Each cell uses this same id; the PushID around player_cell keeps the combos apart.
  if (ImGui::BeginCombo("##src", ui_text(launcher_port_device_label(m, i)))) {
    draw_input_source_combo(m, i);
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const float half = (width - t.space_s) * 0.5f;
  if (ImGui::Button(ui_text("Configure"), ImVec2(half, 32.0f))) launcher_open_controller_page(m, i);
  ImGui::SameLine(0.0f, t.space_s);
  connection_status(m, t, i, half);
}

}  // namespace

int controller_card_columns(float width, float gap, int players, float* cell_w) {
  // Each column needs 300 plus a gap, except the last, which has no gap; adding one gap to the
  // width makes up for that. Width 940 and gap 20 give 960 / 320 = 3 columns, each 300 wide.
  int columns = int(std::floor((width + gap) / (300.0f + gap)));
  // No more columns than players, so two players in a wide window get wider cells instead of empty
  // space.
  columns = clampi(columns, 1, std::max(1, players));
  float w = (width - float(columns - 1) * gap) / float(columns);
  if (w < 1.0f) w = width;
  if (cell_w) *cell_w = w;
  return columns;
}

bool input_source_taken(const LauncherModel* m, int port, const char* guid) {
  if (!m || !guid || !*guid) return false;
  const int n = launcher_player_count(m);
  for (int p = 0; p < n && p < kLauncherMaxPorts; ++p) {
    // A GUID left behind on a port that is no longer set to a gamepad doesn't block the entry.
    if (p == port || m->settings.device[p] != kLauncherDeviceGamepad) continue;
    if (std::strcmp(m->settings.pad_guid[p], guid) == 0) return true;
  }
  return false;
}

int input_source_entries(const LauncherModel* m, int port, const GamepadInfo* pads, int pad_count,
                         InputSourceEntry* out, int cap) {
  if (!m || !out) return 0;
  cap = std::min(cap, kInputSourceMaxPads);
  if (!pads) pad_count = 0;
  port = clampi(port, 0, kLauncherMaxPorts - 1);
  int n = 0;
  // Order matters because add_entry keeps the first of each GUID: with this back end the known
  // pads come first, then the port's own pad, and the connected pads fill in the rest.
  if (binds_backend(m) == kBindsAltKeys) {
    const int known = altkeys_known_pad_count();
    for (int k = 0; k < known; ++k) {
      char guid[40] = {}, name[64] = {};
      if (!altkeys_known_pad_at(k, guid, sizeof guid, name, sizeof name) || !guid[0]) continue;
      const GamepadInfo* live = pad_with_guid(pads, pad_count, guid);
      // The live name replaces the known one only if no custom name is set and the live name says
      // something.
      if (live && !altkeys_pad_has_custom_name(guid) && !no_name(live->name))
        launcher_copy_text(name, sizeof name, live->name);
      add_entry(out, cap, &n, guid, name, live ? live->instance_id : 0, live != nullptr);
    }
    const char* own = m->settings.pad_guid[port];
    // Keeps the port's current pad in the list even when it is neither known nor connected, so the
    // combo can still mark it as selected.
    if (m->settings.device[port] == kLauncherDeviceGamepad && own[0]) {
      const GamepadInfo* live = pad_with_guid(pads, pad_count, own);
      add_entry(out, cap, &n, own, m->pad_name[port], live ? live->instance_id : m->pad_instance[port],
                live != nullptr);
    }
  }
  for (int i = 0; i < pad_count; ++i) add_entry(out, cap, &n, pads[i].guid, pads[i].name, pads[i].instance_id, true);
  return n;
}

void input_source_sync(LauncherModel* m) {
  if (!m) return;
  int count = 0;
  const GamepadInfo* pads = launcher_gamepad_list(&count);
  for (int p = 0; p < kLauncherMaxPorts; ++p) {
    // Ports that already have an instance are left alone, so an attached pad isn't assigned again
    // every frame.
    if (m->settings.device[p] != kLauncherDeviceGamepad || m->pad_instance[p] != kCapturePadNone) continue;
    const GamepadInfo* live = pad_with_guid(pads, count, m->settings.pad_guid[p]);
    if (live) launcher_assign_device(m, p, 2, live->instance_id, live->name, live->guid);
  }
}

void input_source_log(InputSourceLog* log) {
  g_log = log;
  if (log) log->count = 0;
}

void controller_card_title(const LauncherModel* m, int player, char* out, int size) {
  if (!out || size <= 0) return;
  const NetplayHostApi* api = player == 0 ? launcher_netplay_table(m) : nullptr;
  if (api) {
    char word[32];
    // Copied before ui_text is called again, so the title doesn't depend on the first result
    // staying valid.
    launcher_copy_text(word, sizeof word, ui_text("PLAYER"));
    std::snprintf(out, size_t(size), "%s %d / %s", word, netplay_seat(m, api), ui_text("NETPLAY"));
    return;
  }
  std::snprintf(out, size_t(size), "%s %d", ui_text("PLAYER"), player + 1);
}

void draw_input_source_combo(LauncherModel* m, int port) {
  if (!m) return;
  port = clampi(port, 0, kLauncherMaxPorts - 1);
  LauncherSettings& s = m->settings;
  const bool altkeys = binds_backend(m) == kBindsAltKeys;
  if (entry(ui_text("None"), s.device[port] == kLauncherDeviceNone, false)) {
    // The third argument chooses the device: 0 for none, 1 for the keyboard, 2 for a gamepad.
    launcher_assign_device(m, port, 0, kCapturePadNone, nullptr, nullptr);
    if (altkeys) binds_refresh_all_labels(m);
  }
  const bool on_keyboard = s.device[port] == kLauncherDeviceKeyboard;
  // Only port 0 can pair the mouse with the keyboard. The keyboard_mouse setting decides which of
  // the two entries is marked while the port is on the keyboard.
  if (port == 0 && m->desc.keyboard_mouse_option) {
    if (entry(ui_text("Keyboard + Mouse"), on_keyboard && s.keyboard_mouse, false)) launcher_use_keyboard(m, true);
    if (entry(ui_text("Keyboard"), on_keyboard && !s.keyboard_mouse, false)) launcher_use_keyboard(m, false);
  } else if (entry(ui_text("Keyboard"), on_keyboard, false)) {
    launcher_assign_device(m, port, 1, kCapturePadNone, nullptr, nullptr);
    if (altkeys) binds_refresh_all_labels(m);
  }

  int pad_count = 0;
  const GamepadInfo* pads = launcher_gamepad_list(&pad_count);
  InputSourceEntry entries[kInputSourceMaxPads];
  const int n = input_source_entries(m, port, pads, pad_count, entries, kInputSourceMaxPads);
  if (n == 0) {
    entry(ui_text("(no gamepad connected)"), false, true);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const InputSourceEntry& e = entries[i];
    char text[128];
    // The index in the hidden part keeps entries with equal names apart for ImGui.
    if (e.connected) std::snprintf(text, sizeof text, "%s##pad%d", e.name, i);
    else std::snprintf(text, sizeof text, "%s %s##pad%d", e.name, ui_text("(disconnected)"), i);
    const bool selected = s.device[port] == kLauncherDeviceGamepad && std::strcmp(s.pad_guid[port], e.guid) == 0;
    if (!entry(text, selected, input_source_taken(m, port, e.guid))) continue;
    // The assignment has to come first: the profile calls below get only the model and the port,
    // so the new pad must already be stored there.
    launcher_assign_device(m, port, 2, e.instance, e.name, e.guid);
    if (altkeys) {
      altkeys_profile_apply(m, port);
      binds_refresh_all_labels(m);
    } else if (binds_backend(m) == kBindsInputCfg) {
      binds_refresh_all_labels(m);
    } else if (binds_uses_gamepadmap(m)) {
      gamepadmap_profile_apply(m, port + 1);
      binds_refresh_all_labels(m);
    }
  }
}

void page_controller(LauncherModel* m, const LauncherTheme& t) {
  if (!m || m->desc.hide_controller_card) return;
  // Runs before the cells so that a pad plugged in since the last frame already shows in this one.
  input_source_sync(m);
  const int n = clampi(launcher_player_count(m), 1, kLauncherMaxPorts);
  const float g = t.space_m;
  float cell = 0.0f;
  const int columns = controller_card_columns(ImGui::GetContentRegionAvail().x, g, n, &cell);
  for (int i = 0; i < n; ++i) {
    // With three columns, cells 1 and 2 continue the line and cell 3 starts the next row.
    if (i % columns != 0) {
      ImGui::SameLine(0.0f, g);
    } else if (i > 0) {
      // The row below starts exactly g under the one above.
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + g - ImGui::GetStyle().ItemSpacing.y);
    }
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "pc%d", i);
    std::snprintf(inner, sizeof inner, "player%d", i);
    launcher_layout_begin(outer, ImVec2(cell, 0.0f), true);
    const bool visible = tvx_imgui::BeginChildFitY(inner, cell, true);
    if (visible) {
      ImGui::PushID(i);
      player_cell(m, t, i);
      ImGui::PopID();
    }
    // Both ends run even when the cell is not visible; only its contents are skipped.
    tvx_imgui::EndChildFitY();
    launcher_layout_end(true);
  }
}
