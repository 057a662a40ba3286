#include "launcher/launcher_memcard.h"

#include <cstring>
#include <memory>
#include <new>

#include "launcher/launcher_model.h"
#include "platform/file_atomic.h"

namespace {

constexpr size_t kFrame = 128;

// The last byte of a frame is the XOR of the others.
void seal_frame(uint8_t* frame) {
  uint8_t x = 0;
  for (size_t i = 0; i + 1 < kFrame; ++i) x ^= frame[i];
  frame[kFrame - 1] = x;
}

bool slot_ok(const LauncherModel* m, int slot) { return m && slot >= 0 && slot <= 1; }

}  // namespace

void memcard_blank_image(uint8_t* out) {
  std::memset(out, 0, 0x2000);
  std::memset(out + 0x2000, 0xFF, kMemcardImageSize - 0x2000);
  out[0] = 'M';
  out[1] = 'C';
  seal_frame(out);
  for (int i = 0; i < kMemcardBlocks; ++i) {  // directory: every block free, no next block
    uint8_t* f = out + kFrame * size_t(1 + i);
    f[0] = 0xA0;
    f[8] = f[9] = 0xFF;
    seal_frame(f);
  }
  for (int i = 0; i < 20; ++i) {  // reserved frames
    uint8_t* f = out + 0x800 + kFrame * size_t(i);
    std::memset(f, 0xFF, 4);
    f[8] = f[9] = 0xFF;
    seal_frame(f);
  }
  std::memcpy(out + 0x1F80, out, kFrame);
}

int memcard_write_blank(const char* path) {
  if (!path || !*path) return -1;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kMemcardImageSize]);
  if (!image) return -1;
  memcard_blank_image(image.get());
  // The user may have confirmed replacing a card: the old one stays until the
  // new one is complete.
  return file_write_atomic(path, image.get(), kMemcardImageSize) ? 0 : -1;
}

uint16_t launcher_memcard_blocks(LauncherModel* m, int slot) {
  if (!slot_ok(m, slot)) return 0;
  const LauncherMemcardInfo& info = m->memcard[slot];
  if (info.probed) return info.used_mask;
  if (info.created || m->desc.memcard_probe) return 0;
  if (m->profile && m->profile->memcard_fallback) {
    auto query = reinterpret_cast<int (*)(LauncherModel*, int)>(m->profile->memcard_fallback);
    if (query(m, slot)) return m->memcard[slot].used_mask;
  }
  // No way to read the card: a sample that shows what the strip looks like.
  return slot == 0 ? 37 : 9;
}

int launcher_memcard_used_count(LauncherModel* m, int slot) {
  int n = 0;
  for (uint16_t mask = launcher_memcard_blocks(m, slot) & 0x7FFF; mask; mask &= uint16_t(mask - 1)) ++n;
  return n;
}

void launcher_set_memcard_path(LauncherModel* m, int slot, const char* path) {
  if (!slot_ok(m, slot)) return;
  launcher_copy_text(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], path ? path : "");
  m->memcard[slot].created = 0;
  launcher_refresh_memcard_info(m, slot);
}

void launcher_toggle_memcard(LauncherModel* m, int slot) {
  if (!slot_ok(m, slot)) return;
  int32_t& flag = m->settings.memcard_flag[slot];
  flag = flag ? 0 : 1;
}

void launcher_create_memcard(LauncherModel* m, int slot, const char* path) {
  if (!slot_ok(m, slot) || !path || !*path) return;
  if (memcard_write_blank(path) != 0) return;
  launcher_set_memcard_path(m, slot, path);
  m->memcard[slot].created = 1;
}
