#pragma once
// What the fuzz targets share: a broken property is reported with its place and
// ends the run with abort(), which libFuzzer records as a crash with its input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

// A function that only reads what the program made, in one plain pass over much
// data (a state checked at every call of the pacer, a run's samples or pixels):
// without the sanitizers' and the coverage's instrumentation, which trace every
// element, the compiler vectorizes it. Such a read tells nothing about the
// program, whose own code stays instrumented. It may call nothing of the
// library: an instrumented function is never inlined into it.
#define FUZZ_PLAIN_READ __attribute__((no_sanitize("address", "undefined", "coverage")))
