// A runtime of the wrong ABI: only the two version entries.
#include "platform/librashader_abi.h"

extern "C" uint64_t libra_instance_abi_version(void) { return 1; }
extern "C" uint64_t libra_instance_api_version(void) { return 7; }
