// Real key events through an X server's XTEST extension, by Debian's
// xdotool: the program under test sees them as a keyboard's, with its
// keyboard state and modifiers (keys a frontend script queues reach only
// the event queue).
#pragma once
#include <cstdlib>
#include <string>

namespace tvx_test {

inline bool xdotool_available() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// xdotool with args against display ":N"; its exit status (0 on success).
inline int xdotool(int display, const std::string& args) {
  const std::string cmd = "DISPLAY=:" + std::to_string(display) + " xdotool " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

}  // namespace tvx_test
