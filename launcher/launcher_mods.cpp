/*
 * Draws the launcher's two mod pages, packages and features, and carries out what the user does
 * there through the host's ModsHostApi callback table. Records are fetched by index into zeroed,
 * fixed-size structs, forced to be terminated, drawn, and handed back to the host as text values
 * or on/off flags. The host owns the mod data; LauncherModel keeps just the search text, the
 * selected indices and the last status message. Option edits pass through option_control on a copy
 * of the value, and the caller then submits that copy. A failed host call ends in
 * mods_error_message, which must run before another host call can replace the error text. Lists,
 * integer fields and popups depend on balanced ImGui ID pushes and pops.
 */
#include "launcher/launcher_mods.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_settings_ops.h"
#include "launcher/launcher_text.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "platform/imgui_compat.h"

// Handed to posix_spawnp so that xdg-open inherits the launcher's own environment, which it needs
// to find the desktop session.
extern char** environ;

namespace {

// Built-in package file type, for a table that names none.
constexpr const char* kDefaultExtension = ".zip";
// Shown as the file type in the install picker when the host's table gives no label or an empty
// one.
constexpr const char* kDefaultTypeLabel = "Mod package";

ImVec4 vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Takes the array by reference so that N is its real size; a plain pointer does not compile here.
// The last byte is overwritten even when the text is shorter, which costs nothing because it lies
// behind the terminator.
template <size_t N>
void cap(char (&t)[N]) {
  t[N - 1] = '\0';
}

// Caps n links whatever the record's own link count says, so n must not exceed the length of the
// array passed in.
void terminate(ModAuthorLink* links, int n) {
  for (int i = 0; i < n; ++i) {
    cap(links[i].name);
    cap(links[i].url);
  }
}
// The terminate overloads run right after a host callback has filled a record. Later code passes
// these arrays to strcmp, %s and std::string, which would read past a field the host filled to its
// last byte. The link count is clamped as well, because it bounds loops over an array of 8: a
// count of 12 becomes 8 and -1 becomes 0.
void terminate(ModPackageInfo& p) {
  cap(p.id), cap(p.version), cap(p.title), cap(p.author), cap(p.description), cap(p.licence);
  cap(p.source_label), cap(p.source_url), cap(p.notice);
  terminate(p.author_links, 8);
  p.author_link_count = std::clamp(p.author_link_count, 0, 8);
}
void terminate(ModFeatureInfo& f) {
  cap(f.feature_id), cap(f.package_id), cap(f.version), cap(f.package_title), cap(f.title), cap(f.author);
  cap(f.description), cap(f.source_label), cap(f.source_url), cap(f.category), cap(f.status);
  terminate(f.author_links, 8);
  f.author_link_count = std::clamp(f.author_link_count, 0, 8);
}
void terminate(ModOptionInfo& o) { cap(o.id), cap(o.label), cap(o.help), cap(o.group), cap(o.value), cap(o.default_value); }
void terminate(ModOptionChoice& c) { cap(c.value), cap(c.label); }
void terminate(ModValidationEntry& v) { cap(v.resource), cap(v.message), cap(v.first_name), cap(v.second_name); }
void terminate(ModRequiredFile& r) {
  cap(r.id), cap(r.label), cap(r.description), cap(r.current_path), cap(r.status), cap(r.filter_patterns);
  cap(r.filter_description), cap(r.kind);
}

// Zeroes the record before asking, so fields the host leaves alone read as empty or 0 and callers
// may pass an uninitialised struct. The result is false both when the callback is absent and when
// the host refuses the index, so a stale selection needs no separate range check.
bool fetch_package(const ModsHostApi* api, int index, ModPackageInfo* out) {
  std::memset(out, 0, sizeof *out);
  if (!api->get_package || !api->get_package(api->user, index, out)) return false;
  terminate(*out);
  return true;
}

// The feature counterpart of fetch_package, with the same zero, ask, terminate order.
bool fetch_feature(const ModsHostApi* api, int index, ModFeatureInfo* out) {
  std::memset(out, 0, sizeof *out);
  if (!api->get_feature || !api->get_feature(api->user, index, out)) return false;
  terminate(*out);
  return true;
}

// True when the table has the five callbacks that per-feature control needs. page_mods_features
// draws nothing without them, and its helpers then call get_option and set_feature_enabled with no
// null test of their own. page_mods_packages drops its package-wide checkbox and option list when
// this holds.
bool feature_mode(const ModsHostApi* api) {
  return api->feature_count && api->get_feature && api->get_option && api->set_feature_enabled &&
         api->set_option_value;
}

// The text is cut to the size of mods_status, which both pages print beside or below their
// buttons.
void set_status(LauncherModel* m, const char* text) { launcher_copy_text(m->mods_status, sizeof m->mods_status, text); }

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes from 0x80 up are where
  // char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lower-cases both sides, so the word EXPERIMENTAL added by mods_feature_list is found by typing
// "exper".
bool contains_lower(const std::string& hay, const char* search) {
  return lower(hay).find(lower(search)) != std::string::npos;
}

void text_dim(const LauncherTheme& t, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text_dim));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void wrapped_colored(const LauncherColor& c, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec(c));
  // The text goes through "%s" because it can come from a mod package; a percent sign in it must
  // not be read as a format.
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void help_tooltip(const char* help) {
  if (!help || !*help) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(420.0f);
  ImGui::TextUnformatted(help);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// Heading line when an option's group changes.
void group_heading(std::string& last, const char* group, const char* empty_name, const LauncherTheme& t) {
  // Compares with the previous option only, so options of one group have to follow each other; a
  // group that comes back after another one gets its heading again.
  if (last == group) return;
  last = group;
  ImGui::Spacing();
  ImGui::TextColored(vec(t.accent), "%s", ui_text(*group ? group : empty_name));
  ImGui::Separator();
}

// The option's control by type, on a copy of its value. The choice fetcher
// fills a zeroed record for an index and answers whether it exists.
template <class FetchChoice>
bool option_control(LauncherModel* m, const ModOptionInfo* o, char copy[128], FetchChoice fetch_choice,
                    bool* hovered) {
  (void)m;
  // The result tells the caller that copy now holds a value to submit. The option record itself is
  // left alone, so the next frame shows whatever the host then reports.
  bool changed = false;
  switch (o->type) {
    case kModOptionBool: {
      // Only the exact text "true" counts as on; "1" or "True" shows an empty box. Writing uses
      // the same two spellings, "true" and "false".
      bool on = std::strcmp(o->value, "true") == 0;
      if (ImGui::Checkbox(ui_text(o->label), &on)) {
        launcher_copy_text(copy, 128, on ? "true" : "false");
        changed = true;
      }
      *hovered = ImGui::IsItemHovered();
      break;
    }
    case kModOptionChoice: {
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(ui_text(o->label));
      ImGui::SameLine(260.0f);
      ImGui::SetNextItemWidth(230.0f);
      // Starts as the raw stored value, so a value that matches none of the choices is still
      // visible in the closed combo. A match replaces it with the choice's label, or with its
      // value when the label is empty.
      std::string preview = o->value;
      for (int i = 0; i < o->choice_count; ++i) {
        ModOptionChoice c{};
        if (!fetch_choice(i, &c)) continue;
        if (std::strcmp(c.value, o->value) == 0) {
          preview = c.label[0] ? c.label : c.value;
          break;
        }
      }
      if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (int i = 0; i < o->choice_count; ++i) {
          ModOptionChoice c{};
          if (!fetch_choice(i, &c)) continue;
          const bool current = std::strcmp(c.value, o->value) == 0;
          // Two choices may carry the same label, so the index keeps their ImGui IDs apart.
          ImGui::PushID(i);
          if (tvx_imgui::ComboEntry(c.label[0] ? c.label : c.value, current)) {
            launcher_copy_text(copy, 128, c.value);
            changed = true;
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      *hovered = ImGui::IsItemHovered();
      break;
    }
    case kModOptionText:
      changed = widget_text_edit_row(o, copy);
      *hovered = ImGui::IsItemHovered();
      break;
    // Any type other than bool, choice and text is edited as an integer.
    default:
      changed = mods_option_integer(o, copy);
      *hovered = ImGui::IsItemHovered();
      break;
  }
  return changed;
}

// Link openers started and not yet reaped.
pid_t g_openers[8];
// The first g_opener_count entries of g_openers hold process ids; the count stays within 0 to 8.
int g_opener_count = 0;

void reap_openers() {
  int kept = 0;
  for (int i = 0; i < g_opener_count; ++i) {
    // With WNOHANG, waitpid returns 0 only while the child still runs, and that entry is kept. An
    // ended child is collected here and dropped, as is an id waitpid reports an error for. Kept
    // entries move down in place: with three openers and the middle one ended, entry 2 moves to
    // slot 1 and the count becomes 2.
    if (waitpid(g_openers[i], nullptr, WNOHANG) == 0) g_openers[kept++] = g_openers[i];
  }
  g_opener_count = kept;
}

// The prefix must be given in lower case, since only the characters of s are folded. A shorter s
// stops the loop at its terminator, which matches no prefix character.
bool starts_with_nocase(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*s)) != *prefix) return false;
  return true;
}

