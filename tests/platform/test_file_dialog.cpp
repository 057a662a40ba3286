// The argument vectors of the dialog programs for each kind of request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace {

using Args = std::vector<std::string>;

// Compares the argument vectors built for zenity and kdialog with literal lists for open, save and
// folder requests, and expects an empty vector for a program that is neither. A second test
// removes both display variables and expects the run, availability and warning calls to report
// that no dialog can be shown.
TEST(FileDialog, ArgumentsPerProgramAndKind) {
  // The null and empty entries count towards pattern_count but must drop out, leaving "*.sav
  // *.srm".
  const char* patterns[] = {"*.sav", nullptr, "", "*.srm"};
  FileDialogRequest open;
  open.title = "Select \"save\" $(x)";
  open.patterns = patterns;
  open.pattern_count = 4;
  open.description = "Battery save (.sav)";
  FileDialogRequest save = open;
  save.kind = kFileDialogSave;
  // Without a description the joined patterns also serve as the label, hence "*.sav *.srm | *.sav
  // *.srm" for zenity.
  save.description = nullptr;
  FileDialogRequest folder;
  folder.kind = kFileDialogFolder;
  folder.title = "Select folder";
  folder.patterns = patterns;  // a folder request shows no filter
  folder.pattern_count = 4;
  struct Case {
    const char* program;
    const FileDialogRequest* r;
    Args want;
  } cases[] = {
      {"zenity", &open,
       {"--file-selection", "--title=Select \"save\" $(x)", "--file-filter=Battery save (.sav) | *.sav *.srm"}},
      {"zenity", &save,
       {"--file-selection", "--title=Select \"save\" $(x)", "--save", "--confirm-overwrite",
        "--file-filter=*.sav *.srm | *.sav *.srm"}},
      {"zenity", &folder, {"--file-selection", "--title=Select folder", "--directory"}},
      {"kdialog", &open,
       {"--title", "Select \"save\" $(x)", "--getopenfilename", ".", "*.sav *.srm|Battery save (.sav)"}},
      {"kdialog", &save, {"--title", "Select \"save\" $(x)", "--getsavefilename", ".", "*.sav *.srm|*.sav *.srm"}},
      {"kdialog", &folder, {"--title", "Select folder", "--getexistingdirectory", "."}},
      {"sh", &open, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(file_dialog_args(c.program, *c.r), c.want) << c.program;
}

TEST(FileDialog, NoDisplayMeansNoDialog) {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // Copied before unsetenv, which may invalidate the strings getenv returned; afterwards d and w
  // are only tested for null.
  const std::string saved_d = d ? d : "", saved_w = w ? w : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Starts non-empty so the check below proves that a failed run clears the buffer.
  char out[64] = "x";
  FileDialogRequest r;
  EXPECT_EQ(file_dialog_run(r, out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(file_dialog_available(), 0);
  EXPECT_EQ(file_dialog_warning("t", "x"), -1);
  if (d) setenv("DISPLAY", saved_d.c_str(), 1);
  if (w) setenv("WAYLAND_DISPLAY", saved_w.c_str(), 1);
}

}  // namespace
