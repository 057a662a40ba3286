/*
 * Decides which BIOS the launcher uses and, from that and the state of the game, whether playing,
 * setup, netplay or a rebuild may go ahead. launcher_verify_firmware turns the stored path into
 * the firmware_ok, firmware_warning, firmware_needs_rebuild and firmware_message fields of the
 * model. The yes/no functions further down only read those fields, so a change of the path must be
 * followed by a new verification before they are asked. launcher_choose_firmware checks a
 * candidate first and then stores it, refuses it, or keeps it pending until the user has decided
 * about a rebuild.
 */
#include "launcher/launcher_firmware.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay.h"

const char* const kOpenFirmwareName = "the included open BIOS";

namespace {

constexpr const char* kOpenInUse = "Using the included open BIOS.";
constexpr const char* kCheckFailed = "BIOS verification failed.";

bool empty(const char* s) { return !s || !*s; }

// A set path is not enough: a size text of "--" counts as a game that could not be read.
bool game_readable(const LauncherModel* m) {
  return m->game_path_set && m->game_path[0] && std::strcmp(m->size_text, "--") != 0;
}

// Verdicts 1 and 2 pass. 0 also stands for no game or a value out of range, so both are turned
// down here.
bool verdict_accepted(const LauncherModel* m) {
  const int v = launcher_disc_verdict(m);
  return v != 0 && v != 3;
}

// The operating system's absolute form of path, kept only when it fits the
// 260-character buffer the firmware texts were sized for.
void make_absolute(const char* path, char* out, size_t out_size) {
  // The path as given is the fallback: if the absolute form fails or has 260 characters or more,
  // out keeps this copy.
  launcher_copy_text(out, out_size, path ? path : "");
  if (empty(path)) return;
  std::error_code ec;
  const std::string abs = std::filesystem::absolute(std::filesystem::path(path), ec).string();
  if (!ec && !abs.empty() && abs.size() <= 259) launcher_copy_text(out, out_size, abs.c_str());
}

// Null when the product has no check. run_check calls the result without a test, so its callers
// must rule that out first.
LauncherFirmwareCheckFn check_fn(const LauncherModel* m) {
  return reinterpret_cast<LauncherFirmwareCheckFn>(m->desc.firmware_probe);
}

// Runs the product's check; a check that cannot run reads as "not ok".
bool run_check(const LauncherModel* m, const char* path, LauncherFirmwareCheck* out) {
  *out = LauncherFirmwareCheck{};
  out->message[sizeof out->message - 1] = '\0';
  if (check_fn(m)(path, out) != 0) {
    // The check may have filled the message to its last byte, so it is terminated again before it
    // is read as a string.
    out->message[sizeof out->message - 1] = '\0';
    return true;
  }
  *out = LauncherFirmwareCheck{};
  // Drops whatever a failed check had already written, so no half-filled result reaches the
  // caller.
  return false;
}

// Sets of none or one disc count as located without a look at the disc itself.
bool discs_all_located(const LauncherModel* m) {
  return m->disc_count <= 1 || launcher_discs_present(m) >= m->disc_count;
}

bool has_prepare_callback(const LauncherModel* m) {
  return m->desc.prepare_disc != nullptr || m->desc.prepare_disc_progress != nullptr;
}

}  // namespace

bool launcher_is_disc_platform(const LauncherModel* m) { return m && m->profile && m->profile->media_kind == 1; }

int launcher_disc_verdict(const LauncherModel* m) {
  if (!m || !m->game_path_set) return 0;
  const int v = m->disc_identity.verdict;
  return (v >= 0 && v <= 3) ? v : 0;
}

