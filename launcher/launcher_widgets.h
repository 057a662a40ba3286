// The small widgets every launcher card is built from: row labels that
// right-align their control, enum combos, section labels and letter-spaced
// headers, text fitting with a leading ellipsis, image boxes, and the deferred
// text field of host option records. All draw with Dear ImGui into the
// current window.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherTheme;
struct LauncherTexture;
struct ModOptionInfo;

struct EnumEntry {
  int32_t value;
  const char* label;
};

// Label in text_dim, then the cursor moves right so that a control of
// control_w ends at the right edge (at least space_m after the label).
void widget_row_label(const char* label, const LauncherTheme& theme, float control_w);
// A record of the rows widget_row_label and widget_section_label draw while a log is installed: the
// label, whether the row is disabled, and where its control starts (screen
// coordinates) and how high a framed control is. For probes and tests.
struct WidgetRowEntry {
  char label[64];
  bool disabled;
  float control_x, control_y, frame_h;
};
struct WidgetRowLog {
  WidgetRowEntry rows[64];
  int count;
};
// Installs log (null: none) and empties it.
void widget_row_log(WidgetRowLog* log);

// The label of value in the table; empty when it is not there.
const char* widget_enum_label(const EnumEntry* table, int count, int value);
// Row label and a 150-wide combo; returns the chosen value (or `value`).
int widget_enum_combo(const char* label, const LauncherTheme& theme, const char* id, const EnumEntry* table,
                      int count, int value);
// A button showing text under the id `id` (in the current id scope): its text
// may change (a value it cycles, a capture's prompt, the binding it shows)
// and the keyboard focus stays on it. A "##" inside text hides what follows,
// as in any label.
bool widget_steady_button(const char* text, const char* id, float w = 0.0f, float h = 0.0f);
// Label in text_dim, then continues on the line after space_m.
void widget_section_label(const char* label, const LauncherTheme& theme);
// Accent bar and a letter-spaced title in the running loop's highlight colour.
void widget_section_header(const char* title);
// text when it fits width; else "…" and the text's tail, dropping whole code
// points from the front until it fits; "…" alone when nothing fits.
void text_fit_ellipsis(const char* text, float width, char* out, size_t out_size);
// The texture scaled to fit the box, or an empty item of the box's size.
void widget_image_fit(uint32_t texture, int width, int height, float box_w, float box_h);
// widget_image_fit centred in avail_w.
void widget_image_centered(const LauncherTexture* texture, float box_w, float box_h, float avail_w);
// Label and a 230-wide field at 260: shows the record's value until the user
// edits it; true with out filled when an edit ends with a change.
bool widget_text_edit_row(const ModOptionInfo* option, char out[128]);

