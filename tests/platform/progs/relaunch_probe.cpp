// First run: relaunches itself with TVX_PROBE_VAR=child and TVX_GONE removed;
// with "--set-args" as argv[2] it first sets the relaunch's arguments to its
// own without that word.
// Relaunched run (TVX_PROBE_VAR=child): writes its arguments and variables to
// argv[1] like argv_dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* v = std::getenv("TVX_PROBE_VAR");
  if (!v || std::strcmp(v, "child") != 0) {
    if (argc > 2 && std::strcmp(argv[2], "--set-args") == 0) {
      std::vector<const char*> again = {argv[0], argv[1]};
      for (int i = 3; i < argc; ++i) again.push_back(argv[i]);
      again.push_back(nullptr);
      process_set_relaunch_arguments(again.data());
    }
    return process_relaunch_self("TVX_PROBE_VAR", "child", "TVX_GONE") ? 0 : 1;
  }
  FILE* fp = std::fopen(argv[1], "wb");
  if (!fp) return 3;
  for (int i = 2; i < argc; ++i) std::fprintf(fp, "%zu:%s\n", std::strlen(argv[i]), argv[i]);
  const char* g = std::getenv("TVX_GONE");
  std::fprintf(fp, "VAR=%s\nGONE=%s\n", v, g ? g : "(unset)");
  std::fclose(fp);
  return 0;
}
