// Error objects and the exported error entries.
#include "platform/librashader/libra_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {
// Handed out when not even an error can be allocated; libra_error_free
// recognises it and leaves it alone.
libra_error g_out_of_memory{LIBRA_ERRNO_UNKNOWN, {}};
}  // namespace

// The caller owns the result and releases it with libra_error_free, which also accepts the shared
// static error.
libra_error_t libra_error_make(int32_t number, std::string message) {
  libra_error* e = new (std::nothrow) libra_error{number, {}};
  if (!e) return &g_out_of_memory;
  try {
    // Filled in after the allocation, so an error whose text can't be stored is still returned
    // with its number and an empty message.
    e->message = std::move(message);
  } catch (...) {
  }
  return e;
}

// A null error reads as LIBRA_ERRNO_UNKNOWN, the same number the shared static error carries.
LIBRA_EXPORT int32_t libra_error_errno(libra_error_t error) { return error ? error->number : LIBRA_ERRNO_UNKNOWN; }

// Like the other entries that return a status, gives 0 on success and 1 when there is nothing to
// work on.
LIBRA_EXPORT int32_t libra_error_print(libra_error_t error) {
  if (!error) return 1;
  // An empty message, which the shared static error also has, is printed as "out of memory".
  std::fprintf(stderr, "[librashader] %s\n", error->message.empty() ? "out of memory" : error->message.c_str());
  return 0;
}

// Takes the address of the handle so it can be cleared; a second call on the same variable then
// returns 1 instead of deleting twice.
LIBRA_EXPORT int32_t libra_error_free(libra_error_t* error) {
  if (!error || !*error) return 1;
  if (*error != &g_out_of_memory) delete *error;
  *error = nullptr;
  return 0;
}

// Hands out a malloc'd copy that stays valid after the error is freed and is released with
// libra_error_free_string. On failure *out is left as it was.
LIBRA_EXPORT int32_t libra_error_write(libra_error_t error, char** out) {
  if (!error || !out) return 1;
  // The conditional yields a temporary string in both cases; binding it to a const reference keeps
  // it alive until the function returns.
  const std::string& text = error == &g_out_of_memory ? std::string("out of memory") : error->message;
  // One byte more than the text, for the terminating zero that the memcpy below includes.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return 1;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *out = copy;
  return 0;
}

// Uses free to match the malloc in libra_error_write, and clears the caller's pointer as
// libra_error_free does.
LIBRA_EXPORT int32_t libra_error_free_string(char** out) {
  if (!out || !*out) return 1;
  std::free(*out);
  *out = nullptr;
  return 0;
}

LIBRA_EXPORT uint64_t libra_instance_abi_version(void) { return LIBRA_ABI_VERSION; }
LIBRA_EXPORT uint64_t libra_instance_api_version(void) { return LIBRA_API_VERSION; }

// The exported definitions must keep the shapes the loader looks up.
static_assert(std::is_same_v<decltype(&libra_error_errno), PFN_libra_error_errno>);
static_assert(std::is_same_v<decltype(&libra_error_print), PFN_libra_error_print>);
static_assert(std::is_same_v<decltype(&libra_error_free), PFN_libra_error_free>);
static_assert(std::is_same_v<decltype(&libra_error_write), PFN_libra_error_write>);
static_assert(std::is_same_v<decltype(&libra_error_free_string), PFN_libra_error_free_string>);
static_assert(std::is_same_v<decltype(&libra_instance_abi_version), PFN_libra_instance_abi_version>);
static_assert(std::is_same_v<decltype(&libra_instance_api_version), PFN_libra_instance_api_version>);