// Judges settings.firmware_path and rewrites all four result fields. They are cleared first, so an
// early return leaves no flag or text from the previous path.
void launcher_verify_firmware(LauncherModel* m) {
  if (!m) return;
  m->firmware_ok = m->firmware_warning = m->firmware_needs_rebuild = 0;
  m->firmware_message[0] = '\0';
  if (!m->desc.firmware_required) {
    m->firmware_ok = 1;
    return;
  }
  const char* path = m->settings.firmware_path;
  // An empty path stands for the included open BIOS. Without a product check it is accepted
  // outright; otherwise the check is run with "".
  if (!path[0]) {
    if (!check_fn(m)) {
      m->firmware_ok = 1;
      launcher_copy_text(m->firmware_message, sizeof m->firmware_message, kOpenInUse);
      return;
    }
    LauncherFirmwareCheck r;
    if (!run_check(m, "", &r)) {
      launcher_copy_text(m->firmware_message, sizeof m->firmware_message, kCheckFailed);
      return;
    }
    // Only ok and warning are taken over here, so firmware_needs_rebuild stays 0 while the path is
    // empty.
    m->firmware_ok = r.ok ? 1 : 0;
    m->firmware_warning = r.warning ? 1 : 0;
    if (r.message[0]) launcher_copy_text(m->firmware_message, sizeof m->firmware_message, r.message);
    else if (m->firmware_ok) launcher_copy_text(m->firmware_message, sizeof m->firmware_message, kOpenInUse);
    return;
  }
  // With no check to ask, a file that can be opened for reading is accepted; its content is not
  // looked at.
  if (!check_fn(m)) {
    if (FILE* f = std::fopen(path, "rb")) {
      std::fclose(f);
      m->firmware_ok = 1;
    } else {
      launcher_copy_text(m->firmware_message, sizeof m->firmware_message, "BIOS file not found.");
    }
    return;
  }
  LauncherFirmwareCheck r;
  if (!run_check(m, path, &r)) {
    launcher_copy_text(m->firmware_message, sizeof m->firmware_message, kCheckFailed);
    return;
  }
  m->firmware_ok = r.ok ? 1 : 0;
  m->firmware_warning = r.warning ? 1 : 0;
  m->firmware_needs_rebuild = r.needs_rebuild ? 1 : 0;
  launcher_copy_text(m->firmware_message, sizeof m->firmware_message, r.message);
}

// Stores the path without judging it: a path that fails verification stays in the settings with
// firmware_ok at 0. Any pending choice and any remembered earlier path are dropped, since this
// choice replaces both.
void launcher_set_firmware_path(LauncherModel* m, const char* path) {
  if (!m) return;
  char abs[512];
  make_absolute(path, abs, sizeof abs);
  launcher_copy_text(m->settings.firmware_path, sizeof m->settings.firmware_path, abs);
  m->pending_firmware_path[0] = '\0';
  m->saved_firmware_set = 0;
  m->saved_firmware_path[0] = '\0';
  launcher_verify_firmware(m);
  launcher_save_media_cfg(m);
}

