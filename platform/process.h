// Starting programs and measuring this one, without a shell in between.
#pragma once
#include <sys/types.h>

#include <cstdint>

// Starts exe with the argument vector argv (argv[0] included, null
// terminated) and this process's environment; each "NAME=VALUE" of env_set
// is set and each NAME of env_unset removed in the child only (either list
// may be null). The arguments reach the child byte for byte. Returns the
// child's pid, or -1 when it cannot be started.
pid_t process_spawn(const char* exe, const char* const* argv, const char* const* env_set,
                    const char* const* env_unset);

// Waits for a child; returns its exit code, 128 + signal when it was killed,
// or -1 on error. timeout_ms < 0 waits for ever; on timeout the child is
// killed and -1 returned.
int process_wait(pid_t pid, int timeout_ms);

// 1: this platform can start the program again.
int process_can_relaunch();

// Removes unset_name from this process's environment (when given), sets
// set_name=set_value (when both given) and starts the executable again with
// the same command line (or the arguments set below) and the changed
// environment. Does not wait and does not end this process. 1 when the new
// process started.
int process_relaunch_self(const char* set_name, const char* set_value, const char* unset_name);
// The argument vector (argv[0] included, null terminated; copied) later
// relaunches start the executable with in place of this process's own
// command line; null or an empty vector goes back to the command line.
void process_set_relaunch_arguments(const char* const* argv);

// CPU time (user + system) of the whole process in seconds; 0 when
// unavailable.
double process_cpu_seconds();
// CPU cycles the calling thread has run since the first call, when the
// kernel lets us count them; 0 when unavailable. Callers take differences.
uint64_t process_cpu_cycles();

// Sanitizer builds: every shared library loaded now stays loaded until the
// process ends, so the leak checker can name the leftovers of drivers that
// would otherwise be unloaded before it runs (and the suppressions for
// system libraries match them). Called once the GL driver is in. Does
// nothing in other builds.
void process_keep_libraries_loaded();
