/*
 * Replaces the ordinary global operator new and delete with versions that count what is live. The
 * new forms go through allocate, which stores the requested size in front of the block and adds to
 * two counters; the delete forms go through release, which steps back to that size and takes it
 * off again. heapUsage reads the two counters, so a test can compare two moments.
 */
#include "support/heap_usage.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vorpax::support {

namespace {

std::atomic<std::size_t> liveBlocks{0};
std::atomic<std::size_t> liveBytes{0};

// Every block carries its size in front, so that unsized deletes can count too;
// the header keeps the block aligned for any fundamental type.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) noexcept {
  // With a 16-byte header, a request for 40 bytes takes 56 from malloc but counts as 40. A request
  // for 0 still gets a block of its own.
  void* base = std::malloc(size + kHeader);
  // A failed request leaves both counters as they were.
  if (base == nullptr) return nullptr;
  *static_cast<std::size_t*>(base) = size;
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
  liveBytes.fetch_add(size, std::memory_order_relaxed);
  return static_cast<char*>(base) + kHeader;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  void* base = static_cast<char*>(p) - kHeader;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  // The size must be read before the free, since it lies inside the block being freed.
  liveBytes.fetch_sub(*static_cast<std::size_t*>(base), std::memory_order_relaxed);
  std::free(base);
}

void* allocateOrThrow(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

HeapUsage heapUsage() {
  return {liveBlocks.load(std::memory_order_relaxed), liveBytes.load(std::memory_order_relaxed)};
}

}  // namespace vorpax::support

// The ordinary forms; the aligned ones keep the library's own pairing.
void* operator new(std::size_t size) {
  return vorpax::support::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return vorpax::support::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return vorpax::support::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return vorpax::support::allocate(size);
}
void operator delete(void* p) noexcept {
  vorpax::support::release(p);
}
void operator delete[](void* p) noexcept {
  vorpax::support::release(p);
}
// The size passed in is ignored: the header already holds it.
void operator delete(void* p, std::size_t) noexcept {
  vorpax::support::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  vorpax::support::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  vorpax::support::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  vorpax::support::release(p);
}
