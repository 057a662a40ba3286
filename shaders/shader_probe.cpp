// Probe child (both sides) and the verdict file.
#include "shaders/shader_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Must stand before the GL header. With 0 the header declares types and function pointer types but
// no functions, so GL calls in this file go through pointers looked up at run time.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dirs.h"
#include "platform/file_atomic.h"
#include "platform/file_read.h"
#include "shaders/program_cache.h"
#include "shaders/shader_chain.h"
#include "shaders/shader_runtime.h"

extern char** environ;

namespace {

// The request travels to the child in its environment, as its argument list holds only the program
// name. This variable's value is the preset path; for the unoptimized one below only its presence
// counts.
constexpr const char* kProbeVar = "TRALVEN_SHADER_PROBE";
constexpr const char* kUnoptimizedVar = "TRALVEN_SHADER_PROBE_UNOPTIMIZED";
constexpr const char* kVerdictFile = "librashader_probe.txt";
// 16 MiB, the size limit handed to the reader when the verdict file is loaded.
constexpr size_t kVerdictFileMax = size_t(16) << 20;
constexpr int kKillWaitMs = 5000;

// The one child under test; pid is -1 when there is none. attempt_start restarts with each spawn
// and drives the time limit, while test_start is carried over to a retry, so the elapsed time
// covers both attempts.
struct Slot {
  pid_t pid = -1;
  std::string preset_path;
  uint64_t attempt_start = 0;
  uint64_t test_start = 0;
  bool unoptimized = false;
};

// Shared by the whole game-process side: shader_probe_start fills it, shader_probe_poll is called
// repeatedly until it stops answering probe_running, and shader_probe_kill abandons the test. The
// child runs the same program, leaves through shader_probe_child_main and reports by exit code
// alone, so a crash in the driver or compiler costs only that process.
Slot g_slot;
std::map<std::string, ShaderProbeVerdict> g_verdicts;
bool g_verdicts_loaded = false;
std::string g_program_override;
double g_limit_seconds = kProbeLimitSeconds;

double seconds_since(uint64_t start) {
  return double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
}

// Waits for pid up to timeout_ms; its waitpid status, or -1 when it did not end.
int wait_bounded(pid_t pid, int timeout_ms) {
  for (int waited = 0;; ++waited) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    // The limit is tested after waitpid, so even a timeout of 0 looks once. Each round sleeps one
    // millisecond, which makes the count roughly the milliseconds waited.
    if (r < 0 || waited >= timeout_ms) return -1;
    usleep(1000);
  }
}

// The start times are left as they are: they mean nothing while pid is -1, and shader_probe_poll
// still reads test_start after this call to carry it into a retry.
void clear_slot() {
  g_slot.pid = -1;
  g_slot.preset_path.clear();
  g_slot.unoptimized = false;
}

bool is_kind(int32_t kind) { return kind == probe_passed || kind == probe_passed_unoptimized || kind == probe_failed; }

// Anything that is not one of the two passed kinds reads as failed, so callers filter with is_kind
// first.
const char* kind_word(int32_t kind) {
  return kind == probe_passed ? "ok" : kind == probe_passed_unoptimized ? "ok-unoptimized" : "failed";
}

// A key with a control character could end its line early and forge the
// next one; such a verdict is simply not kept on disk.
bool writable_key(const std::string& key) {
  for (const unsigned char c : key)
    if (c < 0x20 || c == 0x7F) return false;
  return !key.empty();
}

bool name_is(const char* entry, const char* name) {
  const size_t n = std::strlen(name);
  // The equals sign makes the match cover the whole name: TRALVEN_SHADER_PROBE does not match an
  // entry for TRALVEN_SHADER_PROBE_UNOPTIMIZED, where an underscore follows. An equal compare over
  // n characters also means the entry has no terminator before entry[n].
  return strncasecmp(entry, name, n) == 0 && entry[n] == '=';
}

}  // namespace

// ---- child side ------------------------------------------------------------------------------

void shader_probe_child_main() {
  const char* path = std::getenv(kProbeVar);
  // Without the variable this is the ordinary game and the function returns to its caller. With it
  // the function never returns: each path below ends the process.
  if (!path || !*path) return;
  SDL_SetMainReady();
  // Code 3 marks a setup that could not be completed. shader_probe_decide turns it into no
  // verdict, since it says nothing about the preset.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(3);
  // The window is made as the frontend makes the game's (GL ES 2, double
  // buffered, no depth), so the child meets the driver the game will; the
  // context asks for 3.1 as the game's chain does.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) _exit(3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) _exit(3);
  SDL_GL_MakeCurrent(window, context);
  shader_hook_d3d_compile();
  program_cache_init(state_file_path_string("shader_cache").c_str());
  const int code = shader_probe_child_run(path);
  // _exit skips the flushing of standard streams as well as exit handlers and static destructors,
  // so the log is flushed by hand first.
  std::fflush(stderr);
  _exit(code);
}

