// Test runs of presets in a child process, and the remembered verdicts.
//
// Some presets crash the driver's compiler, keep it busy for minutes or give
// programs the driver rejects. Before the game process loads one, the
// program starts its own executable again with TRALVEN_SHADER_PROBE naming
// the preset: the child opens a hidden window, builds the chain, draws three
// frames and answers with its exit code. The game process polls it once per
// drawn frame (never waiting), turns the code into a verdict, sets a notice
// for a bad one, and keeps the verdicts with the preset file's write time in
// librashader_probe.txt in the state folder.
//
// At most one child at a time. Main thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum ShaderProbeStatus : int32_t {
  probe_running = 0,
  probe_passed = 1,
  probe_passed_unoptimized = 2,  // passed with the driver's optimizer off
  probe_failed = 3,              // crashed, hung or drew nothing; a notice says which
  probe_no_verdict = 4,          // no child, or a code that tells nothing: load untested
};

struct ShaderProbeVerdict {
  int64_t mtime = 0;  // file_mtime of the preset when the result came in
  int32_t kind = 0;   // probe_passed, probe_passed_unoptimized or probe_failed
};

// Exit codes of a child beyond its own 0, 3 and 4.
constexpr uint32_t kProbeExitKilled = 0xDEAD;          // the game process killed a hung child
constexpr uint32_t kProbeExitStackOverflow = 0xC00000FD;
// A child ended by signal N counts as kProbeExitSignalBase + N: crashes and
// compiler stack overflows live in the same range as on other desktops.
constexpr uint32_t kProbeExitSignalBase = 0xC0000000;
constexpr double kProbeLimitSeconds = 300.0;

// ---- child side ------------------------------------------------------------------------------

// First thing main does: returns when TRALVEN_SHADER_PROBE is unset or
// empty; otherwise judges that preset and ends the process with its code.
void shader_probe_child_main();
// 0 drawn (or the preset did not load: the game process then reports the
// load error itself), 4 drew nothing, 3 no runtime.
int shader_probe_child_run(const char* preset_path);

// ---- game-process side -----------------------------------------------------------------------

// Kills any child, then starts one: probe_running, else probe_no_verdict.
ShaderProbeStatus shader_probe_start(const char* preset_path);
ShaderProbeStatus shader_probe_poll();
bool shader_probe_spawn(const char* preset_path, bool unoptimized);
// Stops and forgets a running child; nothing is recorded.
void shader_probe_kill();
double shader_probe_elapsed();
bool shader_probe_running();

// The verdicts by key (see shader_preset_ref_from_path), byte order.
std::map<std::string, ShaderProbeVerdict>& shader_verdicts();
// Reads librashader_probe.txt once per process.
void shader_probe_results_load();
// Rewrites it whole, through a temporary file and a rename.
void shader_probe_results_save();

// ---- the pieces, for tests -------------------------------------------------------------------

struct ShaderProbeDecision {
  ShaderProbeStatus status = probe_no_verdict;
  bool retry_unoptimized = false;  // start again with the optimizer off
  std::string notice;              // replaces the shader notice when not empty
};
// What an exit code means for a run of path; compiler_caught: the driver's
// compiler has been hooked (a stack overflow can be retried without its
// optimizer).
ShaderProbeDecision shader_probe_decide(uint32_t code, bool unoptimized, bool compiler_caught,
                                        const std::string& path);
// The crash notice of a code, with what was added after it.
std::string shader_probe_crash_notice(const std::string& path, uint32_t code, const char* added);
// A waitpid status as the decision table counts it.
uint32_t shader_probe_exit_code(int wait_status);
// The child's environment from the parent's (null-terminated "NAME=VALUE").
std::vector<std::string> shader_probe_child_env(const char* const* parent, const std::string& preset_path,
                                                bool unoptimized);
std::string shader_probe_results_text(const std::map<std::string, ShaderProbeVerdict>& verdicts);
void shader_probe_results_parse(const std::string& text, std::map<std::string, ShaderProbeVerdict>* verdicts);

// Seams: the program started as the child (null: this executable), the
// hang limit, and forgetting the verdicts so the file is read again.
void shader_probe_set_program_for_tests(const char* path);
void shader_probe_set_limit_for_tests(double seconds);
void shader_probe_reset_for_tests();
pid_t shader_probe_pid();