// What an integer field keeps between frames. The typed number has to survive while the user is
// still editing, when the host's stored text has not changed yet.
struct IntegerField {
  int64_t value = 0;
  // The option text that value was loaded from or last committed as; a difference from the host's
  // text triggers a reload.
  std::string last;
  // Forces the first load, which the text comparison alone would miss for an option whose stored
  // value is empty.
  bool fresh = true;
};

// Keyed by the ImGui ID of the field, which includes the IDs pushed around it, so the callers'
// PushID of the option id is what separates one option's entry from another's.
std::unordered_map<ImGuiID, IntegerField>& integer_cache() {
  static std::unordered_map<ImGuiID, IntegerField> cache;
  return cache;
}

}  // namespace

// ---- Failure text, search, ordering ----

void mods_error_message(LauncherModel* m) {
  // Reads the host's last error, so it has to be called straight after the failing call. A missing
  // callback, a null text and an empty text all give the general message.
  if (!m) return;
  const ModsHostApi* api = m->desc.mods_api;
  const char* text = (api && api->mods_last_error) ? api->mods_last_error(api->user) : nullptr;
  set_status(m, (text && *text) ? text : "The mod operation failed.");
}

bool mods_search_match(const char* search, const ModPackageInfo* p) {
  // An empty search is tested before the package, so it matches even a null package; with a search
  // text a null package never matches.
  if (!search || !*search) return true;
  if (!p) return false;
  std::string text;
  // strnlen bounds each read by its array, so this also works on a record that has not been
  // through terminate. The spaces between the parts keep a search word from matching across the
  // end of one field and the start of the next.
  text.append(p->title, strnlen(p->title, sizeof p->title)).append(" ");
  text.append(p->id, strnlen(p->id, sizeof p->id)).append(" ");
  text.append(p->author, strnlen(p->author, sizeof p->author)).append(" ");
  text.append(p->description, strnlen(p->description, sizeof p->description));
  return contains_lower(text, search);
}