void launcher_choose_firmware(LauncherModel* m, const char* path) {
  if (!m) return;
  char choice[512];
  make_absolute(path, choice, sizeof choice);
  const char* current = m->settings.firmware_path;
  // Choosing what is already in use ends here, with no new check and the current message kept. The
  // comparison uses the absolute form made above.
  if ((choice[0] && launcher_str_ieq(choice, current)) || (!choice[0] && !current[0])) return;
  if (!check_fn(m)) {
    launcher_set_firmware_path(m, choice);
    return;
  }
  LauncherFirmwareCheck r;
  if (!run_check(m, choice, &r)) {
    // A check that could not run is treated as a rebuild case for a real path, so the user is
    // asked instead of refused. For the open BIOS it is a plain refusal.
    r.ok = 0;
    launcher_copy_text(r.message, sizeof r.message, kCheckFailed);
    r.needs_rebuild = choice[0] ? 1 : 0;
  }
  // The open BIOS is never left pending: it is stored at once or refused with the check's message.
  if (!choice[0]) {
    if (r.ok) launcher_set_firmware_path(m, choice);
    else if (r.message[0]) launcher_copy_text(m->firmware_message, sizeof m->firmware_message, r.message);
    return;
  }
  // A refusal changes only the message; the BIOS in use stays selected.
  if (!r.ok && !r.needs_rebuild) {
    if (r.message[0]) launcher_copy_text(m->firmware_message, sizeof m->firmware_message, r.message);
    return;
  }
  if (r.ok && !r.needs_rebuild) {
    launcher_set_firmware_path(m, choice);
    return;
  }
  // A rebuild is needed (or the check failed): the choice waits for the
  // user's decision.
  launcher_copy_text(m->pending_firmware_path, sizeof m->pending_firmware_path, choice);
  char message[256];
  launcher_copy_text(message, sizeof message,
                     r.message[0] ? r.message
                                  : "This retail BIOS is not compiled into the current build. Generate & rebuild "
                                    "adds it; the included open BIOS works without a rebuild.");
  launcher_copy_text(m->firmware_message, sizeof m->firmware_message, message);
  // Outside setup the settings keep the old path while the switch question is open; only
  // pending_firmware_path holds the new one.
  if (!m->setup_open) {
    m->switch_bios_open = 1;
    return;
  }
  // Only the first path is remembered. Going from A to B and then to C during setup keeps A as the
  // saved one, not B.
  if (!m->saved_firmware_set) {
    m->saved_firmware_set = 1;
    launcher_copy_text(m->saved_firmware_path, sizeof m->saved_firmware_path, current);
  }
  // During setup the choice takes effect in the model at once, but launcher_save_media_cfg is not
  // called for it, unlike in launcher_set_firmware_path.
  launcher_copy_text(m->settings.firmware_path, sizeof m->settings.firmware_path, choice);
  launcher_verify_firmware(m);
  // Verification has just cleared the message and may have left it empty, so the reason for the
  // rebuild is put back.
  if (!m->firmware_message[0]) launcher_copy_text(m->firmware_message, sizeof m->firmware_message, message);
}

// Forgets the pending path, so a caller that wants to use it must read it before this call. The
// new verification is needed because launcher_choose_firmware left the candidate's message showing
// while the stored path had not changed.
void launcher_close_firmware_switch(LauncherModel* m) {
  if (!m) return;
  m->switch_bios_open = 0;
  m->pending_firmware_path[0] = '\0';
  if (m->reopen_setup_after_switch) {
    m->reopen_setup_after_switch = 0;
    m->setup_open = 1;
  }
  launcher_verify_firmware(m);
}

void launcher_ask_bios_not_ready(LauncherModel* m) {
  if (m) m->bios_not_ready_open = 1;
}

void launcher_not_ready_use_open_firmware(LauncherModel* m) {
  if (!m) return;
  m->bios_not_ready_open = 0;
  // This goes through the normal choice, so the open BIOS can still be refused by the product's
  // check.
  launcher_choose_firmware(m, "");
}

void launcher_not_ready_cancel(LauncherModel* m) {
  if (m) m->bios_not_ready_open = 0;
}

bool launcher_can_play(const LauncherModel* m) {
  if (!m || !game_readable(m)) return false;
  // Patching that is switched on without a patch file blocks play; switching it off is enough to
  // lift that.
  if (m->desc.rom_patching && m->settings.patch_enabled && !m->settings.patch_path[0]) return false;
  if (launcher_is_disc_platform(m)) {
    if (!verdict_accepted(m)) return false;
  } else {
    const ProductDescriptor& d = m->desc;
    // The identity counts only when the product configures a CRC-32, SHA-256 or SHA-1 to compare
    // with; otherwise only the size bounds below apply.
    if ((d.check_crc32 || d.sha256_count > 0 || d.sha1_count > 0) && !launcher_identity_ok(m)) return false;
    // A file outside the host's size bounds would be refused after the
    // launcher closed; where no identity is configured nothing else tells.
    if (!launcher_media_size_ok(d, m->game_size)) return false;
  }
  if (m->desc.firmware_required && !m->firmware_ok) return false;
  return !m->job_running;
}

