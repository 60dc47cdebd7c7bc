#pragma once
// What the program holds on the heap right now, counted by the test binary's
// replacement of the global operator new and delete (heap_usage.cpp). Works
// under AddressSanitizer too, which only sees the malloc and free beneath.

#include <cstddef>
#include <ostream>

namespace vorpax::support {

struct HeapUsage {
  std::size_t blocks = 0;
  std::size_t bytes = 0;
  friend bool operator==(const HeapUsage&, const HeapUsage&) = default;
  friend std::ostream& operator<<(std::ostream& out, const HeapUsage& usage) {
    return out << usage.blocks << " blocks, " << usage.bytes << " bytes";
  }
};

HeapUsage heapUsage();

}  // namespace vorpax::support