// Category comes first because page_mods_features starts a new heading whenever the category
// differs from the row before; any other leading key would split groups. The two ids at the end
// give features with equal titles a fixed order. strcmp compares bytes, so upper-case letters sort
// before lower-case ones.
bool mod_feature_less(const ModFeatureEntry& a, const ModFeatureEntry& b) {
  if (int c = std::strcmp(a.info.category, b.info.category)) return c < 0;
  if (int c = std::strcmp(a.info.title, b.info.title)) return c < 0;
  if (int c = std::strcmp(a.info.package_id, b.info.package_id)) return c < 0;
  return std::strcmp(a.info.feature_id, b.info.feature_id) < 0;
}

std::vector<ModFeatureEntry> mods_feature_list(const ModsHostApi* api, const char* search, int32_t* count_out) {
  std::vector<ModFeatureEntry> list;
  const int32_t count = (api && api->feature_count) ? api->feature_count(api->user) : 0;
  // This is the host's full count, taken before filtering. The page uses it to clamp the selection
  // and to tell "none installed" from "none matching".
  if (count_out) *count_out = count;
  if (!api || !api->get_feature) return list;
  for (int32_t i = 0; i < count; ++i) {
    ModFeatureEntry e{};
    // The host's index travels with the record because filtering and sorting change the position
    // in the list, while fetching and selection go by the host's numbering.
    e.index = i;
    if (!fetch_feature(api, i, &e.info)) continue;
    // Such a feature disappears from the list as soon as it is switched off, whatever the search
    // says.
    if (e.info.listed_only_while_enabled && !e.info.enabled) continue;
    if (search && *search) {
      const ModFeatureInfo& f = e.info;
      std::string text = std::string(f.title) + " " + f.feature_id + " " + f.category + " " + f.author + " " +
                         f.description + " " + f.package_title + " " + f.package_id + " " + f.status;
      // Adds the badge words to the searched text, so a maturity level can be searched for
      // although the record stores it as a number.
      if (f.maturity == 1) text += " EXPERIMENTAL";
      if (f.maturity == 2) text += " DEVELOPER";
      if (!contains_lower(text, search)) continue;
    }
    list.push_back(e);
  }
  std::stable_sort(list.begin(), list.end(), mod_feature_less);
  return list;
}

// ---- Integer options ----

int64_t mods_integer_parse(const char* text, int64_t minimum) {
  if (!text || !*text) return minimum;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // The whole text must be one decimal number that fits. "42" gives 42, while "42x", "abc" and a
  // number too large for 64 bits all give the minimum.
  if (errno == ERANGE || end == text || *end != '\0') return minimum;
  return int64_t(v);
}

int64_t mods_integer_commit(int64_t value, int64_t minimum, int64_t maximum, int64_t step) {
  // The lower bound is applied last, so it wins if the host supplies a minimum above the maximum.
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  // A step of 0 or less would break the remainder below, so it counts as 1, which accepts every
  // integer in the range.
  if (step <= 0) step = 1;
  // In unsigned arithmetic: the distance from the minimum may exceed int64.
  const uint64_t distance = uint64_t(value) - uint64_t(minimum);
  // Rounds down to the nearest step counted from the minimum, not from 0. With minimum 5, maximum
  // 100 and step 10, an entry of 37 has distance 32 and remainder 2, giving 35; an entry of 200 is
  // clamped to 100, then distance 95 leaves remainder 5, giving 95. The subtraction cannot go
  // below the minimum.
  return int64_t(uint64_t(value) - distance % uint64_t(step));
}

// Returns true only in the frame an edit is committed, with the new number in text; in other
// frames text is untouched. This keeps half-typed numbers away from the host.
bool mods_option_integer(const ModOptionInfo* o, char text[128]) {
  if (!o || !text) return false;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ui_text(o->label));
  ImGui::SameLine(260.0f);
  ImGui::SetNextItemWidth(230.0f);
  IntegerField& f = integer_cache()[ImGui::GetID("##integer")];
  // Reloads when the host's text differs from the one last seen, for instance after the option was
  // changed elsewhere. During typing the host's text stays the same, so the edit in progress is
  // not overwritten.
  if (f.fresh || f.last != o->value) {
    int64_t v = mods_integer_parse(o->value, o->minimum);
    if (v > o->maximum) v = o->maximum;
    if (v < o->minimum) v = o->minimum;
    f.value = v;
    f.last = o->value;
    f.fresh = false;
  }
  const int64_t step = o->step > 0 ? o->step : 1;
  const bool changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &f.value, &step, nullptr, nullptr);
  // Typing is committed when the field is left after an edit. The second half covers a change made
  // while the item is not active. Typing "120" therefore sends 120 once, not 1, 12 and 120.
  const bool commit = ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
  if (!commit) return false;
  // Limits are applied only now, since clamping during typing would alter the number under the
  // user's cursor.
  f.value = mods_integer_commit(f.value, o->minimum, o->maximum, o->step);
  std::snprintf(text, 128, "%" PRId64, f.value);
  // Remembers the text just produced. If the host stores it, the next frame needs no reload; if
  // the host refuses it, its old text differs from this and the field goes back to the stored
  // value.
  f.last = text;
  return true;
}

// ---- Author line and links ----