int shader_probe_child_run(const char* preset_path) {
  // In place of crash dialogs elsewhere: a crash just ends this process with
  // its signal, leaving no core file; and the game keeps the machine first.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  [[maybe_unused]] const int niceness = nice(10);
  const bool unoptimized = std::getenv(kUnoptimizedVar) != nullptr;
  // Has to come before the load below, because it decides how the chain is built.
  shader_chain_set_cache_allowed(false);
  if (!librashader_load()) return 3;
  const char* path = preset_path ? preset_path : "";
  if (!shader_preset_load(path, unoptimized)) {
    std::fprintf(stderr, "[SHADER] probe %s: %s\n", "load error", shader_notice());
    std::fflush(stderr);
    // An ordinary load error still exits 0, which the parent counts as passed: the test is about
    // surviving the load, and this preset was turned down without a crash.
    return 0;
  }
  auto proc = [](const char* name) { return const_cast<void*>(shader_gl_get_proc(name)); };
  auto gen = reinterpret_cast<PFNGLGENTEXTURESPROC>(proc("glGenTextures"));
  auto bind = reinterpret_cast<PFNGLBINDTEXTUREPROC>(proc("glBindTexture"));
  auto image = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(proc("glTexImage2D"));
  auto parameter = reinterpret_cast<PFNGLTEXPARAMETERIPROC>(proc("glTexParameteri"));
  auto finish = reinterpret_cast<PFNGLFINISHPROC>(proc("glFinish"));
  auto remove = reinterpret_cast<PFNGLDELETETEXTURESPROC>(proc("glDeleteTextures"));
  GLuint texture = 0;
  if (gen && bind && image && parameter) {
    // A 160 by 144 picture of four bytes per pixel, 92160 bytes, each 128: mid grey at about half
    // alpha.
    const std::vector<uint8_t> grey(size_t(160) * 144 * 4, 128);
    gen(1, &texture);
    bind(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps, and this texture has only its base level.
    // Without this line it would be incomplete and would not sample as the grey picture.
    parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    image(GL_TEXTURE_2D, 0, GL_RGBA8, 160, 144, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    bind(GL_TEXTURE_2D, 0);
  }
  int drawn = 0;
  // All three frames must come back with a texture. If the input texture could not be made,
  // nothing is drawn and the count stays 0, which ends in code 4.
  for (int i = 0; i < 3; ++i)
    if (shader_chain_active() && texture && shader_chain_frame(texture, 160, 144, 640, 576) != 0) ++drawn;
  // Waits for the queued drawing to complete, so a driver that crashes on it does so before this
  // process can report success.
  if (finish) finish();
  if (texture && remove) remove(1, &texture);
  const bool ok = drawn == 3 && shader_chain_gl_error_reports() == 0;
  std::fprintf(stderr, "[SHADER] probe %s: %s\n", ok ? "ok" : "drew nothing", path);
  std::fflush(stderr);
  return ok ? 0 : 4;
}

// ---- game-process side -----------------------------------------------------------------------

std::vector<std::string> shader_probe_child_env(const char* const* parent, const std::string& preset_path,
                                                bool unoptimized) {
  static const char* const kDropped[] = {kUnoptimizedVar, kProbeVar, "TRALVEN_NO_LAUNCHER", "TRALVEN_HIDDEN_WINDOW",
                                         "SDL_AUDIODRIVER"};
  std::vector<std::string> env;
  for (const char* const* e = parent; e && *e; ++e) {
    bool drop = false;
    // Inherited copies are removed before the child's own values are added, so no name appears
    // twice. A leftover unoptimized marker would otherwise turn a normal attempt into an
    // unoptimized one.
    for (const char* name : kDropped) drop = drop || name_is(*e, name);
    if (!drop) env.emplace_back(*e);
  }
  env.push_back(std::string(kProbeVar) + "=" + preset_path);
  env.emplace_back("TRALVEN_NO_LAUNCHER=1");
  env.emplace_back("TRALVEN_HIDDEN_WINDOW=1");
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  if (unoptimized) env.push_back(std::string(kUnoptimizedVar) + "=1");
  return env;
}

bool shader_probe_spawn(const char* preset_path, bool unoptimized) {
  const std::string program = g_program_override.empty() ? exe_path() : g_program_override;
  // The program must be given by absolute path, so the working directory plays no part in what
  // gets started.
  if (program.empty() || program[0] != '/' || !preset_path) return false;
  std::vector<std::string> env = shader_probe_child_env(environ, preset_path, unoptimized);
  std::vector<char*> envp;
  // envp points into the strings of env, which must therefore stay alive and unchanged until
  // posix_spawn has returned. The list ends with a null pointer, as the call requires.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  // No descriptor of ours reaches the child but standard error (its log
  // lines land in ours); standard input and output go to /dev/null.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly. On failure the slot is left as it was, so
  // callers see no running child.
  if (rc != 0) return false;
  // The slot is overwritten without a look at its old content, so it must be empty by now:
  // shader_probe_start kills any earlier child, and shader_probe_poll clears the slot before a
  // retry.
  g_slot.pid = pid;
  g_slot.preset_path = preset_path;
  g_slot.attempt_start = SDL_GetPerformanceCounter();
  g_slot.unoptimized = unoptimized;
  return true;
}

ShaderProbeStatus shader_probe_start(const char* preset_path) {
  // A new test replaces a running one, even when the new path turns out to be null or empty.
  shader_probe_kill();
  if (!preset_path || !*preset_path) return probe_no_verdict;
  if (!shader_probe_spawn(preset_path, false)) return probe_no_verdict;
  g_slot.test_start = g_slot.attempt_start;
  return probe_running;
}

uint32_t shader_probe_exit_code(int status) {
  if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
  // Signals are placed above the base so that they cannot be confused with exit codes: signal 11
  // becomes the base plus 11, while exit code 4 stays 4.
  if (WIFSIGNALED(status)) return kProbeExitSignalBase + uint32_t(WTERMSIG(status));
  return kProbeExitSignalBase;
}

std::string shader_probe_crash_notice(const std::string& path, uint32_t code, const char* added) {
  char middle[160];
  // The code is padded to eight hexadecimal digits, so 11 reads 0x0000000B; added continues inside
  // the same brackets.
  std::snprintf(middle, sizeof middle, "0x%08" PRIX32 "%s", code, added ? added : "");
  return path + " crashed a test run (" + middle + "), so it was not loaded";
}

// Only maps a code to a decision: it starts nothing and sets no notice itself, both of which are
// left to shader_probe_poll. The codes with a wording of their own are compared before the general
// signal range, so they keep it even if they lie within that range.
ShaderProbeDecision shader_probe_decide(uint32_t code, bool unoptimized, bool compiler_caught,
                                        const std::string& path) {
  ShaderProbeDecision d;
  static const char* const kOverflow = ", a stack overflow in the shader compiler";
  static const char* const kOverflowOff = ", a stack overflow in the shader compiler even with its optimizer off";
  if (code == 0) {
    d.status = unoptimized ? probe_passed_unoptimized : probe_passed;
  } else if (code == 4) {
    d.status = probe_failed;
    d.notice = path +
               " cannot be drawn on this renderer (GL rejected one of its passes in a test run), so it was not loaded";
  } else if (code == kProbeExitKilled) {
    d.status = probe_failed;
    d.notice = path + " did not finish compiling within five minutes in a test run, so it was not loaded";
  } else if (code == kProbeExitStackOverflow) {
    d.status = probe_failed;
    // Only an optimized attempt can ask for a retry, so a preset is tried at most twice.
    if (!unoptimized && compiler_caught) {
      d.retry_unoptimized = true;
      d.notice = shader_probe_crash_notice(path, code, kOverflow);  // used when the retry cannot start
    } else {
      d.notice = shader_probe_crash_notice(path, code, unoptimized ? kOverflowOff : kOverflow);
    }
  } else if (code >= kProbeExitSignalBase) {
    d.status = probe_failed;
    d.notice = shader_probe_crash_notice(path, code, "");
  } else {
    // Any other code, such as 3 for a failed setup, leaves the preset unjudged and gives no
    // notice.
    d.status = probe_no_verdict;
  }
  return d;
}

ShaderProbeStatus shader_probe_poll() {
  if (g_slot.pid <= 0) return probe_no_verdict;
  int status = 0;
  uint32_t code = 0;
  const pid_t r = waitpid(g_slot.pid, &status, WNOHANG);
  if (r == 0) {
    // The limit applies to each attempt, so a retry gets the full time again.
    if (seconds_since(g_slot.attempt_start) < g_limit_seconds) return probe_running;
    kill(g_slot.pid, SIGKILL);
    // Collects the killed child so that it does not remain as a zombie. Its status is ignored: the
    // attempt counts as killed even if the child ended by itself just before the signal.
    wait_bounded(g_slot.pid, kKillWaitMs);
    code = kProbeExitKilled;
  } else if (r == g_slot.pid) {
    code = shader_probe_exit_code(status);
  } else {
    // The child cannot be waited for: it tells nothing about the preset.
    std::fprintf(stderr, "[SHADER] probe of %s: lost its child process\n", g_slot.preset_path.c_str());
    clear_slot();
    return probe_no_verdict;
  }
  // Both values are copied first, because clearing the slot empties them and the retry and the
  // messages still need them.
  const std::string path = g_slot.preset_path;
  const bool unoptimized = g_slot.unoptimized;
  clear_slot();
  std::fprintf(stderr, "[SHADER] probe of %s%s: exit 0x%08" PRIX32 "\n", path.c_str(),
               unoptimized ? " (HLSL optimizer off)" : "", code);
  ShaderProbeDecision d = shader_probe_decide(code, unoptimized, shader_d3d_compile_seen(), path);
  if (d.retry_unoptimized) {
    // shader_probe_spawn sets only attempt_start. Putting test_start back keeps
    // shader_probe_elapsed counting from the first attempt.
    const uint64_t test_start = g_slot.test_start;
    if (shader_probe_spawn(path.c_str(), true)) {
      g_slot.test_start = test_start;
      return probe_running;
    }
  }
  // Also reached when the retry could not be started; the stack overflow notice prepared for that
  // case is then shown. A pass has no notice and leaves the current one standing.
  if (!d.notice.empty()) shader_set_notice(d.notice.c_str());
  return d.status;
}

// Abandons the test without a verdict or a notice. Does nothing when no child is running, so it
// can be called at any time.
void shader_probe_kill() {
  if (g_slot.pid <= 0) return;
  kill(g_slot.pid, SIGKILL);
  wait_bounded(g_slot.pid, kKillWaitMs);
  clear_slot();
}

double shader_probe_elapsed() { return g_slot.pid > 0 ? seconds_since(g_slot.test_start) : 0.0; }
bool shader_probe_running() { return g_slot.pid > 0; }
pid_t shader_probe_pid() { return g_slot.pid; }

// ---- verdict file ----------------------------------------------------------------------------

std::map<std::string, ShaderProbeVerdict>& shader_verdicts() { return g_verdicts; }

// One line per verdict: kind, modification time, then the key, as in ok 42 /presets/my crt.slangp.
// The key stands last because it may contain spaces. Entries of unknown kind or with an unwritable
// key are left out.
std::string shader_probe_results_text(const std::map<std::string, ShaderProbeVerdict>& verdicts) {
  std::string text;
  for (const auto& [key, v] : verdicts) {
    if (!is_kind(v.kind) || !writable_key(key)) continue;
    text += kind_word(v.kind);
    text += ' ';
    text += std::to_string(v.mtime);
    text += ' ';
    text += key;
    text += '\n';
  }
  return text;
}

void shader_probe_results_parse(const std::string& text, std::map<std::string, ShaderProbeVerdict>* verdicts) {
  std::istringstream in(text);
  for (;;) {
    std::string word, key;
    int64_t mtime = 0;
    // A line without a readable number ends the parse; verdicts taken from the lines above it
    // stay.
    if (!(in >> word >> mtime)) break;
    in >> std::ws;
    if (!std::getline(in, key)) break;
    int32_t kind = 0;
    if (word == "ok") kind = probe_passed;
    else if (word == "ok-unoptimized") kind = probe_passed_unoptimized;
    else if (word == "failed") kind = probe_failed;
    // An unknown word leaves kind at 0 and the line is skipped, while reading goes on. When a key
    // occurs twice, the later line replaces the earlier one.
    if (kind) (*verdicts)[key] = ShaderProbeVerdict{mtime, kind};
  }
}

void shader_probe_results_load() {
  if (g_verdicts_loaded) return;
  // Set before the file is read, so a missing or unreadable file is tried once and then counts as
  // an empty list.
  g_verdicts_loaded = true;
  const std::string path = state_file_path_string(kVerdictFile);
  unsigned char* data = nullptr;
  size_t length = 0;
  if (!file_read_all(path.c_str(), &data, &length, kVerdictFileMax)) return;
  shader_probe_results_parse(std::string(reinterpret_cast<const char*>(data), length), &g_verdicts);
  std::free(data);
}

void shader_probe_results_save() {
  // Writes the map as it stands in memory and does not merge it with the file, so
  // shader_probe_results_load has to run first or the verdicts on disk are not carried over.
  const std::string text = shader_probe_results_text(g_verdicts);
  const std::string path = state_file_path_string(kVerdictFile);
  if (!file_write_atomic(path.c_str(), text.data(), text.size()) && !atomic_file_error_told(errno))
    std::fprintf(stderr, "[SHADER] could not write %s\n", atomic_file_failure());
}

void shader_probe_set_program_for_tests(const char* path) { g_program_override = path ? path : ""; }
// Zero or a negative number brings back the normal limit.
void shader_probe_set_limit_for_tests(double seconds) { g_limit_seconds = seconds > 0 ? seconds : kProbeLimitSeconds; }
// The program override and the time limit survive this reset; each has its own setter above. The
// verdict file is not touched, and the next load reads it again.
void shader_probe_reset_for_tests() {
  shader_probe_kill();
  g_verdicts.clear();
  g_verdicts_loaded = false;
}
