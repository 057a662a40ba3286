/*
 * Shows file choosers and warnings by running an external dialog program and reading its standard
 * output. A request passes from the argument builder to a spawn-and-capture helper, whose exit
 * code decides whether the answer is used, taken as a cancel, or dropped in favour of the next
 * program. Each call blocks until the child ends, unless a quit check has been installed
 * beforehand. That check is shared state for the whole process, polled while a dialog is open.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

extern char** environ;

namespace {

// While null, run_capture skips the poll and simply blocks in read until the child writes or
// closes its output.
bool (*g_quit_requested)() = nullptr;

// The program's full path on PATH; empty when not found.
std::string find_on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path || !*path) return {};
  const char* p = path;
  while (*p) {
    const char* colon = std::strchr(p, ':');
    const size_t len = colon ? size_t(colon - p) : std::strlen(p);
    // Empty entries are skipped, so with "/usr/bin::/bin" the middle one does not stand for the
    // current folder.
    if (len > 0) {
      std::string exe = std::string(p, len) + "/" + program;
      if (access(exe.c_str(), X_OK) == 0) return exe;
    }
    if (!colon) break;
    p = colon + 1;
  }
  return {};
}

bool have_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Tried in this order, so zenity wins when both are installed.
constexpr const char* kPrograms[] = {"zenity", "kdialog"};

// Runs exe with args (argv[0] is the program's name), its standard output
// into answer; the exit code, or -1 when it could not run.
int run_capture(const std::string& exe, const char* name, const std::vector<std::string>& args,
                std::string* answer) {
  answer->clear();
  std::vector<const char*> argv;
  argv.push_back(name);
  // These pointers borrow from args, which must stay unchanged until the spawn returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on descriptor 1 lacks the
  // flag and survives the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never report end of file after the child
  // exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char chunk[512];
  bool quit = false;
  for (;;) {
    if (g_quit_requested) {
      pollfd pfd{fds[0], POLLIN, 0};
      const int ready = poll(&pfd, 1, kFileDialogQuitCheckMs);
      // A timeout or an interrupted poll is the moment to ask about quitting; when output or a
      // hang-up is ready, control falls through to read.
      if (ready == 0 || (ready < 0 && errno == EINTR)) {
        quit = g_quit_requested();
        if (quit) break;
        continue;
      }
    }
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Far more than any path; the rest is drained so the child never blocks.
    if (answer->size() < 65536) answer->append(chunk, size_t(got));
  }
  close(fds[0]);
  if (quit) {
    // Closed as its Cancel would close it; no other program is tried.
    kill(pid, SIGTERM);
    process_wait(pid, -1);
    answer->clear();
    // The same code as a cancelled dialog, so file_dialog_run returns 0 instead of opening the
    // next program.
    return 1;
  }
  return process_wait(pid, -1);
}

std::string pattern_list(const FileDialogRequest& r) {
  std::string list;
  for (int i = 0; r.patterns && i < r.pattern_count; ++i) {
    const char* p = r.patterns[i];
    if (!p || !*p) continue;
    if (!list.empty()) list += ' ';
    list += p;
  }
  return list;
}

}  // namespace

void file_dialog_set_quit_check(bool (*quit_requested)()) { g_quit_requested = quit_requested; }

int file_dialog_available() {
  if (!have_display()) return 0;
  for (const char* program : kPrograms)
    if (!find_on_path(program).empty()) return 1;
  return 0;
}

std::vector<std::string> file_dialog_args(const char* program, const FileDialogRequest& r) {
  std::vector<std::string> args;
  if (!program) return args;
  const std::string title = r.title ? r.title : "";
  // A folder chooser gets no filter, whatever patterns the request carries.
  const std::string patterns = r.kind == kFileDialogFolder ? std::string() : pattern_list(r);
  const std::string name = (r.description && *r.description) ? r.description : patterns;
  if (std::strcmp(program, "zenity") == 0) {
    args.push_back("--file-selection");
    args.push_back("--title=" + title);
    if (r.kind == kFileDialogSave) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    } else if (r.kind == kFileDialogFolder) {
      args.push_back("--directory");
    }
    // With description "Images" and patterns "*.png" and "*.jpg" this gives "--file-filter=Images
    // | *.png *.jpg"; kdialog below wants the reverse order, "*.png *.jpg|Images". Without a
    // description the patterns serve as the name.
    if (!patterns.empty()) args.push_back("--file-filter=" + name + " | " + patterns);
    if (!patterns.empty() && r.all_files) args.push_back("--file-filter=All Files | *");
    return args;
  }
  if (std::strcmp(program, "kdialog") == 0) {
    args.push_back("--title");
    args.push_back(title);
    args.push_back(r.kind == kFileDialogSave     ? "--getsavefilename"
                   : r.kind == kFileDialogFolder ? "--getexistingdirectory"
                                                 : "--getopenfilename");
    args.push_back(".");
    if (!patterns.empty()) args.push_back(patterns + "|" + name + (r.all_files ? "\n*|All Files" : ""));
    return args;
  }
  return args;
}

// Returns 1 with the path in out, 0 when nothing was chosen, and -1 when no dialog could be run.
int file_dialog_run(const FileDialogRequest& r, char* out, size_t size) {
  if (!out || size == 0) return -1;
  out[0] = '\0';
  if (!have_display()) return -1;
  for (const char* program : kPrograms) {
    const std::string exe = find_on_path(program);
    if (exe.empty()) continue;
    std::string answer;
    const int code = run_capture(exe, program, file_dialog_args(program, r), &answer);
    if (code == 1) return 0;   // cancelled
    if (code != 0) continue;   // could not start or failed: the next program
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (answer.empty()) return 0;
    // The terminating null needs a byte too: a size of 256 takes at most 255 characters. A longer
    // path is refused whole, since a cut one would name another file.
    if (answer.size() >= size) {
      std::fprintf(stderr, "[dialog] chosen path is too long (%zu characters); nothing chosen\n", answer.size());
      return 0;
    }
    std::memcpy(out, answer.c_str(), answer.size() + 1);
    return 1;
  }
  return -1;
}

int file_dialog_warning(const char* title, const char* text) {
  if (!have_display()) return -1;
  const std::string t = title ? title : "";
  const std::string body = text ? text : "";
  for (const char* program : kPrograms) {
    const std::string exe = find_on_path(program);
    if (exe.empty()) continue;
    std::vector<std::string> args;
    if (std::strcmp(program, "zenity") == 0) args = {"--warning", "--title=" + t, "--no-markup", "--text=" + body};
    else args = {"--title", t, "--sorry", body};
    std::string answer;
    // Any exit code counts as shown, because a warning has no answer to read; only a negative
    // result moves on to the next program.
    if (run_capture(exe, program, args, &answer) >= 0) return 1;
  }
  return -1;
}