std::vector<ModsByPiece> mods_by_pieces(const char* author, const ModAuthorLink* links, int32_t count) {
  // Splits the author text into plain and linked pieces which, joined in order, give the text
  // back. "Ann and Bob" with links for both names becomes "Ann" linked, " and " plain, "Bob"
  // linked. An empty url marks a plain piece.
  std::vector<ModsByPiece> pieces;
  if (!author || !*author) return pieces;
  const std::string text = author;
  if (count <= 0 || !links) {
    pieces.push_back({text, ""});
    return pieces;
  }
  // Matches the eight entries a record's link array holds, since callers hand over the count from
  // such a record.
  if (count > 8) count = 8;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; i < count; ++i) {
      const std::string name(links[i].name, strnlen(links[i].name, sizeof links[i].name));
      const size_t url_len = strnlen(links[i].url, sizeof links[i].url);
      // An entry without a name or an address cannot make a link. An empty name would also match
      // at every position and leave pos where it is, so the loop would not end.
      if (name.empty() || url_len == 0) continue;
      const size_t at = text.find(name, pos);
      // The earliest name in the remaining text wins. The strict comparison leaves a tie to the
      // entry listed first, so with "Ann" before "Anna" the text "Anna" gives a linked "Ann" and a
      // plain "a".
      if (at != std::string::npos && (best == std::string::npos || at < best)) {
        best = at;
        which = i;
      }
    }
    if (which < 0) {
      pieces.push_back({text.substr(pos), ""});
      break;
    }
    if (best > pos) pieces.push_back({text.substr(pos, best - pos), ""});
    const std::string name(links[which].name, strnlen(links[which].name, sizeof links[which].name));
    pieces.push_back({name, std::string(links[which].url, strnlen(links[which].url, sizeof links[which].url))});
    // Continues behind the matched name, so a name that occurs twice is linked both times.
    pos = best + name.size();
  }
  return pieces;
}

void mods_by_line(LauncherModel* m, const char* author, const ModAuthorLink* links, int32_t count,
                  const LauncherTheme& t) {
  if (!author || !*author) return;
  // The pieces follow with zero spacing, so the line reads as one text although each piece is its
  // own ImGui item.
  text_dim(t, ui_text("by: "));
  for (const ModsByPiece& p : mods_by_pieces(author, links, count)) {
    ImGui::SameLine(0.0f, 0.0f);
    if (p.url.empty()) text_dim(t, p.text.c_str());
    else widget_hyperlink(m, p.text.c_str(), p.url.c_str(), t);
  }
}

bool mods_link_allowed(const char* url) {
  if (!url) return false;
  size_t skip = 0;
  if (starts_with_nocase(url, "https://")) skip = 8;
  else if (starts_with_nocase(url, "http://")) skip = 7;
  else return false;
  if (!url[skip]) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
    if (*p < 0x20 || *p == 0x7f) return false;
  return true;
}

bool mods_open_link(LauncherModel* m, const char* url) {
  // Collects finished openers before a new one starts, which frees slots in the table without ever
  // waiting for a browser.
  reap_openers();
  if (!mods_link_allowed(url)) {
    if (m) set_status(m, "Link not opened: only http:// and https:// addresses are opened.");
    return false;
  }
  // The address is one argument of a directly started program. No shell parses it, so characters
  // such as & or ; in a query need no quoting.
  const char* argv[] = {"xdg-open", url, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    if (m) set_status(m, "Could not open the link: xdg-open is not available.");
    return false;
  }
  if (g_opener_count < 8) g_openers[g_opener_count++] = pid;
  // True means that the process was started; whether xdg-open then finds a browser is not known
  // here.
  return true;
}

bool widget_hyperlink(LauncherModel* m, const char* label, const char* url, const LauncherTheme& t) {
  const char* shown = (label && *label) ? label : url;
  if (!shown) return false;
  // The address serves as the ID, so two links with the same label, such as "Project page", stay
  // separate items.
  ImGui::PushID(url ? url : "");
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.highlight));
  const bool clicked = tvx_imgui::TextLink(shown);
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (url && *url) ImGui::SetTooltip("%s", url);
  }
  ImGui::PopID();
  // The click is returned whether or not the link opened; a failure is reported through the status
  // text by mods_open_link.
  if (clicked) mods_open_link(m, url);
  return clicked;
}

// ---- Operations ----

void mods_enable_all(LauncherModel* m, bool enable) {
  // Switches all features or none: a refused switch undoes the ones already made. With features 0,
  // 2 and 4 off and 1 and 3 on, enabling switches 0 and 2; if the host refuses 4, then 2 and 0 are
  // switched back off in that order and the error is shown.
  if (!m) return;
  const ModsHostApi* api = m->desc.mods_api;
  if (!api || !api->feature_count || !api->get_feature || !api->set_feature_enabled) return;
  const char* done = enable ? "All mod features enabled. Changes apply on PLAY."
                            : "All mod features disabled. Changes apply on PLAY.";
  const int32_t count = api->feature_count(api->user);
  if (count < 1) {
    set_status(m, done);
    return;
  }
  // Reads every feature before changing one. A failed read then leaves nothing to undo, and the
  // ids and earlier states needed for an undo are at hand.
  std::vector<ModFeatureInfo> snapshot(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (!fetch_feature(api, i, &snapshot[size_t(i)])) {
      mods_error_message(m);
      return;
    }
  }
  std::vector<int32_t> switched;
  for (int32_t i = 0; i < count; ++i) {
    const ModFeatureInfo& f = snapshot[size_t(i)];
    // Features already in the wanted state are skipped, so they never enter the undo list and keep
    // their state after a failure.
    if ((f.enabled != 0) == enable) continue;
    if (api->set_feature_enabled(api->user, f.package_id, f.feature_id, enable ? 1 : 0)) {
      switched.push_back(i);
      continue;
    }
    // The message is copied before the undo calls, because those go to the same host and could
    // replace its last error.
    char error[256] = "";
    const char* e = api->mods_last_error ? api->mods_last_error(api->user) : nullptr;
    if (e) launcher_copy_text(error, sizeof error, e);
    for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
      const ModFeatureInfo& back = snapshot[size_t(*it)];
      api->set_feature_enabled(api->user, back.package_id, back.feature_id, back.enabled ? 1 : 0);
    }
    if (error[0]) set_status(m, error);
    else mods_error_message(m);
    return;
  }
  set_status(m, done);
}

