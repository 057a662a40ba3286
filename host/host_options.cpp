/*
 * Turns argv into a HostOptions record in one left-to-right pass, then checks combinations and
 * derives the settings of measured and benchmark runs. The finished record decides where the ROM
 * comes from, whether the wrong-ROM box appears and what a relaunched copy receives. The parser
 * writes only the options it meets, so the record has to be initialised first. An error prints its
 * message and returns 0 at once, leaving the record partly filled. Texts stay pointers into argv,
 * which must outlive the record.
 */
#include "host/host_options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies of the script values for the getters below. Each parse clears them first and sets them
// only on success, so a failed parse leaves both at 0.
long g_script_start = 0;
long g_script_right = 0;

constexpr long kMeasureMax = 1000000;

// A whole decimal number (optional sign, nothing after it); false, with an
// option error on standard error, for anything else.
bool number_value(const char* option, const char* text, long* out) {
  // strtol reports overflow through errno but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The first test catches text without digits, the second a tail such as the x in 12x.
  if (end == text || *end != 0 || errno == ERANGE) {
    std::fprintf(stderr, "%s requires a number, got '%s'\n", option, text);
    return false;
  }
  *out = v;
  return true;
}

// Takes whatever strtod reads to the end, so 59.94 and 6e1 both pass. out is written only on
// success.
bool real_value(const char* option, const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != 0) {
    std::fprintf(stderr, "%s requires a number, got '%s'\n", option, text);
    return false;
  }
  *out = v;
  return true;
}

// A frame count: negative values as 0 (not given), large ones held at the
// top of the 32-bit range; false when the text is not a number.
bool count_value(const char* option, const char* text, uint32_t* out) {
  long v = 0;
  if (!number_value(option, text, &v)) return false;
  // -5 becomes 0. With a 64-bit long, 5000000000 is held at 4294967295; with a 32-bit long
  // number_value has already refused it.
  if (v <= 0) *out = 0;
  else if (static_cast<unsigned long>(v) > 0xFFFFFFFFul) *out = 0xFFFFFFFFu;
  else *out = uint32_t(v);
  return true;
}

// --measure-runtime's value: decimal, nothing after it, 1..1,000,000.
int measure_value(const char* text, uint32_t* out) {
  if (!*text || *text == '-') return 0;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != 0) return 0;
  // Nothing is clamped here, unlike in count_value: 0 and 1000001 are both refused and out keeps
  // its old value.
  if (v < 1 || v > kMeasureMax) return 0;
  *out = uint32_t(v);
  return 1;
}

int widescreen_error() {
  std::fprintf(stderr, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n");
  return 0;
}

}  // namespace

void host_options_init(HostOptions* o) {
  *o = HostOptions{};
  // The one default that is not zero; the parser clears it for --measure-runtime.
  o->fast_forward_allowed = 1;
}

long host_script_start() { return g_script_start; }
long host_script_right() { return g_script_right; }

