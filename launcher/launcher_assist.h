// View 5: the assist tools page. An optional host mode of game-specific
// conveniences (on/off), its fast-forward speed, and the product's extra
// binding list (one key and one gamepad input per action) with capture and
// reset through the port operations.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

void page_assist_tools(LauncherModel* m, const LauncherTheme& theme);

// The fast-forward block exists only when the bounds leave a choice.
bool assist_fast_forward_shown(const LauncherModel* m);
// The binding table exists with the list on, at least one binding and names.
bool assist_binds_shown(const LauncherModel* m);
// The keyboard button's text: the scancode's SDL name, "(unbound)" for 0 or
// a code SDL has no name for.
void assist_key_label(int32_t scancode, char* out, size_t size);