// Ignores an empty path. Once a path is given, a table without install_package is reported like a
// failed installation.
void mods_install_path(LauncherModel* m, const char* path) {
  if (!m || !path || !*path) return;
  const ModsHostApi* api = m->desc.mods_api;
  if (api && api->install_package && api->install_package(api->user, path))
    set_status(m, "Package installed. Changes apply when you press PLAY.");
  else
    mods_error_message(m);
}

void mods_install_button(LauncherModel* m) {
  // Reads the table without a null test, so callers check the model and mods_api first, as both
  // pages do.
  const ModsHostApi* api = m->desc.mods_api;
  const char* ext = (api->package_extension && *api->package_extension) ? api->package_extension : kDefaultExtension;
  const char* type =
      (api->package_type_label && *api->package_type_label) ? api->package_type_label : kDefaultTypeLabel;
  char label[96], pattern[64];
  std::snprintf(label, sizeof label, "%s %s", ui_text("Install"), ext);
  // The extension includes its dot: ".zip" gives the pattern "*.zip" and the button text "Install
  // .zip".
  std::snprintf(pattern, sizeof pattern, "*%s", ext);
  if (!ImGui::Button(label)) return;
  const char* patterns[1] = {pattern};
  char path[1024] = "";
  if (picker_open_file_ok(ui_text("Install Mod Package"), patterns, 1, type, path, sizeof path))
    mods_install_path(m, path);
}

void mods_option_widget(LauncherModel* m, const ModFeatureInfo* feature, const ModOptionInfo* option,
                        const LauncherTheme& t) {
  (void)t;
  if (!m || !feature || !option) return;
  const ModsHostApi* api = m->desc.mods_api;
  if (!api) return;
  // Controls inside use fixed labels such as "##choice" and "##integer"; the option id around them
  // keeps those IDs, and the integer cache entries keyed by them, distinct between options.
  ImGui::PushID(option->id);
  char copy[128];
  launcher_copy_text(copy, sizeof copy, option->value);
  const bool read_only = option->read_only != 0;
  ImGui::BeginDisabled(read_only);
  bool hovered = false;
  // Gives option_control one way to read a choice. The packages page passes a similar function
  // built on the package callbacks, so the control code need not know which kind of option it
  // draws.
  auto fetch = [&](int i, ModOptionChoice* c) {
    std::memset(c, 0, sizeof *c);
    if (!api->get_option_choice ||
        !api->get_option_choice(api->user, feature->package_id, feature->feature_id, option, i, c))
      return false;
    terminate(*c);
    return true;
  };
  const bool changed = option_control(m, option, copy, fetch, &hovered);
  if (hovered) help_tooltip(option->help);
  ImGui::EndDisabled();
  // A read-only option is never sent to the host, even if its control were to report a change.
  if (!read_only && changed) {
    if (!api->set_option_value ||
        !api->set_option_value(api->user, feature->package_id, feature->feature_id, option, copy))
      mods_error_message(m);
  }
  ImGui::PopID();
}

// ---- Packages page ----

