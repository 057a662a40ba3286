#include "host/host_run_config.h"
#include "platform/file_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool line_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void copy_cut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

bool non_empty(const char* s) { return s && s[0]; }

}  // namespace

int debug_ini_read(const char* path, DebugIni* out) {
  *out = DebugIni{};
  FILE* fp = path && path[0] ? file_open_read(path, 1u << 20, "debug file", kFileReadQuietMissing) : nullptr;
  if (!fp) return 0;
  out->present = 1;
  char line[256];
  while (std::fgets(line, sizeof line, fp)) {
    const size_t len = std::strlen(line);
    // The rest of an over-long line is not a line of its own.
    if (len == sizeof line - 1 && line[len - 1] != '\n') {
      int c;
      while ((c = std::fgetc(fp)) != EOF && c != '\n') {
      }
    }
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    char* key = line;
    while (blank(*key)) ++key;
    char* key_end = key + std::strlen(key);
    while (key_end > key && blank(key_end[-1])) --key_end;
    *key_end = 0;
    char* value = eq + 1;
    while (blank(*value)) ++value;
    char* value_end = value + std::strlen(value);
    while (value_end > value && line_end(value_end[-1])) --value_end;
    *value_end = 0;
    if (std::strcmp(key, "port") == 0) {
      out->port = std::atoi(value);
    } else if (std::strcmp(key, "target_fps") == 0) {
      out->target_fps = std::atof(value);
    } else if (std::strcmp(key, "pacing") == 0) {
      copy_cut(out->pacing, sizeof out->pacing, value);
    } else if (std::strcmp(key, "interlace_display") == 0) {
      copy_cut(out->interlace_display, sizeof out->interlace_display, value);
    }
  }
  std::fclose(fp);
  return 1;
}

int host_interlace_select(const char* option, const char* ini) {
  const char* text = non_empty(option) ? option : (non_empty(ini) ? ini : nullptr);
  int raw = 0;
  if (text) {
    if (!std::strcmp(text, "tv") || !std::strcmp(text, "original") || !std::strcmp(text, "squash")) {
      raw = 0;
    } else if (!std::strcmp(text, "raw") || !std::strcmp(text, "full") || !std::strcmp(text, "expanded")) {
      raw = 1;
    } else {
      std::fprintf(stderr, "[display] unknown interlace_display=%s (use tv|raw); using tv\n", text);
    }
  }
  std::fprintf(stderr, "[display] interlace_display=%s\n", raw ? "raw" : "tv");
  return raw;
}

double host_target_rate(double option, double ini) {
  if (option > 0) return option;
  if (ini > 0) return ini;
  return kHostDefaultFps;
}

uint32_t host_debug_port(uint32_t option, int32_t ini) {
  if (option) return option;
  if (ini) return uint32_t(ini);
  return kHostDefaultDebugPort;
}

uint32_t host_pacing_select(const char* option, const char* ini, uint32_t current) {
  const char* text = option ? option : (non_empty(ini) ? ini : nullptr);
  if (text) {
    if (!std::strcmp(text, "accurate")) {
      current = 1;
    } else if (!std::strcmp(text, "fiber")) {
      current = 0;
    } else {
      std::fprintf(stderr, "[pacing] unknown mode '%s' \xE2\x80\x94 using compiled default\n", text);
    }
  }
  std::fprintf(stderr, "[pacing] mode=%s\n", current == 1 ? "accurate" : "fiber");
  return current;
}

HostWindowSize host_window_size(int scale, int view_mod, int view_mod_enabled, int column_widescreen, int cells,
                                int game_height) {
  const int s = scale < 1 ? 1 : (scale > 8 ? 8 : scale);
  HostWindowSize w{320 * s, 224 * s, "4:3"};
  if (view_mod && view_mod_enabled) {
    w.width = (3584 * s + 4) / 9;  // 16:9 of 224 s lines, rounded
  } else if (column_widescreen) {
    w.width = 16 * (cells + 20) * s;
    w.height = 9 * (cells + 20) * s;
  }
  if (game_height != 224) {
    w.width = 320 * s;
    w.height = game_height * s;
    w.label = "tall custom view";
  } else if ((view_mod && view_mod_enabled) || column_widescreen) {
    w.label = "16:9 widescreen";
  }
  return w;
}
