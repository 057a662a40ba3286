// A runtime of the right ABI without its GL chain.
#include "platform/librashader_abi.h"

extern "C" uint64_t libra_instance_abi_version(void) { return LIBRA_ABI_VERSION; }
extern "C" uint64_t libra_instance_api_version(void) { return 1; }
