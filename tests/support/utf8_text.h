// UTF-8 text built from code points, for tests of text handling.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "launcher/launcher_text.h"

namespace tvx_test {

inline std::string u8(std::initializer_list<uint32_t> cps) {
  std::string s;
  for (uint32_t c : cps) {
    char b[4];
    s.append(b, size_t(utf8_encode(c, b)));
  }
  return s;
}

}  // namespace tvx_test
