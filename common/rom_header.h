// Where a cartridge image's data begins inside a dumped file. Some copiers
// put a 512-byte header in front of the image, recognisable because the file
// is then 512 bytes past a whole kilobyte; files from another family of
// dumpers start with a 16-byte header of their own. The launcher identifies
// the data after such a header, and the host accepts and runs it, through
// this one rule.
#pragma once
#include <cstddef>
#include <cstdint>

inline size_t rom_data_offset(const uint8_t* data, size_t size) {
  if (!data || size <= 16) return 0;
  if (size % 1024 == 512) return 512;
  if (data[0] == 0x4E && data[1] == 0x45 && data[2] == 0x53 && data[3] == 0x1A) return 16;
  return 0;
}
