// Counts the program's heap allocations through operator new, for benchmarks
// whose measured loop must allocate nothing. Include it in the one source of
// a benchmark program: it replaces the global allocator of that program (and
// of the libraries it opens, which bind to the program's operator new).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> g_allocs{0};

// GCC cannot see that new and delete below are a matched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
