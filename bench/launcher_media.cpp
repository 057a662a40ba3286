// Identifying the game file the way the launcher does when one is chosen:
// read an 8 MiB image from disk, CRC-32, SHA-256 and SHA-1 over it, against
// a descriptor with all three configured. One iteration is one choice.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_launcher_handoff.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"

namespace {

void BM_LauncherVerify8MiB(benchmark::State& state) {
  char tmpl[] = "/tmp/tvx_bench_media_XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(tmpl) + "/game.bin";
  std::vector<uint8_t> data(8u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 9));
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  static const uint8_t sha[32] = {1};
  static const char* const sha1[] = {"0000000000000000000000000000000000000000"};
  ProductDescriptor d{};
  d.check_crc32 = 1;
  d.sha256_list = sha;
  d.sha256_count = 1;
  d.sha1_list = sha1;
  d.sha1_count = 1;
  auto* m = new LauncherModel();
  launcher_model_build(m, nullptr, &d, nullptr);
  for (auto _ : state) {
    launcher_select_media(m, path.c_str());
    benchmark::DoNotOptimize(m->crc32_ok);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
  delete m;
  std::remove(path.c_str());
  rmdir(tmpl);
}
BENCHMARK(BM_LauncherVerify8MiB)->Unit(benchmark::kMillisecond);

}  // namespace
