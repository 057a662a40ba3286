// This product's launcher descriptor as the host builds it, and a model built
// from a descriptor, for the launcher's tests.
#pragma once
#include <cstdint>
#include <memory>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_model.h"

namespace tvx_test {

inline ProductDescriptor launcher_product() {
  static const uint8_t sha[32] = {1, 2, 3};
  ProductInfo info{};
  info.title = "Qwimble";
  info.expected_crc32 = 0x12345678u;
  info.has_crc32 = 1;
  info.sha256 = sha;
  info.binding_path = "settings.ini";
  ProductDescriptor d;
  product_descriptor_fill(&d, &info);
  return d;
}

inline std::unique_ptr<LauncherModel> launcher_build(const ProductDescriptor& d, const LauncherSettings* s = nullptr) {
  auto m = std::make_unique<LauncherModel>();
  launcher_model_build(m.get(), s, &d, nullptr);
  return m;
}

}  // namespace tvx_test
