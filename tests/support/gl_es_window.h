// A hidden SDL window with a current OpenGL ES 3 context, on the display
// the process has (DISPLAY) or on a private Xvfb server started for it. For
// tests and benchmarks that draw with Mesa for real.
#pragma once

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "platform/process.h"
#include "tests/support/xvfb.h"

namespace tvx_test {

class GlEsWindow {
 public:
  GlEsWindow() = default;
  GlEsWindow(const GlEsWindow&) = delete;
  GlEsWindow& operator=(const GlEsWindow&) = delete;
  ~GlEsWindow() { close(); }

  // Empty on success, else why not. A private server is started unless
  // use_display is set and DISPLAY names one.
  std::string open(bool use_display) {
    const char* display = getenv("DISPLAY");
    if (!use_display || !display || !*display) {
      if (!xvfb_.start()) return "no Xvfb server could be started";
      char name[16];
      std::snprintf(name, sizeof name, ":%d", xvfb_.display());
      setenv("DISPLAY", name, 1);
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("SDL_Init: ") + SDL_GetError();
    sdl_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window_ = SDL_CreateWindow("gl tests", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0)
      return std::string("no GL ES 3 context: ") + SDL_GetError();
    process_keep_libraries_loaded();  // sanitizer builds: the driver stays nameable at exit
    return {};
  }

  void close() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_) SDL_Quit();
    context_ = nullptr;
    window_ = nullptr;
    sdl_ = false;
    xvfb_.stop();
  }

  bool ready() const { return context_ != nullptr; }

 private:
  XvfbServer xvfb_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool sdl_ = false;
};

}  // namespace tvx_test
