#include "run/large_buffer.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qelvo {

void LargeBufferFree::operator()(char* data) const { std::free(data); }

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

/// The bytes that allocateLargeBytes(size) gives: whole huge pages from a quarter of one up.
std::size_t allocatedSize(std::size_t size) {
#ifdef __linux__
  if (size >= kHugePage / 4) return (size + kHugePage - 1) / kHugePage * kHugePage;
#endif
  return size;
}

}  // namespace

LargeBuffer allocateLarge(std::size_t size) { return LargeBuffer(allocateLargeBytes(size)); }

char* allocateLargeBytes(std::size_t size) {
#ifdef __GLIBC__
  // A fixed threshold keeps every large block in a mapping of its own, so that freeing it
  // gives its memory back at once (glibc otherwise raises the threshold after the first
  // large free and keeps later blocks in its heap).
  static const bool fixedThreshold = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
  (void)fixedThreshold;
#endif
  if (size == 0) size = 1;
#ifdef __linux__
  if (size >= kHugePage / 4) {
    const std::size_t rounded = allocatedSize(size);
    void* data = nullptr;
    if (posix_memalign(&data, kHugePage, rounded) != 0) throw std::bad_alloc();
    madvise(data, rounded, MADV_HUGEPAGE);  // a hint; without it the block is still fine
    return static_cast<char*>(data);
  }
#endif
  void* data = std::malloc(size);
  if (data == nullptr) throw std::bad_alloc();
  return static_cast<char*>(data);
}

namespace {

/// The block that handOn() keeps on a thread, and the part of a block lent to its next column.
struct HandedOn {
  char* block = nullptr;
  std::size_t size = 0;
  bool keepNext = false;
  char* offered = nullptr;  // lent to the next column
  std::size_t offeredSize = 0;
  char* lent = nullptr;  // taken by a column
  ~HandedOn() { LargeBufferFree()(block); }
};
thread_local HandedOn handedOn;

// Only blocks of the huge-page class are worth taking over.
constexpr std::size_t kSmallestHandedOn = std::size_t{512} << 10;

}  // namespace

char* allocateColumnBytes(std::size_t size) {
  HandedOn& kept = handedOn;
  if (size < kSmallestHandedOn) return allocateLargeBytes(size);
  if (kept.block != nullptr && size <= kept.size) {
    char* const block = kept.block;
    kept.block = nullptr;
    kept.size = 0;
    return block;
  }
  char* const offered = std::exchange(kept.offered, nullptr);
  if (offered != nullptr && size <= kept.offeredSize && kept.lent == nullptr) {
    kept.lent = offered;
    return offered;
  }
  return allocateLargeBytes(size);
}

void freeColumnBytes(char* data, std::size_t size) noexcept {
  HandedOn& kept = handedOn;
  if (data != nullptr && data == kept.lent) {  // the lender frees it
    kept.lent = nullptr;
    kept.keepNext = false;
    return;
  }
  if (kept.keepNext) {
    kept.keepNext = false;
    releaseHandedOn();
    kept.block = data;
    kept.size = allocatedSize(size);
    return;
  }
  LargeBufferFree()(data);
}

void lendToNextColumn(char* begin, std::size_t size) noexcept {
  // Columns of doubles need their alignment; a cache line gives every type its own.
  constexpr std::uintptr_t kAlign = 64;
  const auto aligned = (reinterpret_cast<std::uintptr_t>(begin) + kAlign - 1) & ~(kAlign - 1);
  const std::size_t skipped = aligned - reinterpret_cast<std::uintptr_t>(begin);
  if (size <= skipped) return;
  handedOn.offered = reinterpret_cast<char*>(aligned);
  handedOn.offeredSize = size - skipped;
}

void withdrawLending(const char* blockBegin, const char* blockEnd) noexcept {
  HandedOn& kept = handedOn;
  if (kept.offered >= blockBegin && kept.offered < blockEnd) kept.offered = nullptr;
  assert(!(kept.lent >= blockBegin && kept.lent < blockEnd) && "a column outlives the block it borrowed from");
}

void keepNextFreedColumn() noexcept { handedOn.keepNext = true; }

void releaseHandedOn() noexcept {
  LargeBufferFree()(handedOn.block);
  handedOn.block = nullptr;
  handedOn.size = 0;
}

}  // namespace qelvo
