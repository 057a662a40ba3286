/*
 * Prints the time between labelled start-up points, measured with SDL's performance counter. The
 * first mark settles whether tracing is on and takes the time base, so later marks only compute
 * differences.
 */
#include "launcher/launcher_boot_timing.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

enum class State { Undecided, Off, On };
State g_state = State::Undecided;
double g_freq = 0.0;
uint64_t g_first = 0;
uint64_t g_prev = 0;

void decide() {
  const char* v = std::getenv("QEL_BOOT_TIMING");
  const uint64_t freq = SDL_GetPerformanceFrequency();
  // A zero frequency also means off, because each mark divides by it.
  if (!v || !*v || v[0] == '0' || freq == 0) {
    g_state = State::Off;
    return;
  }
  g_state = State::On;
  g_freq = double(freq);
  g_first = g_prev = SDL_GetPerformanceCounter();
}

}  // namespace

void boot_timing_mark(const char* label) {
  if (g_state == State::Undecided) decide();
  if (g_state != State::On) return;
  const uint64_t now = SDL_GetPerformanceCounter();
  const double delta = double(now - g_prev) * 1000.0 / g_freq;
  const double total = double(now - g_first) * 1000.0 / g_freq;
  std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", delta, total,
               (label && *label) ? label : "?");
  std::fflush(stderr);
  // Taken before printing, so the write's own cost lands in the next delta.
  g_prev = now;
}

bool boot_timing_enabled() { return g_state == State::On; }
