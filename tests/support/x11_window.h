// Stands in for the window manager a private Xvfb server lacks: SDL asks a
// window manager to make a window fullscreen, and without one the X window
// keeps its size while SDL already reports the screen's. Tests that need the
// fullscreen size find the program's window by its title and give it the
// whole screen, as a window manager would. libX11 is loaded at run time, so
// test programs need no link to it.
#pragma once
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace tvx_test {

namespace x11 {
using Display = void;
using Window = unsigned long;
struct Api {
  void* lib = nullptr;
  Display* (*open)(const char*) = nullptr;
  int (*close)(Display*) = nullptr;
  Window (*root)(Display*) = nullptr;
  int (*query_tree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*fetch_name)(Display*, Window, char**) = nullptr;
  int (*move_resize)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*free)(void*) = nullptr;
  using ErrorHandler = int (*)(Display*, void*);
  ErrorHandler (*set_error_handler)(ErrorHandler) = nullptr;
  bool load() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    open = reinterpret_cast<decltype(open)>(dlsym(lib, "XOpenDisplay"));
    close = reinterpret_cast<decltype(close)>(dlsym(lib, "XCloseDisplay"));
    root = reinterpret_cast<decltype(root)>(dlsym(lib, "XDefaultRootWindow"));
    query_tree = reinterpret_cast<decltype(query_tree)>(dlsym(lib, "XQueryTree"));
    fetch_name = reinterpret_cast<decltype(fetch_name)>(dlsym(lib, "XFetchName"));
    move_resize = reinterpret_cast<decltype(move_resize)>(dlsym(lib, "XMoveResizeWindow"));
    flush = reinterpret_cast<decltype(flush)>(dlsym(lib, "XFlush"));
    free = reinterpret_cast<decltype(free)>(dlsym(lib, "XFree"));
    set_error_handler = reinterpret_cast<decltype(set_error_handler)>(dlsym(lib, "XSetErrorHandler"));
    return open && close && root && query_tree && fetch_name && move_resize && flush && free && set_error_handler;
  }
  ~Api() {
    if (lib) dlclose(lib);
  }
};
// Windows of other clients come and go while we look (SDL makes and drops a
// probe window at start-up): a request about a window that is gone is not an
// error here, while Xlib's default handler would end the test program.
inline int ignore_error(Display*, void*) { return 0; }
}  // namespace x11

// Waits up to timeout_ms for a top-level window titled `title` on display
// ":N" and moves it to (0, 0) at width x height. True when it was found.
inline bool x11_grant_size(int display, const std::string& title, int width, int height, int timeout_ms) {
  x11::Api x;
  if (!x.load()) return false;
  x11::Display* d = x.open((":" + std::to_string(display)).c_str());
  if (!d) return false;
  const x11::Api::ErrorHandler previous = x.set_error_handler(x11::ignore_error);
  bool done = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done && std::chrono::steady_clock::now() < end) {
    x11::Window root_ret = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (x.query_tree(d, x.root(d), &root_ret, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !done; ++i) {
        char* name = nullptr;
        if (x.fetch_name(d, children[i], &name) && name) {
          if (title == name) {
            x.move_resize(d, children[i], 0, 0, unsigned(width), unsigned(height));
            x.flush(d);
            done = true;
          }
          x.free(name);
        }
      }
      if (children) x.free(children);
    }
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  x.close(d);
  x.set_error_handler(previous);
  return done;
}

}  // namespace tvx_test
