/*
 * Turns a chosen file path into the launcher model's media state, and writes that choice to the
 * cfg files and the product's hooks. launcher_select_media is the centre: it stores the path,
 * clears what belonged to the previous game, checks the file, brings the disc slot in line and,
 * for media kind 1, probes the disc. The disc functions share disc_index and disc_paths with it,
 * and a new path for the current slot goes back through it so that the verdicts follow.
 * launcher_save_media_cfg is a separate step which the selection functions do not call. Hooks are
 * cast from the descriptor or profile, so their real signatures must match the aliases below.
 */
#include "launcher/launcher_media.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/hash.h"
#include "common/rom_header.h"
#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "platform/file_read.h"

namespace {

using SideFileResolverFn = int (*)(const char* game, const char* side, char* out512, char* error256);
using DiscProbeFn = int (*)(const char* path, LauncherDiscIdentity* out);
using MediaChosenFn = void (*)(void* user, const char* rom, const char* firmware);
using DiscSetChosenFn = void (*)(void* user, const char* const* paths, int count, const char* firmware);

constexpr const char* kSideFileError = "Select a supported disc first, then select its matching SBI file.";

bool is_regular_file(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The regular-file test comes first because fopen in read mode can succeed on a directory under
// Linux, and would block on a pipe without a writer.
bool opens_for_reading(const char* path) {
  if (!is_regular_file(path)) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Lower-cases the list entry alone, so hex must already be lower case and hold at least 40
// characters. An entry of any other length counts as no match.
bool lower_eq40(const char* entry, const char* hex) {
  if (!entry || std::strlen(entry) != 40) return false;
  for (int i = 0; i < 40; ++i) {
    char c = entry[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != hex[i]) return false;
  }
  return true;
}

// Size text and verdicts of the file at m->game_path.
void identify(LauncherModel* m) {
  const ProductDescriptor& d = m->desc;
  FILE* f = file_open_read(m->game_path, SIZE_MAX, "game file", kFileReadQuietMissing);
  if (!f) return;
  long size = -1;
  // A failed seek leaves size at -1. The size text then stays empty, and launcher_select_media
  // shows "--" instead.
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size > 0) {
    m->game_size = uint64_t(size);
    // One Mbit is 131072 bytes, so a file of 4194304 bytes reads "4.00 MB (32 Mbit)". The Mbit
    // figure is an integer division and drops any remainder.
    std::snprintf(m->size_text, sizeof m->size_text, "%.2f MB (%ld Mbit)", double(size) / 1048576.0,
                  size / 131072);
  }
  // Media kind 1 gets its size text but no checksums; a model without a profile is treated as a
  // single file.
  const bool single_file = !m->profile || m->profile->media_kind != 1;
  // Nothing is read past the largest image we could run: the verdicts stay
  // off and the UI thread never waits on a huge file.
  if (size <= 0 || !single_file || uint64_t(size) > kLauncherMediaMaxBytes) {
    std::fclose(f);
    return;
  }
  // The size was taken by seeking to the end, so without this the read below would return nothing.
  std::rewind(f);
  uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(size)));
  const bool whole = data && std::fread(data, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  if (!whole) {
    std::free(data);
    return;
  }
  // The checksums cover the bytes from this offset to the end, not the whole file. The offset must
  // not exceed size, or n would wrap around.
  const size_t offset = rom_data_offset(data, size_t(size));
  const uint8_t* p = data + offset;
  const size_t n = size_t(size) - offset;
  // Stays 0 when the product asks for no CRC check, which also keeps the audio patch offer hidden
  // in launcher_select_media.
  m->crc32_ok = (d.check_crc32 && crc32_buffer(p, n) == d.expected_crc32) ? 1 : 0;
  if (d.sha256_list && d.sha256_count > 0) {
    uint8_t digest[32];
    sha256_buffer(p, n, digest);
    // The digests lie back to back, 32 bytes each, so entry 2 starts at byte 64. A match raises
    // the flag and a mismatch leaves it alone, so the caller must have cleared it.
    for (uint64_t i = 0; i < d.sha256_count; ++i)
      if (std::memcmp(digest, d.sha256_list + 32 * i, 32) == 0) m->sha256_ok = 1;
  }
  if (d.sha1_list && d.sha1_count > 0) {
    uint8_t digest[20];
    sha1_buffer(p, n, digest);
    // The hex text is kept in the model even when no list entry matches.
    hex_digest20(digest, m->sha1_hex);
    for (uint64_t i = 0; i < d.sha1_count; ++i)
      if (lower_eq40(d.sha1_list[i], m->sha1_hex)) m->sha1_ok = 1;
  }
  std::free(data);
}

bool stem_equal(const char* a, const char* b) {
  char sa[128], sb[128];
  launcher_file_stem_lower(a, sa);
  launcher_file_stem_lower(b, sb);
  // An empty stem matches nothing; otherwise a slot without a path could pass for another path
  // without a stem.
  return sa[0] && std::strcmp(sa, sb) == 0;
}

void update_disc_index(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  if (m->disc_count <= 0) {
    m->disc_index = -1;
    s.disc_number = 0;
    return;
  }
  // The index must be in range before the code below may use it to write into disc_paths.
  if (m->disc_index < 0 || m->disc_index >= m->disc_count) m->disc_index = 0;
  if (m->game_path_set) {
    int found = -1;
    for (int i = 0; i < m->disc_count && found < 0; ++i) {
      const char* p = launcher_disc_path(m, i);
      if (std::strcmp(p, m->game_path) == 0 || stem_equal(p, m->game_path)) found = i;
    }
    // The first slot with the same path or stem becomes current. With no match the game takes over
    // the current slot: if slot 1 is current and an unlisted file is picked, slot 1 now holds that
    // file.
    if (found >= 0) m->disc_index = found;
    else launcher_copy_text(m->disc_paths[m->disc_index], sizeof m->disc_paths[0], m->game_path);
  }
  s.disc_number = launcher_disc_number(m, m->disc_index);
}

void probe_disc(LauncherModel* m) {
  LauncherDiscIdentity& id = m->disc_identity;
  id = LauncherDiscIdentity{};
  if (!m->game_path_set) return;
  LauncherDiscIdentity rec{};
  bool ok = false;
  // The descriptor's probe goes first and the profile's is tried when it is absent or fails. Both
  // fill a scratch record, so the model takes over fields after a success alone.
  if (m->desc.disc_probe) ok = reinterpret_cast<DiscProbeFn>(m->desc.disc_probe)(m->game_path, &rec) != 0;
  if (!ok && m->profile && m->profile->disc_probe)
    ok = reinterpret_cast<DiscProbeFn>(m->profile->disc_probe)(m->game_path, &rec) != 0;
  if (ok) {
    launcher_copy_text(id.serial, sizeof id.serial, rec.serial);
    launcher_copy_text(id.region, sizeof id.region, rec.region);
    launcher_copy_text(id.title, sizeof id.title, rec.title);
    id.flags = rec.flags;
    id.verdict = rec.verdict;
    return;
  }
  // With no successful probe the disc still gets a displayable identity: an unknown serial, the
  // product's region or the default one, and verdict 1.
  launcher_copy_text(id.serial, sizeof id.serial, "UNKNOWN");
  const char* region = m->desc.region_text && *m->desc.region_text ? m->desc.region_text : "NTSC-U";
  launcher_copy_text(id.region, sizeof id.region, region);
  id.verdict = 1;
}

bool ieq_n(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// path with every "word sep from" not followed by a digit replaced by
// "word sep to" (the word keeps the file's spelling). Empty when nothing was
// replaced.
std::string replace_disc_number(const char* path, const char* word, const char* sep, int from, int to) {
  const std::string tail_from = std::string(sep) + std::to_string(from);
  const std::string tail_to = std::string(sep) + std::to_string(to);
  const size_t wl = std::strlen(word);
  const size_t len = std::strlen(path);
  std::string out;
  bool replaced = false;
  size_t i = 0;
  while (i < len) {
    // Checking end against len first keeps the comparisons inside the path. When end equals len,
    // path[end] is the terminating zero and passes as a non-digit. From 1 to 2, "Disc 1.cue"
    // becomes "Disc 2.cue", while "Disc 10.cue" and "Disc 01.cue" stay as they are.
    const size_t end = i + wl + tail_from.size();
    if (end <= len && ieq_n(path + i, word, wl) && std::memcmp(path + i + wl, tail_from.data(), tail_from.size()) == 0 &&
        !(path[end] >= '0' && path[end] <= '9')) {
      out.append(path + i, wl);
      out += tail_to;
      i = end;
      replaced = true;
    } else {
      out += path[i++];
    }
  }
  return replaced ? out : std::string();
}

std::string exe_folder() {
  char buf[260];
  // readlink does not terminate its result, so one byte is held back for the zero written below.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  char* cut = std::strrchr(buf, '\\');
  if (!cut) cut = std::strrchr(buf, '/');
  if (!cut) return {};
  *cut = '\0';
  return buf;
}

// Writes the same line with an empty folder, then to the running program's folder, then to the
// folder of the built program if one is set. The targets may coincide, in which case the file is
// written again with the same text.
void write_cfg_everywhere(const LauncherModel* m, const char* name, const char* text) {
  launcher_write_cfg_line("", name, text);
  const std::string exe = exe_folder();
  if (!exe.empty()) launcher_write_cfg_line(exe.c_str(), name, text);
  const char* built = m->built_program_path;
  if (built[0] && std::strlen(built) < 1024) {
    std::string folder = built;
    const size_t cut = folder.find_last_of("/\\");
    if (cut != std::string::npos) launcher_write_cfg_line(folder.substr(0, cut).c_str(), name, text);
  }
}

}  // namespace

// Either slash counts as a separator and the later one wins. The result points into path and lives
// as long as it does; a path ending in a separator gives an empty name.
const char* launcher_path_file_name(const char* path) {
  if (!path) return "";
  const char* a = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  const char* last = a > b ? a : b;
  return last ? last + 1 : path;
}

void launcher_select_media(LauncherModel* m, const char* path) {
  if (!m) return;
  if (!path) path = "";
  if (launcher_is_side_file(path)) {
    m->side_file_error[0] = '\0';
    const auto resolver = reinterpret_cast<SideFileResolverFn>(m->desc.side_file_resolver);
    if (!m->game_path_set || !resolver) {
      launcher_copy_text(m->side_file_error, sizeof m->side_file_error, kSideFileError);
      return;
    }
    char resolved[512] = "";
    // The resolver derives the media to load from the current game and the side file, and may
    // leave a message in side_file_error. On failure the current game stays selected.
    if (resolver(m->game_path, path, resolved, m->side_file_error)) {
      resolved[sizeof resolved - 1] = '\0';
      // A result that is itself a side file is dropped, which limits the recursion to one level.
      if (!launcher_is_side_file(resolved)) launcher_select_media(m, resolved);
    }
    return;
  }
  // A cut path would name another file: the choice stays as it was.
  if (std::strlen(path) >= sizeof m->game_path) {
    std::fprintf(stderr, "[launcher] game path too long (%zu characters); keeping the current game\n",
                 std::strlen(path));
    return;
  }
  m->side_file_error[0] = '\0';
  m->game_path_set = path[0] ? 1 : 0;
  launcher_copy_text(m->game_path, sizeof m->game_path, path);
  m->sha1_hex[0] = '\0';
  m->patched_rom_path[0] = '\0';
  m->patch_status[0] = '\0';
  launcher_copy_text(m->display_name, sizeof m->display_name,
                     m->game_path_set ? launcher_path_file_name(m->game_path) : "(none)");
  // identify can return early and raises the SHA flags without lowering them, so the previous
  // game's verdicts have to go before it runs.
  m->crc32_ok = m->sha256_ok = m->sha1_ok = 0;
  m->size_text[0] = '\0';
  m->game_size = 0;
  if (m->game_path_set) identify(m);
  if (!m->size_text[0]) launcher_copy_text(m->size_text, sizeof m->size_text, "--");
  // Needs the new game_path in place, since it searches the slots for it.
  update_disc_index(m);
  if (m->profile && m->profile->media_kind == 1) probe_disc(m);
  const ProductDescriptor& d = m->desc;
  // Depends on the CRC verdict from identify, so it is worked out last. Once the user's decision
  // is recorded in audio_patch_decided, the offer stays hidden.
  m->audio_patch_shown = (d.audio_patch_offer && d.audio_patch_path && d.audio_patch_path[0] && m->game_path_set &&
                          m->crc32_ok && !m->audio_patch_decided)
                             ? 1
                             : 0;
}

int launcher_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

int launcher_disc_index(const LauncherModel* m) {
  if (!m || m->disc_count <= 0) return -1;
  // An index out of range reads as slot 0 without being corrected in the model.
  return (m->disc_index < 0 || m->disc_index >= m->disc_count) ? 0 : m->disc_index;
}

int launcher_disc_number(const LauncherModel* m, int i) {
  if (!m || i < 0 || i >= m->disc_count) return 0;
  // A disc without a number of 1 or more is numbered by position, so slot 0 becomes disc 1.
  return m->discs[i].number < 1 ? i + 1 : m->discs[i].number;
}

const char* launcher_disc_label(LauncherModel* m, int i) {
  if (!m || i < 0 || i >= m->disc_count) return "";
  const char* label = m->discs[i].label;
  if (label && *label) return label;
  // The generated label is stored per slot in the model, so the returned pointer outlives this
  // call.
  std::snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", launcher_disc_number(m, i));
  return m->disc_labels[i];
}

const char* launcher_disc_path(const LauncherModel* m, int i) {
  if (!m || i < 0 || i >= m->disc_count) return "";
  // A path chosen for the slot wins over the disc's default; clearing it brings the default back.
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  return m->discs[i].default_path ? m->discs[i].default_path : "";
}

const char* launcher_disc_file_name(const LauncherModel* m, int i) {
  if (!m || i < 0 || i >= m->disc_count || !m->discs[i].default_path) return "";
  return launcher_path_file_name(m->discs[i].default_path);
}

bool launcher_disc_exists(const LauncherModel* m, int i) {
  return m && i >= 0 && i < m->disc_count && opens_for_reading(launcher_disc_path(m, i));
}

// Opens files on disk at each call, so the count reflects the present moment but costs file access
// per slot.
int launcher_discs_present(const LauncherModel* m) {
  int n = 0;
  for (int i = 0; m && i < m->disc_count; ++i)
    if (launcher_disc_exists(m, i)) ++n;
  return n;
}

void launcher_select_disc(LauncherModel* m, int i) {
  if (!m || i < 0 || i >= m->disc_count || i == m->disc_index) return;
  // Set before the selection so that an empty slot also becomes current: without a path,
  // update_disc_index keeps the index it finds.
  m->disc_index = i;
  launcher_select_media(m, launcher_disc_path(m, i));
}

void launcher_set_disc_path(LauncherModel* m, int i, const char* path) {
  if (!m || i < 0 || i >= m->disc_count) return;
  if (launcher_is_side_file(path)) {
    m->side_file_error[0] = '\0';
    const auto resolver = reinterpret_cast<SideFileResolverFn>(m->desc.side_file_resolver);
    // The side file is resolved against this slot's own disc, which need not be the current game.
    const char* current = launcher_disc_path(m, i);
    if (!current[0] || !resolver) {
      launcher_copy_text(m->side_file_error, sizeof m->side_file_error, kSideFileError);
      return;
    }
    char resolved[512] = "";
    if (!resolver(current, path, resolved, m->side_file_error)) return;
    resolved[sizeof resolved - 1] = '\0';
    launcher_copy_text(m->disc_paths[i], sizeof m->disc_paths[i], resolved);
  } else {
    launcher_copy_text(m->disc_paths[i], sizeof m->disc_paths[i], path ? path : "");
  }
  // Other slots just store their path; the current one must reload, or game_path and the verdicts
  // would describe the old file.
  if (i == m->disc_index) launcher_select_media(m, launcher_disc_path(m, i));
}

int launcher_locate_disc_set(LauncherModel* m) {
  if (!m || m->disc_count < 2) return 0;
  int first = -1;
  for (int i = 0; i < m->disc_count && first < 0; ++i)
    if (launcher_disc_exists(m, i)) first = i;
  if (first < 0) return 0;
  // The first disc that opens serves as the pattern for the names of the others.
  const std::string base = launcher_disc_path(m, first);
  const int number = launcher_disc_number(m, first);
  int found = 0;
  for (int j = 0; j < m->disc_count; ++j) {
    // Slots that already open keep their path, and an equal number would lead back to the pattern
    // file itself.
    if (j == first || launcher_disc_exists(m, j) || launcher_disc_number(m, j) == number) continue;
    bool done = false;
    // Tries "disc 1", "disc1", "cd 1" and "cd1" in that order and takes the first candidate that
    // opens. Folder names change along with the file name, so "/cd1/game cd1.bin" yields
    // "/cd2/game cd2.bin".
    for (const char* word : {"disc", "cd"}) {
      for (const char* sep : {" ", ""}) {
        if (done) break;
        const std::string candidate = replace_disc_number(base.c_str(), word, sep, number, launcher_disc_number(m, j));
        if (candidate.empty() || candidate.size() > 511 || !opens_for_reading(candidate.c_str())) continue;
        launcher_set_disc_path(m, j, candidate.c_str());
        ++found;
        done = true;
      }
    }
  }
  return found;
}

void launcher_save_media_cfg(LauncherModel* m) {
  if (!m) return;
  const ProductDescriptor& d = m->desc;
  const char* rom = m->game_path_set ? m->game_path : "";
  const char* firmware = (d.firmware_required && m->settings.firmware_path[0]) ? m->settings.firmware_path : "";
  std::string disc = rom;
  // A set is saved as one path per line in slot order. An empty slot keeps its empty line, so a
  // line's position still tells the slot. If the text is too long or no disc opens, the single
  // game path is written instead.
  if (m->disc_count >= 2) {
    std::string joined;
    for (int i = 0; i < m->disc_count; ++i) {
      if (i) joined += '\n';
      joined += m->disc_paths[i];
    }
    if (joined.size() <= 4158 && launcher_discs_present(m) > 0) disc = joined;
  }
  write_cfg_everywhere(m, "rom.cfg", rom);
  write_cfg_everywhere(m, "disc.cfg", disc.c_str());
  write_cfg_everywhere(m, "bios.cfg", firmware);

  if (m->disc_count >= 2 && d.disc_set_chosen) {
    // This array ends with the call, so a hook that wants the list later must copy it. With two or
    // more discs and a set hook, the single-media hook is not called.
    const char* paths[kLauncherMaxDiscs];
    for (int i = 0; i < m->disc_count; ++i) paths[i] = m->disc_paths[i];
    reinterpret_cast<DiscSetChosenFn>(d.disc_set_chosen)(d.media_user_data, paths, m->disc_count, firmware);
  } else if (d.media_chosen) {
    reinterpret_cast<MediaChosenFn>(d.media_chosen)(d.media_user_data, rom, firmware);
  }
}
