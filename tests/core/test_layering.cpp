// The layers build without the ones above them: the sources of the host and
// of every folder below it include nothing from the folders above them. Read from the source tree, so a new file is
// checked the moment it exists.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kRoot = std::string(TVX_TEST_SOURCE_DIR) + "/..";

std::vector<std::string> sources(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = opendir((kRoot + "/" + folder).c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    auto ends = [&n](const char* s) {
      std::string x = s;
      return n.size() > x.size() && n.compare(n.size() - x.size(), x.size(), x) == 0;
    };
    if (ends(".h") || ends(".cpp") || ends(".c") || ends(".S")) out.push_back(folder + "/" + n);
  }
  closedir(d);
  return out;
}

// "#include "<folder>/..." lines of a file naming one of the folders.
std::vector<std::string> includes_of(const std::string& file, const std::vector<std::string>& folders) {
  std::vector<std::string> hits;
  std::ifstream in(kRoot + "/" + file);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '#') continue;
    size_t q = line.find("include", p);
    if (q == std::string::npos) continue;
    size_t quote = line.find('"', q);
    if (quote == std::string::npos) continue;
    for (const std::string& f : folders) {
      if (line.compare(quote + 1, f.size() + 1, f + "/") == 0)
        hits.push_back(file + ":" + std::to_string(number) + ": " + line);
    }
  }
  return hits;
}

TEST(Layering, LowerFoldersIncludeNothingFromAbove) {
  struct Rule {
    const char* folder;
    std::vector<std::string> above;
  } rules[] = {
      {"host", {"frontend", "shaders", "launcher"}},
      {"core", {"game", "host", "frontend", "shaders", "launcher"}},
      {"chips", {"core", "game", "host", "frontend", "shaders", "launcher"}},
      {"platform", {"chips", "core", "game", "host", "frontend", "shaders", "launcher"}},
      {"common", {"platform", "chips", "core", "game", "host", "frontend", "shaders", "launcher"}},
  };
  for (const Rule& r : rules) {
    auto files = sources(r.folder);
    ASSERT_FALSE(files.empty()) << r.folder << " not found under " << kRoot;
    for (const std::string& f : files) {
      for (const std::string& hit : includes_of(f, r.above)) ADD_FAILURE() << hit;
    }
  }
}

// The scheduler sits below the accessors: the accessors yield into it, so it
// must not call back into them (or into the fiber's entry paths above both).
TEST(Layering, SchedulerCallsNoAccessorAndNoEntryPath) {
  const char* const kAbove[] = {"glue_read8(", "glue_read16(", "glue_read32(", "glue_write8(", "glue_write16(",
                                "glue_write32(", "glue_push32(", "glue_peek", "glue_poke", "glue_game_fiber_entry(",
                                "glue_create_game_fiber(", "glue_restart_game_fiber(", "glue_init("};
  std::ifstream in(kRoot + "/core/glue_sched.cpp");
  ASSERT_TRUE(in.good());
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    for (const char* name : kAbove)
      if (line.find(name) != std::string::npos) ADD_FAILURE() << "core/glue_sched.cpp:" << number << ": " << line;
  }
}

}  // namespace
