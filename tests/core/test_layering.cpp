// The layers build and link without the ones above them:
//   common < platform < chips < core < game < host < shaders < frontend,
//   host < launcher (with launcher/bindings and launcher/netplay), beside
//   shaders and frontend, and app/ (the program's entry) above them all.
// Includes are read from the source tree, so a new file is checked the moment
// it exists; calls are read from the built libraries with nm, since a call
// through a declaration of one's own names no header.
#include <cxxabi.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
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
      {"launcher", {"chips", "core", "game", "shaders", "frontend", "app"}},
      {"launcher/bindings", {"chips", "core", "game", "shaders", "frontend", "app"}},
      {"launcher/netplay", {"chips", "core", "game", "shaders", "frontend", "app"}},
      {"frontend", {"launcher", "app"}},
      {"shaders", {"frontend", "launcher", "app"}},
      {"host", {"frontend", "shaders", "launcher", "app"}},
      {"game", {"host", "frontend", "shaders", "launcher", "app"}},
      {"core", {"game", "host", "frontend", "shaders", "launcher", "app"}},
      {"chips", {"core", "game", "host", "frontend", "shaders", "launcher", "app"}},
      {"platform", {"chips", "core", "game", "host", "frontend", "shaders", "launcher", "app"}},
      {"common", {"platform", "chips", "core", "game", "host", "frontend", "shaders", "launcher", "app"}},
  };
  for (const Rule& r : rules) {
    auto files = sources(r.folder);
    ASSERT_FALSE(files.empty()) << r.folder << " not found under " << kRoot;
    for (const std::string& f : files) {
      for (const std::string& hit : includes_of(f, r.above)) ADD_FAILURE() << hit;
    }
  }
}

// ---- link time -------------------------------------------------------------------------------

// Each library of the build (libtvx_<name>.a) and the libraries it may call.
// Symbols defined in none of them (the C++ runtime, SDL, the sanitizers, ...)
// are the system's and always allowed.
struct LinkRule {
  const char* library;
  std::vector<std::string> may_call;
};

const std::vector<LinkRule>& link_rules() {
  static const std::vector<std::string> kHost = {"host", "game", "core", "chips", "platform", "common"};
  static const std::vector<std::string> kLauncher = {"launcher", "launcher_bindings", "launcher_netplay", "host",
                                                     "platform", "common", "imgui"};
  auto plus = [](std::vector<std::string> v, std::initializer_list<const char*> more) {
    for (const char* m : more) v.push_back(m);
    return v;
  };
  static const std::vector<LinkRule> rules = {
      {"common", {}},
      {"platform", {"common"}},
      {"chips", {"platform", "common"}},
      {"core", {"chips", "platform", "common"}},
      {"game", {"core", "chips", "platform", "common"}},
      {"host", {"game", "core", "chips", "platform", "common"}},
      {"shaders", kHost},
      {"frontend", plus(kHost, {"shaders", "imgui"})},
      // The launcher's own folders call one another.
      {"launcher", kLauncher},
      {"launcher_bindings", kLauncher},
      {"launcher_netplay", kLauncher},
      // The ImGui layer the frontend and the launcher draw with: SDL and GL only.
      {"imgui", {}},
      {"app", plus(kHost, {"shaders", "frontend", "launcher", "launcher_bindings", "launcher_netplay", "imgui"})},
  };
  return rules;
}

struct ArchiveSymbols {
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

// The external symbols of a static library as nm lists them (POSIX format:
// "name type value size", one per line; U, w and v are the undefined ones).
bool read_archive(const std::string& path, ArchiveSymbols* out) {
  const std::string command = "nm -P -g '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    // Member headers ("lib.a[file.o]:") have no second field.
    char name[2048], type[8];
    if (std::sscanf(line, "%2047s %7s", name, type) != 2 || type[1] != '\0') continue;
    if (type[0] == 'U' || type[0] == 'w' || type[0] == 'v') out->undefined.insert(name);
    else out->defined.insert(name);
  }
  return pclose(pipe) == 0;
}

std::string demangled(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && text ? text : name;
  std::free(text);
  return out;
}

// Every library's undefined symbols that one of ours defines are defined in
// a library it may call (or in itself). Also: every library the build makes
// has a rule, so a new folder cannot slip past.
TEST(Layering, LibrariesCallOnlyTheLayersBelowThem) {
  const std::string dir = TVX_LIBRARY_DIR;
  std::map<std::string, ArchiveSymbols> libs;
  for (const LinkRule& r : link_rules()) {
    const std::string path = dir + "/libtvx_" + r.library + ".a";
    ASSERT_TRUE(read_archive(path, &libs[r.library])) << "nm could not read " << path;
  }
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.rfind("libtvx_", 0) != 0 || n.size() < 10 || n.compare(n.size() - 2, 2, ".a") != 0) continue;
    const std::string name = n.substr(7, n.size() - 9);
    if (!libs.count(name)) ADD_FAILURE() << n << " has no layering rule here";
  }
  closedir(d);

  std::map<std::string, std::vector<std::string>> definers;
  for (const auto& [name, syms] : libs)
    for (const std::string& s : syms.defined) definers[s].push_back(name);

  for (const LinkRule& r : link_rules()) {
    const ArchiveSymbols& own = libs[r.library];
    for (const std::string& s : own.undefined) {
      if (own.defined.count(s)) continue;
      auto found = definers.find(s);
      if (found == definers.end()) continue;  // the system's
      bool allowed = false;
      for (const std::string& lib : found->second)
        for (const std::string& lower : r.may_call) allowed = allowed || lib == lower;
      if (allowed) continue;
      std::string where;
      for (const std::string& lib : found->second) where += (where.empty() ? "" : ", ") + lib;
      ADD_FAILURE() << r.library << " calls " << demangled(s) << ", defined in " << where
                    << ", which it may not call";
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
