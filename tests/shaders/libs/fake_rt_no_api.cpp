// A runtime of the right ABI with chain creation but no API version entry,
// and errors it cannot write as text. Counts its calls for the tests.
#include "platform/librashader_abi.h"

extern "C" {
int fake_abi_calls = 0;
int fake_errors_freed = 0;

uint64_t libra_instance_abi_version(void) {
  ++fake_abi_calls;
  return LIBRA_ABI_VERSION;
}

libra_error_t libra_gl_filter_chain_create(libra_shader_preset_t*, libra_gl_loader_t, const libra_gl_chain_opt_t*,
                                           libra_gl_filter_chain_t*) {
  return nullptr;
}

int32_t libra_error_errno(libra_error_t) { return -7; }
int32_t libra_error_write(libra_error_t, char**) { return 1; }
int32_t libra_error_free(libra_error_t* error) {
  ++fake_errors_freed;
  *error = nullptr;
  return 0;
}
}
