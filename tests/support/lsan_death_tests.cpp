// Sanitizer builds: a death test's child ends part way through on purpose
// (often by exit from the game fiber, whose stack the leak checker does not
// scan), so what it still holds then is no leak and must not turn its exit
// code into the checker's. The test programs themselves, and every other
// child, are still checked.
#if defined(TVX_ASAN)
#include <gtest/gtest.h>

extern "C" int __lsan_is_turned_off() { return testing::internal::InDeathTestChild() ? 1 : 0; }
#endif