void page_mods_packages(LauncherModel* m, const LauncherTheme& t) {
  // Needs only the package callbacks, so a host without per-feature control can still use this
  // page.
  if (!m) return;
  const ModsHostApi* api = m->desc.mods_api;
  if (!api || !api->package_count || !api->get_package) return;
  const bool features = feature_mode(api);

  mods_install_button(m);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300.0f);
  ImGui::InputTextWithHint("##mod_search", ui_text("Search mods and options..."), m->mods_search,
                           sizeof m->mods_search);
  if (m->mods_status[0]) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t.warn), "%s", m->mods_status);
  }
  ImGui::Spacing();

  ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), true);
  const int count = api->package_count(api->user);
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    ModPackageInfo p;
    // i stays the host's index even when the search hides rows, so the selection means the same
    // package whatever is typed in the search box.
    if (!fetch_package(api, i, &p) || !mods_search_match(m->mods_search, &p)) continue;
    ++listed;
    ImGui::PushID(i);
    char row[196];
    if (features) std::snprintf(row, sizeof row, "%s\n%s", p.title, p.version);
    else std::snprintf(row, sizeof row, "%s\n%s  %s", p.title, p.version, p.enabled ? "[enabled]" : "[disabled]");
    // The fixed height of 52 makes room for the two text lines of a row, title above version.
    if (ImGui::Selectable(row, i == m->mods_package_index, 0, ImVec2(0.0f, 52.0f))) m->mods_package_index = i;
    if (p.has_notice) wrapped_colored(t.warn, p.notice);
    ImGui::PopID();
  }
  if (count < 1 || listed == 0) text_dim(t, ui_text("No matching packages."));
  ImGui::EndChild();

  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true);
  ModPackageInfo p;
  // Fetched by selection, independent of the search, so the chosen package stays on the right even
  // when its row is filtered out. An index beyond the end, for instance after the table shrank,
  // fails here and shows the hint instead.
  if (!fetch_package(api, m->mods_package_index, &p)) {
    text_dim(t, ui_text("Install or select a package to configure it."));
    ImGui::EndChild();
    return;
  }
  ImGui::TextColored(vec(t.highlight), "%s", p.title);
  ImGui::SameLine();
  text_dim(t, p.version);
  if (p.author[0]) mods_by_line(m, p.author, p.author_links, p.author_link_count, t);
  if (p.description[0]) ImGui::TextWrapped("%s", p.description);
  if (p.source_url[0]) {
    text_dim(t, ui_text("Source: "));
    ImGui::SameLine(0.0f, 0.0f);
    widget_hyperlink(m, p.source_label[0] ? p.source_label : ui_text("Project page"), p.source_url, t);
  }
  if (p.licence[0]) {
    char line[96];
    std::snprintf(line, sizeof line, "License: %s", p.licence);
    text_dim(t, line);
  }
  ImGui::Spacing();
  // Set once a control has been drawn in this row, so that the version combo and the Remove button
  // line up behind whichever controls came before and start a new line when there were none.
  bool same_line = false;
  if (!features) {
    bool on = p.enabled != 0;
    if (ImGui::Checkbox(ui_text("Enabled"), &on)) {
      if (!api->set_package_enabled || !api->set_package_enabled(api->user, &p, on ? 1 : 0)) mods_error_message(m);
    }
    same_line = true;
  }
  // The combo appears only with at least two installed versions, since there is nothing to switch
  // between with one.
  if (api->version_count && api->get_version && api->select_version && api->version_count(api->user, &p) > 1) {
    if (same_line) ImGui::SameLine();
    same_line = true;
    const int versions = api->version_count(api->user, &p);
    ImGui::SetNextItemWidth(170.0f);
    if (ImGui::BeginCombo("##mod_version", p.version)) {
      for (int v = 0; v < versions; ++v) {
        ModPackageVersion ver{};
        if (!api->get_version(api->user, &p, v, &ver)) continue;
        // Version records have no terminate overload, so their text is capped here before it is
        // drawn.
        cap(ver.text);
        ImGui::PushID(v);
        if (tvx_imgui::ComboEntry(ver.text, ver.current != 0)) {
          if (!api->select_version(api->user, &p, &ver)) mods_error_message(m);
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui_text("Select an installed version (rollback)"));
  }
  if (p.removable) {
    if (same_line) ImGui::SameLine();
    // OpenPopup and BeginPopupModal must use the same name at the same ID level, otherwise the
    // dialog never appears. The modal call runs on every frame and returns false until the button
    // has opened it.
    if (ImGui::Button(ui_text("Remove"))) ImGui::OpenPopup("Remove mod package?");
    if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
      ImGui::Text("Remove %s %s from this installation?", p.title, p.version);
      ImGui::PopTextWrapPos();
      if (ImGui::Button(ui_text("Cancel"), ImVec2(110.0f, 0.0f)) || tvx_imgui::EscapeCancels()) ImGui::CloseCurrentPopup();
      ImGui::SameLine();
      if (ImGui::Button(ui_text("Remove"), ImVec2(110.0f, 0.0f))) {
        if (api->remove_package && api->remove_package(api->user, &p, p.version)) {
          // Moves the selection to the package before the removed one: removing index 3 selects 2.
          // At index 0 it stays, which then means the package that moved up, or the hint if none
          // is left.
          if (m->mods_package_index > 0) --m->mods_package_index;
        } else {
          mods_error_message(m);
        }
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  ImGui::Separator();
  if (!features && p.option_count > 0) {
    std::string last_group;
    for (int i = 0; i < p.option_count; ++i) {
      ModOptionInfo o{};
      if (!api->get_package_option || !api->get_package_option(api->user, &p, i, &o)) continue;
      terminate(o);
      if (m->mods_search[0]) {
        // Reuses the package search for an option by putting its label in the title and its help
        // and group in the description. The package's own id and author stay in the probe, so a
        // search that matches either of them keeps all options visible.
        ModPackageInfo probe = p;
        launcher_copy_text(probe.title, sizeof probe.title, o.label);
        launcher_copy_text(probe.description, sizeof probe.description, (std::string(o.help) + " " + o.group).c_str());
        if (!mods_search_match(m->mods_search, &probe)) continue;
      }
      group_heading(last_group, o.group, "General", t);
      // The option id separates controls that share fixed labels, as in mods_option_widget.
      ImGui::PushID(o.id);
      char copy[128];
      launcher_copy_text(copy, sizeof copy, o.value);
      bool hovered = false;
      auto fetch = [&](int c, ModOptionChoice* out) {
        std::memset(out, 0, sizeof *out);
        if (!api->get_package_option_choice || !api->get_package_option_choice(api->user, &p, &o, c, out))
          return false;
        terminate(*out);
        return true;
      };
      const bool changed = option_control(m, &o, copy, fetch, &hovered);
      if (hovered) help_tooltip(o.help);
      if (changed && (!api->set_package_option || !api->set_package_option(api->user, &p, &o, copy)))
        mods_error_message(m);
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
}

// ---- Features page ----

namespace {

const char* kExperimentalText =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
const char* kDeveloperText =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
    "seeing it because this is a local build.";

void required_files(LauncherModel* m, const ModsHostApi* api, const ModFeatureInfo& f, const LauncherTheme& t) {
  // All three callbacks are required, because a list whose files cannot be set would be of no use
  // to the player.
  if (!api->required_file_count || !api->get_required_file || !api->set_required_file) return;
  const int n = api->required_file_count(api->user, f.package_id, f.feature_id);
  // Returns before the heading is drawn, so a feature without required files shows no empty
  // section.
  if (n <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  ImGui::TextColored(vec(t.accent), "%s", ui_text("Required owner files"));
  for (int i = 0; i < n; ++i) {
    ModRequiredFile r{};
    if (!api->get_required_file(api->user, f.package_id, f.feature_id, i, &r)) continue;
    terminate(r);
    ImGui::PushID(r.id);
    ImGui::TextUnformatted(r.label);
    if (r.description[0]) ImGui::TextWrapped("%s", r.description);
    ImGui::TextColored(vec(r.ok ? t.highlight : t.warn), "%s", r.status[0] ? r.status : ui_text("Not selected"));
    if (r.current_path[0]) {
      // Shows only the part behind the last slash or backslash, and the full path as a tooltip.
      // "/games/a/b.bin" shows as "b.bin"; a path without separators is shown whole.
      const char* name = r.current_path;
      for (const char* p = r.current_path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
      text_dim(t, name);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.current_path);
    }
    const bool folder = std::strcmp(r.kind, "directory") == 0 || std::strcmp(r.kind, "folder") == 0;
    const bool set = r.current_path[0] != 0;
    const char* button = folder ? (set ? "Change folder" : "Select folder") : (set ? "Change file" : "Select file");
    if (widget_steady_button(ui_text(button), "choose")) {
      char path[1024] = "";
      bool chosen = false;
      if (folder) {
        chosen = picker_select_folder(r.label, path, sizeof path);
      } else {
        std::vector<std::string> pieces;
        std::string cur;
        // Splits the comma-separated patterns and drops empty parts: "*.bin,,*.iso" gives two
        // patterns. The terminator is handled like a comma first, so the last pattern is stored
        // before the loop ends. Spaces are kept as part of a pattern.
        for (const char* p = r.filter_patterns;; ++p) {
          if (*p == ',' || *p == '\0') {
            if (!cur.empty()) pieces.push_back(cur);
            cur.clear();
            if (!*p) break;
          } else {
            cur += *p;
          }
        }
        // These pointers refer to the strings in pieces, so they are taken only after that vector
        // is complete and it must outlive the picker call. Adding to pieces afterwards could move
        // the strings and leave the pointers dangling.
        std::vector<const char*> patterns;
        for (const std::string& s : pieces) patterns.push_back(s.c_str());
        chosen = picker_open_file_ok(r.label, patterns.empty() ? nullptr : patterns.data(), int(patterns.size()),
                                     r.filter_description[0] ? r.filter_description : nullptr, path, sizeof path);
      }
      // Cancelling the picker leaves the stored file and the status text as they were.
      if (chosen && path[0]) {
        if (api->set_required_file(api->user, f.package_id, f.feature_id, &r, path)) {
          char text[256];
          std::snprintf(text, sizeof text, "%s verified. Changes apply on PLAY.", r.label);
          set_status(m, text);
        } else {
          mods_error_message(m);
        }
      }
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

void feature_detail(LauncherModel* m, const ModsHostApi* api, const ModFeatureInfo& f, const LauncherTheme& t) {
  ImGui::TextColored(vec(t.highlight), "%s", f.title);
  if (f.maturity == 1 || f.maturity == 2) {
    ImGui::SameLine();
    ImGui::TextColored(vec(f.maturity == 1 ? t.warn : t.highlight), "%s",
                       f.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER");
  }
  if (f.category[0]) {
    ImGui::SameLine();
    text_dim(t, f.category);
  }
  char from[320];
  // The package id stands in for a missing title, and the space before the version is written only
  // when there is a version: "From Pack 1.2" or just "From Pack".
  std::snprintf(from, sizeof from, "%s %s%s%s", ui_text("From"), f.package_title[0] ? f.package_title : f.package_id,
                f.version[0] ? " " : "", f.version);
  text_dim(t, from);
  if (f.author[0]) mods_by_line(m, f.author, f.author_links, f.author_link_count, t);
  if (f.source_url[0]) {
    text_dim(t, ui_text("Source: "));
    ImGui::SameLine(0.0f, 0.0f);
    widget_hyperlink(m, f.source_label[0] ? f.source_label : ui_text("Project page"), f.source_url, t);
  }
  if (f.maturity == 1 || f.maturity == 2) {
    wrapped_colored(f.maturity == 1 ? t.warn : t.highlight, f.maturity == 1 ? kExperimentalText : kDeveloperText);
    ImGui::Spacing();
  }
  if (f.description[0]) {
    ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
  }
  if (f.camera_controls) {
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(vec(t.accent), "%s", ui_text("3D camera controls"));
    ImGui::TextWrapped("%s", f.enabled ? ui_text("This mod adds live camera input. Review the current right-stick "
                                                 "and keyboard bindings before playing.")
                                       : ui_text("Enable this feature to expose its camera bindings on the "
                                                 "Controller page."));
    // The button exists only while the feature is enabled; until then the text above tells the
    // user to enable it first.
    if (f.enabled && ImGui::Button(ui_text("Review Camera Bindings"))) launcher_open_controller_page(m, 0);
    ImGui::Spacing();
  }
  required_files(m, api, f, t);
  if (f.status[0]) {
    ImGui::Spacing();
    if (f.attention) wrapped_colored(t.warn, f.status);
    else wrapped_colored(t.text_dim, f.status);
  }
  if (api->validation_count && api->get_validation) {
    const int n = api->validation_count(api->user, f.package_id, f.feature_id);
    if (n > 0) {
      ImGui::Spacing();
      ImGui::TextColored(vec(t.accent), "%s", ui_text("Validation"));
      ImGui::Separator();
      for (int i = 0; i < n; ++i) {
        ModValidationEntry v{};
        if (!api->get_validation(api->user, f.package_id, f.feature_id, i, &v)) continue;
        terminate(v);
        ImGui::PushID(i);
        // Level 2 is drawn in the warning colour, every other level in the dim one.
        wrapped_colored(v.level == 2 ? t.warn : t.text_dim, v.message);
        if (v.resource[0]) {
          char line[220];
          std::snprintf(line, sizeof line, "Resource: %s", v.resource);
          wrapped_colored(t.text_dim, line);
        }
        // The line hangs on the second name: with both names it reads "Also involved: A / B", with
        // only the second "Also involved: B", and a first name alone prints nothing.
        if (v.second_name[0]) {
          char line[240];
          std::snprintf(line, sizeof line, "Also involved: %s%s%s", v.first_name, v.first_name[0] ? " / " : "",
                        v.second_name);
          wrapped_colored(t.text_dim, line);
        }
        ImGui::PopID();
      }
    }
  }
  if (f.option_count > 0) {
    ImGui::Spacing();
    ImGui::Separator();
    std::string last_group;
    for (int i = 0; i < f.option_count; ++i) {
      ModOptionInfo o{};
      // Called without a null test because page_mods_features draws this panel only when
      // feature_mode holds.
      if (!api->get_option(api->user, f.package_id, f.feature_id, i, &o)) continue;
      terminate(o);
      group_heading(last_group, o.group, "Configuration", t);
      mods_option_widget(m, &f, &o, t);
    }
  }
}

}  // namespace

void page_mods_features(LauncherModel* m, const LauncherTheme& t) {
  if (!m) return;
  const ModsHostApi* api = m->desc.mods_api;
  if (!api || !feature_mode(api)) return;

  mods_install_button(m);
  ImGui::SameLine();
  if (ImGui::Button(ui_text("Enable all"))) mods_enable_all(m, true);
  tvx_imgui::TooltipNow(ui_text("Enable every installed mod feature"));
  ImGui::SameLine();
  if (ImGui::Button(ui_text("Disable all"))) mods_enable_all(m, false);
  tvx_imgui::TooltipNow(ui_text("Disable every installed mod feature"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300.0f);
  ImGui::InputTextWithHint("##mod_search", ui_text("Search features, groups, packages..."), m->mods_search,
                           sizeof m->mods_search);
  if (m->mods_status[0]) {
    ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
    ImGui::TextWrapped("%s", m->mods_status);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
  ImGui::Spacing();

  int32_t count = 0;
  const std::vector<ModFeatureEntry> list = mods_feature_list(api, m->mods_search, &count);
  // Keeps the selection inside the host's table after features were removed: index 7 with 5
  // features left becomes 4. The bound is the full count, not the filtered list, because the index
  // uses the host's numbering.
  if (count < 1) m->mods_feature_index = 0;
  else if (m->mods_feature_index >= count) m->mods_feature_index = count - 1;

  ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), true);
  bool group_open = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const ModFeatureInfo& f = list[i].info;
    // Works because the list is sorted by category first, so equal categories are neighbours and
    // one comparison with the previous row finds each start.
    const bool new_group = i == 0 || std::strcmp(f.category, list[i - 1].info.category) != 0;
    if (new_group) {
      // A group's ID stays pushed until the next group starts, and the last one is popped after
      // the loop. Every way through the loop body must leave exactly that one ID on the stack.
      if (i > 0) ImGui::PopID();
      ImGui::PushID(f.category[0] ? f.category : "##general");
      // While a search is active the headers are forced open each frame, so matches are not hidden
      // in a group the user has collapsed.
      if (m->mods_search[0]) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
      group_open = ImGui::CollapsingHeader(f.category[0] ? f.category : ui_text("General"),
                                           ImGuiTreeNodeFlags_DefaultOpen);
    }
    if (!group_open) continue;
    // Feature ids need only be unique within their package, as host calls pass both; pushing both
    // keeps equal feature ids from different packages apart.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.feature_id);
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) {
      if (!api->set_feature_enabled(api->user, f.package_id, f.feature_id, on ? 1 : 0)) mods_error_message(m);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", f.enabled ? "Disable" : "Enable", f.title);
    if (f.attention) {
      ImGui::SameLine();
      ImGui::TextColored(vec(t.warn), "!");
      if (f.status[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.status);
    }
    if (f.maturity == 1 || f.maturity == 2) {
      ImGui::SameLine();
      ImGui::TextColored(vec(f.maturity == 1 ? t.warn : t.highlight), "%s", f.maturity == 1 ? "EXP" : "DEV");
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\n%s", f.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER",
                          f.maturity == 1 ? kExperimentalText : kDeveloperText);
    }
    ImGui::SameLine();
    char row[320];
    std::snprintf(row, sizeof row, "%s\n%s%s%s", f.title, f.package_title[0] ? f.package_title : f.package_id,
                  f.version[0] ? "  " : "", f.version);
    if (ImGui::Selectable(row, list[i].index == m->mods_feature_index, 0, ImVec2(0.0f, 44.0f)))
      m->mods_feature_index = list[i].index;
    ImGui::PopID();
    ImGui::PopID();
  }
  // Pops the last group's ID. With an empty list no group was pushed, and an extra pop would
  // unbalance the stack.
  if (!list.empty()) ImGui::PopID();
  if (list.empty()) text_dim(t, ui_text(count == 0 ? "No mod features installed." : "No matching features."));
  ImGui::EndChild();

  ImGui::SameLine();
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true);
  ModFeatureInfo f;
  // Asks the host again instead of searching the list, so the selected feature stays visible when
  // the search hides it, and a checkbox clicked on the left in this frame is already taken into
  // account.
  if (count >= 1 && fetch_feature(api, m->mods_feature_index, &f)) feature_detail(m, api, f, t);
  else text_dim(t, ui_text("Install or select a feature to configure it."));
  ImGui::EndChild();
}
