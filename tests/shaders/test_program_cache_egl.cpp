// Installing the program cache against a real EGL display: a surfaceless
// Mesa context made current in this process. libEGL is opened at run time so
// the test program needs no EGL link; without a usable display the test is
// skipped.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "shaders/program_cache.h"

namespace fs = std::filesystem;

namespace {

// Holds the display and context for one test. create() fills the fields in order, and an early
// return leaves the later ones at their null defaults, which tells the destructor what there is to
// undo.
struct SurfacelessContext {
  void* lib = nullptr;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  PFNEGLMAKECURRENTPROC make_current = nullptr;
  PFNEGLDESTROYCONTEXTPROC destroy_context = nullptr;
  PFNEGLTERMINATEPROC terminate = nullptr;
  std::string extensions;

  // Empty on success, else why not.
  std::string create() {
    lib = dlopen("libEGL.so.1", RTLD_NOW);
    if (!lib) return "no libEGL";
    auto gpa = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib, "eglGetProcAddress"));
    auto query = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(lib, "eglQueryString"));
    auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(lib, "eglInitialize"));
    auto bind_api = reinterpret_cast<PFNEGLBINDAPIPROC>(dlsym(lib, "eglBindAPI"));
    auto create_context = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(dlsym(lib, "eglCreateContext"));
    make_current = reinterpret_cast<PFNEGLMAKECURRENTPROC>(dlsym(lib, "eglMakeCurrent"));
    destroy_context = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(dlsym(lib, "eglDestroyContext"));
    terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(dlsym(lib, "eglTerminate"));
    // The destructor calls make_current and destroy_context without a check; that holds because no
    // context can exist before this test has passed.
    if (!gpa || !query || !initialize || !bind_api || !create_context || !make_current || !destroy_context ||
        !terminate)
      return "libEGL lacks core entry points";
    // Asking without a display gives the client extensions. EGL may answer null here, which counts
    // as having no surfaceless platform.
    const char* client = query(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless")) return "no surfaceless platform";
    // An extension entry point need not be exported by the library, so it comes from
    // eglGetProcAddress and not from dlsym.
    auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(gpa("eglGetPlatformDisplayEXT"));
    if (!platform_display) return "no eglGetPlatformDisplayEXT";
    display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !initialize(display, &major, &minor)) return "display not initialised";
    const char* ext = query(display, EGL_EXTENSIONS);
    extensions = ext ? ext : "";
    // Both are needed below: one allows EGL_NO_CONFIG_KHR at creation, the other allows making the
    // context current with EGL_NO_SURFACE.
    if (extensions.find("EGL_KHR_surfaceless_context") == std::string::npos ||
        extensions.find("EGL_KHR_no_config_context") == std::string::npos)
      return "no configless surfaceless contexts";
    // eglCreateContext uses the API bound to the calling thread, so the bind has to come first.
    if (!bind_api(EGL_OPENGL_ES_API)) return "no GLES API";
    const EGLint attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = create_context(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (context == EGL_NO_CONTEXT) return "context not created";
    if (!make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return "context not made current";
    return {};
  }

  // Unbinds before destroying, since EGL puts off the destruction of a context that is still
  // current. The display goes last, and also when create() stopped between getting it and making a
  // context.
  ~SurfacelessContext() {
    if (context != EGL_NO_CONTEXT) {
      make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      destroy_context(display, context);
    }
    if (display != EGL_NO_DISPLAY && terminate) terminate(display);
  }
};

// The added spaces make this a whole-word match: the name is found at either end of the list, but
// not inside a longer one such as EGL_ANDROID_blob_cache_x.
bool lists_blob_cache(const std::string& extensions) {
  return (" " + extensions + " ").find(" EGL_ANDROID_blob_cache ") != std::string::npos;
}

TEST(ProgramCacheEgl, InstallsOnlyWhenTheDisplayOffersBlobCache) {
  if (program_cache_installed()) GTEST_SKIP() << "already installed in this process";
  SurfacelessContext egl;
  std::string why = egl.create();
  if (!why.empty()) GTEST_SKIP() << why;

  // mkdtemp writes the final name over the X characters in this buffer, so from then on pattern is
  // the real folder.
  std::string pattern = (fs::temp_directory_path() / "tvx-progcache-egl-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = fs::path(pattern) / "shader_cache";

  const bool offered = lists_blob_cache(egl.extensions);
  // Runs while the context is current. The folder passed in does not exist yet, so the
  // is_directory check below shows whether init made it.
  const bool installed = program_cache_init(dir.string().c_str());
  // Without the extension the cache may still work through program
  // binaries, but never through the driver's callbacks.
  EXPECT_EQ(installed, offered || program_cache_binary_active());
  // The two ways exclude each other: with the driver's callbacks on offer, program binaries must
  // stay off.
  if (offered) {
    EXPECT_FALSE(program_cache_binary_active());
  }
  EXPECT_EQ(program_cache_installed(), installed);
  // The folder is made only when the cache is really installed.
  EXPECT_EQ(fs::is_directory(dir), installed);
  if (installed) {
    EXPECT_TRUE(program_cache_init(dir.string().c_str()));  // second call: nothing more
  } else {
    program_cache_reset_for_tests();
  }

  std::error_code ec;
  // With the error_code overload a failed removal does not throw, so leftovers cannot fail the
  // test.
  fs::remove_all(pattern, ec);
}

}  // namespace
