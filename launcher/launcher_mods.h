// The two pages of the mods view (view 4), "Features" and "Installed
// packages", and the operations they and the lobby pages share, on the
// product's ModsHostApi (host/host_settings_mods.h). The pages own no mod
// data: every frame they ask the table again, every action is one call into
// it, and a failure becomes the model's mods_status. Every slot is tested
// before it is called; records are zero-filled before each call and their
// texts ended within their fields before they are read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_settings_mods.h"

struct LauncherModel;
struct LauncherTheme;

// ---- Failure text, search, ordering ----

// Sets mods_status after a failed mods-table call: the table's last error,
// or "The mod operation failed." when it has none (missing, null or empty).
void mods_error_message(LauncherModel* m);

// Case-insensitive (C locale) substring test of the search text in title,
// id, author and description joined by blanks; an empty search matches.
bool mods_search_match(const char* search, const ModPackageInfo* package);

// One row of the features list: the feature's index in the table and its
// record.
struct ModFeatureEntry {
  int32_t index;
  ModFeatureInfo info;
};
// List order: category, title, package id, feature id, as byte strings.
bool mod_feature_less(const ModFeatureEntry& a, const ModFeatureEntry& b);
// The features the list shows this frame: fetched (failures dropped), those
// listed only while enabled dropped while off, filtered by the search (title,
// ids, category, author, description, package title, status and the
// maturity word), stably sorted. feature_count is asked once.
std::vector<ModFeatureEntry> mods_feature_list(const ModsHostApi* api, const char* search, int32_t* count_out);

// ---- Integer options ----

// The value text as a base-10 signed 64-bit number; a text that is not all a
// number, or overflows, counts as the minimum.
int64_t mods_integer_parse(const char* text, int64_t minimum);
// A committed value: limited to the maximum, then the minimum, then lowered
// to the step grid that starts at the minimum (step <= 0 counts as 1).
int64_t mods_integer_commit(int64_t value, int64_t minimum, int64_t maximum, int64_t step);
// The integer row of an option: label, then at 260 a 230-wide "##integer"
// field with +/- steps. True with the new value text in `text` (128 bytes)
// when an edit was committed (field left after typing, or a step button).
bool mods_option_integer(const ModOptionInfo* option, char text[128]);

// ---- Author line and links ----

// One piece of an author line: plain text, or a link's name and its URL.
struct ModsByPiece {
  std::string text;
  std::string url;  // empty for plain text
};
// The author text cut into plain pieces and links: from the position on,
// the earliest occurrence of any usable link name (name and URL non-empty,
// first `count` links; equal positions go to the earlier link).
std::vector<ModsByPiece> mods_by_pieces(const char* author, const ModAuthorLink* links, int32_t count);
// "by: " and the pieces, links drawn as hyperlinks.
void mods_by_line(LauncherModel* m, const char* author, const ModAuthorLink* links, int32_t count,
                  const LauncherTheme& theme);

// Whether a link from a mod file may be opened: http:// or https:// (scheme
// in any letter case), something after it, no control characters.
bool mods_link_allowed(const char* url);
// Opens an allowed link with "xdg-open" (looked up on PATH) and the URL as
// its one argument, without a shell, and does not wait for it. A refused or
// failed link leaves mods_status saying so. True when the opener started.
bool mods_open_link(LauncherModel* m, const char* url);
// Underlined link text in the highlight colour; a click opens the URL
// through mods_open_link. True when clicked.
bool widget_hyperlink(LauncherModel* m, const char* label, const char* url, const LauncherTheme& theme);

// ---- Operations ----

// Switches every feature on or off in table order. When one switch fails,
// those switched in this call are switched back (reverse order) and the
// host's error text is shown; otherwise "All mod features enabled/disabled.
// Changes apply on PLAY.".
void mods_enable_all(LauncherModel* m, bool enable);

// The install button of both pages ("Install <ext>") and what it does with
// the chosen file.
void mods_install_button(LauncherModel* m);
// install_package with a chosen path: success text, or mods_error_message.
void mods_install_path(LauncherModel* m, const char* path);

// One option of a feature (also the lobby room's mod plan): read-only
// options are drawn disabled and never sent; a change goes to
// set_option_value with the record whole.
void mods_option_widget(LauncherModel* m, const ModFeatureInfo* feature, const ModOptionInfo* option,
                        const LauncherTheme& theme);

// ---- Pages ----

void page_mods_packages(LauncherModel* m, const LauncherTheme& theme);
void page_mods_features(LauncherModel* m, const LauncherTheme& theme);