bool launcher_game_too_large(const LauncherModel* m) {
  if (!m || !m->game_path_set || launcher_is_disc_platform(m)) return false;
  // A maximum of 0 means no limit, and a file of exactly the maximum size is not too large.
  return m->desc.media_size_max && m->game_size > m->desc.media_size_max;
}

void launcher_too_large_text(const LauncherModel* m, char* out, size_t size) {
  if (!out || size == 0) return;
  const char* media = m && m->desc.media_label && *m->desc.media_label ? m->desc.media_label : "ROM";
  std::snprintf(out, size, "%s too large for this game", media);
}

// True when a chosen BIOS file is what stands in the way of playing. A wanted rebuild is enough
// even if the check said ok. With an empty path the answer is false, as there is no choice to
// reconsider.
bool launcher_play_needs_bios_choice(const LauncherModel* m) {
  if (!m || !m->desc.firmware_required || m->job_running || !game_readable(m)) return false;
  if (launcher_is_disc_platform(m) && !verdict_accepted(m)) return false;
  return m->settings.firmware_path[0] && (m->firmware_needs_rebuild || !m->firmware_ok);
}

bool launcher_netplay_ready(const LauncherModel* m) {
  if (!m || !m->desc.netplay_enabled || !launcher_netplay_table(m)) return false;
  // Other media need only the table. A disc must have verdict exactly 1, so a disc with verdict 2
  // can be played but not used for netplay.
  if (!launcher_is_disc_platform(m)) return true;
  // The disc probe reports no track list here: the serial is the identity.
  return m->game_path_set && launcher_disc_verdict(m) == 1 && m->disc_identity.serial[0];
}

// Differs from launcher_can_play: checksums, size bounds and the patch are not looked at, but the
// whole disc set must be there. With two discs of three located, setup cannot continue.
bool launcher_setup_can_continue(const LauncherModel* m) {
  if (!m || m->job_running || !m->game_path_set || !m->game_path[0]) return false;
  if (m->desc.firmware_required && !m->firmware_ok) return false;
  if (!discs_all_located(m)) return false;
  if (m->desc.prepared_disc_required && !m->disc_prepared) return false;
  if (launcher_is_disc_platform(m) && !verdict_accepted(m)) return false;
  return true;
}

// Covers products where preparing the disc is optional; where it is required,
// launcher_setup_can_continue insists on it instead.
bool launcher_generate_offered(const LauncherModel* m) {
  return m && m->desc.setup_jobs && !m->desc.prepared_disc_required && has_prepare_callback(m);
}

bool launcher_firmware_needs_rebuild(const LauncherModel* m) {
  return m && m->desc.setup_jobs && m->desc.firmware_required && m->settings.firmware_path[0] &&
         m->firmware_needs_rebuild;
}

// Gives the first obstacle in the order tested, so a running job hides a missing disc image. Null
// has two meanings: nothing is in the way, or no rebuild is needed at all.
const char* launcher_generate_blocker(const LauncherModel* m) {
  if (!launcher_firmware_needs_rebuild(m)) return nullptr;
  if (m->job_running) return "Wait for the current job to finish";
  if (!has_prepare_callback(m)) return "Generate is unavailable (project/SDK not found)";
  if (!game_readable(m)) return "Select a disc image first";
  if (!discs_all_located(m)) return "Locate every disc of the set first";
  if (launcher_is_disc_platform(m) && !verdict_accepted(m)) return "Disc image not accepted";
  return nullptr;
}

bool launcher_generate_allowed(const LauncherModel* m) {
  // The need is tested again because a null blocker alone would also allow generating when no
  // rebuild is wanted.
  return launcher_firmware_needs_rebuild(m) && launcher_generate_blocker(m) == nullptr;
}
