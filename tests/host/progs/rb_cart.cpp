// Runs the test cartridge under forced interpretation and carries out a list
// of save-state commands, printing one line per result, for the rb_state and
// save-file tests (which need the environment switches read at start-up and
// a process of their own).
//
//   rb_cart <rom> <command>...
//
// Commands:
//   spec:idle       install a game spec whose idle loop is a resumable wait
//                   (portable saves become possible once the cartridge idles)
//   run:N           N ticks, with the probe's before/after calls when active
//   digest          "digest <combined> <part0> .. <part11>" (hex)
//   mdigest         "mdigest <combined>"
//   selftest        "selftest <failures>"
//   bsave / bload   full blob kept in memory: "bsave <len>", "bload <rc>"
//   psave:PATH      host_save_state_file: "psave <rc>"
//   hload:PATH      host_load_state_file: "hload <rc>"
//   osave:PATH      own-backend save through the gate: "osave <rc>"
//   oload:PATH      own-backend load through the gate: "oload <rc>"
//   poke8:ADDR:VAL  work RAM poke (hex)
//   peek16:ADDR     "peek16 <value>" (hex)
//   summary         the probe's summary lines
// The caller sets TRALVEN_FORCE_INTERP and TRALVEN_STATE_DIR. Exit code 0,
// or 10-12 for set-up faults and 20 for an unknown command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/audio_init.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/machine.h"
#include "host/host_core_hooks.h"
#include "host/host_tick.h"
#include "host/rb_selftest.h"
#include "host/rb_state.h"
#include "host/save_files.h"
#include "tests/support/cart_idle_spec.h"
#include "tests/support/read_file.h"

namespace {

std::vector<uint8_t> g_blob;

void print_digest() {
  RbDigest d;
  rb_state_digest(&d);
  std::printf("digest %016llx", (unsigned long long)d.combined);
  for (uint64_t p : d.part) std::printf(" %016llx", (unsigned long long)p);
  std::printf("\n");
}

void run_ticks(long n) {
  InputState input{};
  for (long i = 0; i < n; ++i) {
    const int probe = rb_probe_active();
    if (probe) rb_probe_before_tick();
    const int ok = run_one_tick(&input, nullptr, nullptr);
    if (ok && probe) rb_probe_after_tick();
  }
}

bool starts(const std::string& s, const char* prefix, std::string* rest) {
  const size_t n = std::strlen(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  *rest = s.substr(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rb_cart rom command...\n");
    return 10;
  }
  std::vector<uint8_t> rom = read_binary_file(argv[1]);
  if (rom.empty()) return 11;

  machine_init();
  host_core_hooks_install();
  audio_init();
  if (!glue_init(rom.data(), rom.size())) return 12;
  rb_probe_set_hooks(nullptr);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  for (int i = 2; i < argc; ++i) {
    const std::string c = argv[i];
    std::string rest;
    if (c == "spec:idle") {
      cart_idle::install(rom, "Test cartridge", "TVXTEST");
    } else if (starts(c, "run:", &rest)) {
      run_ticks(std::strtol(rest.c_str(), nullptr, 10));
    } else if (c == "digest") {
      print_digest();
    } else if (c == "mdigest") {
      std::printf("mdigest %016llx\n", (unsigned long long)machine_state_digest(nullptr));
    } else if (c == "selftest") {
      std::printf("selftest %d\n", rb_selftest());
    } else if (c == "bsave") {
      g_blob.resize(rb_state_size());
      const size_t n = rb_state_save(g_blob.data(), g_blob.size());
      g_blob.resize(n);
      std::printf("bsave %zu\n", n);
    } else if (c == "bload") {
      std::printf("bload %d\n", rb_state_load(g_blob.data(), g_blob.size()));
    } else if (starts(c, "psave:", &rest)) {
      std::printf("psave %d\n", host_save_state_file(rest.c_str()));
    } else if (starts(c, "hload:", &rest)) {
      std::printf("hload %d\n", host_load_state_file(rest.c_str()));
    } else if (starts(c, "osave:", &rest)) {
      std::printf("osave %d\n", state_save_file(rest.c_str()));
    } else if (starts(c, "oload:", &rest)) {
      std::printf("oload %d\n", state_load_file(rest.c_str()));
    } else if (starts(c, "poke8:", &rest)) {
      char* end = nullptr;
      const unsigned long a = std::strtoul(rest.c_str(), &end, 16);
      const unsigned long v = (end && *end == ':') ? std::strtoul(end + 1, nullptr, 16) : 0;
      glue_poke8(uint32_t(a), uint8_t(v));
    } else if (starts(c, "peek16:", &rest)) {
      std::printf("peek16 %04x\n", glue_peek16(uint32_t(std::strtoul(rest.c_str(), nullptr, 16))));
    } else if (c == "summary") {
      rb_probe_summary();
    } else {
      std::fprintf(stderr, "rb_cart: unknown command %s\n", c.c_str());
      return 20;
    }
  }
  std::fflush(stdout);
  return 0;
}
