// Errors of the shader preset runtime: a number and a message, handed to the
// caller as an opaque libra_error_t.
#pragma once

#include <string>

#include "platform/librashader_abi.h"

#define LIBRA_EXPORT extern "C" __attribute__((visibility("default")))

struct libra_error {
  int32_t number;
  std::string message;
};

// A new error; never null (a failed allocation gives a shared static error).
libra_error_t libra_error_make(int32_t number, std::string message);
