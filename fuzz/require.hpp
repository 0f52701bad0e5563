#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise stops the fuzzer with the promise named, so the crash
// report says what failed.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}