int host_options_parse(int argc, char** argv, const HostViewMod* view_mod, HostOptions* o) {
  g_script_start = 0;
  g_script_right = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    // Null for the last argument. A missing value is an error for --measure-runtime, --benchmark
    // and --widescreen; the other options that take one are then ignored. A value is taken as it
    // stands, so --wav --turbo names a file --turbo and does not switch turbo on.
    const char* next = (i + 1 < argc) ? argv[i + 1] : nullptr;
    auto is = [a](const char* name) { return std::strcmp(a, name) == 0; };
    // Values are consumed by ++i in their option's branch, so this sees free-standing words,
    // including one that follows an unknown option. A later word replaces an earlier one.
    if (a[0] != '-') {
      o->rom_path = a;
    } else if (is("--max-frames")) {
      if (next && !count_value(a, argv[++i], &o->max_frames)) return 0;
    } else if (is("--runtime-uncapped")) {
      o->runtime_uncapped = 1;
    } else if (is("--measure-runtime")) {
      if (!next) {
        std::fprintf(stderr, "--measure-runtime requires a positive frame count\n");
        return 0;
      }
      if (!measure_value(argv[++i], &o->measure_frames)) {
        std::fprintf(stderr, "--measure-runtime requires 1..1000000 frames\n");
        return 0;
      }
    } else if (is("--benchmark")) {
      uint32_t n = 0;
      if (next && !count_value(a, argv[++i], &n)) return 0;
      // Reached for a missing value, for 0 and for a negative count, which count_value turns into
      // 0 without an error.
      if (n == 0) {
        std::fprintf(stderr, "--benchmark requires a positive frame count\n");
        return 0;
      }
      o->benchmark_frames = n;
    } else if (is("--framelog")) {
      if (next) o->framelog = argv[++i];
    } else if (is("--turbo")) {
      o->turbo = 1;
    } else if (is("--launcher")) {
      o->launcher = 1;
    } else if (is("--no-launcher")) {
      o->no_launcher = 1;
    } else if (is("--port")) {
      long port = 0;
      if (next && !number_value(a, argv[++i], &port)) return 0;
      if (next) o->port = uint32_t(port);
    } else if (is("--target-fps")) {
      if (next) {
        double f = 0;
        if (!real_value(a, argv[++i], &f)) return 0;
        if (f > 0) o->target_fps = f;
      }
    } else if (is("--snd-dump-frame")) {
      if (next && !count_value(a, argv[++i], &o->snd_dump_frame)) return 0;
    } else if (is("--snd-dump-vint")) {
      if (next && !count_value(a, argv[++i], &o->snd_dump_vint)) return 0;
    } else if (is("--psg-vol-div")) {
      if (next) {
        long div = 0;
        if (!number_value(a, argv[++i], &div)) return 0;
        o->psg_vol_div = int(div);
        // Kept apart from the divisor because 0 is also a number the user can give.
        o->psg_vol_div_given = 1;
        std::fprintf(stderr, "[audio] PSG vol div = %d\n", o->psg_vol_div);
      }
    } else if (is("--script-start")) {
      if (next && !number_value(a, argv[++i], &o->script_start)) return 0;
    } else if (is("--script-right")) {
      if (next && !number_value(a, argv[++i], &o->script_right)) return 0;
    } else if (is("--mem-write-log")) {
      if (next) o->mem_write_log = argv[++i];
    } else if (is("--wav")) {
      if (next) o->wav = argv[++i];
    } else if (is("--pacing")) {
      if (next) o->pacing = argv[++i];
    } else if (std::strncmp(a, "--pacing=", 9) == 0) {
      o->pacing = a + 9;
    } else if (is("--interlace-display")) {
      if (next) o->interlace_display = argv[++i];
    } else if (std::strncmp(a, "--interlace-display=", 20) == 0) {
      o->interlace_display = a + 20;
    } else if (is("--hash-frames")) {
      if (next && !count_value(a, argv[++i], &o->hash_frames)) return 0;
    } else if (is("--hash-on-mode")) {
      o->hash_on_mode = 1;
    } else if (is("--input-script")) {
      if (next) o->input_script = argv[++i];
    } else if (is("--exec-coverage-out")) {
      if (next) o->exec_coverage_out = argv[++i];
    } else if (is("--yield-log")) {
      o->yield_log = 1;
    } else if (is("--fresh-evidence")) {
      o->fresh_evidence = 1;
    } else if (std::strncmp(a, "--audio-backend=", 16) == 0) {
      std::fprintf(stderr, "[audio] --audio-backend is obsolete (one backend)\n");
    } else if (is("--widescreen")) {
      if (!next) return widescreen_error();
      const char* mode = argv[++i];
      if (!view_mod || !view_mod->set_mode || !view_mod->set_mode(mode)) return widescreen_error();
      o->widescreen = mode;
    }
    // Anything else beginning with '-' is ignored.
  }

  // The combinations are checked after the whole line is read, so the order of the options does
  // not matter.
  if (o->runtime_uncapped && !o->measure_frames) {
    std::fprintf(stderr, "--runtime-uncapped requires --measure-runtime\n");
    return 0;
  }
  if (o->measure_frames) {
    // Has to come before max_frames is filled in below, or a plain --measure-runtime would
    // conflict with itself.
    if (o->turbo || o->benchmark_frames || o->max_frames) {
      std::fprintf(stderr, "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n");
      return 0;
    }
    o->max_frames = o->measure_frames;
    o->no_launcher = 1;
    o->turbo = 0;
    o->fast_forward_allowed = 0;
  } else if (o->benchmark_frames) {
    // A benchmark replaces an explicit limit: --max-frames 100 --benchmark 600 runs 600 frames.
    o->max_frames = o->benchmark_frames;
    o->no_launcher = 1;
    o->turbo = 1;
  }
  g_script_start = o->script_start;
  g_script_right = o->script_right;
  return 1;
}

// The order of the tests is the rule: timed runs first, then whatever rules the launcher out, then
// the remembered file. A path alone gives kRomFromPath, but with env_launcher set it no longer
// rules the launcher out.
HostRomSource host_choose_rom_source(const HostOptions* o, int env_launcher, int env_no_launcher,
                                     int skip_launcher) {
  bool path = o->rom_path != nullptr;
  bool timed = o->max_frames || o->hash_frames || o->hash_on_mode;
  if (timed) return path ? kRomFromPath : kRomFromDialog;
  bool ruled_out = (path && !env_launcher) || o->input_script || o->wav || o->mem_write_log ||
                   o->target_fps != 0 || o->script_start || o->script_right || o->snd_dump_frame ||
                   o->snd_dump_vint || o->no_launcher || o->turbo || o->port || env_no_launcher;
  if (ruled_out) return path ? kRomFromPath : kRomFromDialog;
  // --launcher outweighs the saved skip flag only; a path without env_launcher has already been
  // chosen above.
  if (skip_launcher && !env_launcher && !o->launcher) return kRomFromMemory;
  return kRomFromLauncher;
}

int host_wrong_rom_box_wanted(const HostOptions* o, int env_no_launcher, int env_hidden_window) {
  if (o->max_frames || o->measure_frames || o->benchmark_frames || o->hash_frames || o->input_script) return 0;
  return !env_no_launcher && !env_hidden_window;
}

std::vector<std::string> host_relaunch_arguments(const HostOptions* o, const char* argv0, const char* rom_path) {
  std::vector<std::string> args;
  args.push_back(argv0 && *argv0 ? argv0 : "tralvenox");
  // Copies both texts, so the temporary string of the PSG divisor need only last for the call. A
  // null value drops the option name too.
  auto pair = [&](const char* name, const char* value) {
    if (!value) return;
    args.push_back(name);
    args.push_back(value);
  };
  pair("--widescreen", o->widescreen);
  pair("--pacing", o->pacing);
  pair("--interlace-display", o->interlace_display);
  if (o->psg_vol_div_given) pair("--psg-vol-div", std::to_string(o->psg_vol_div).c_str());
  if (o->yield_log) args.push_back("--yield-log");
  // The copy's parser would read -game.bin as an option; ./-game.bin names the same file and
  // passes as a path.
  if (rom_path && *rom_path) args.push_back(rom_path[0] == '-' ? std::string("./") + rom_path : rom_path);
  return args;
}

int host_relaunch_shows_launcher(const HostOptions* o) {
  // The copy runs with env_launcher set, which also makes the skip flag irrelevant, so 0 serves
  // for it.
  return host_choose_rom_source(o, 1, 0, 0) == kRomFromLauncher;
}
