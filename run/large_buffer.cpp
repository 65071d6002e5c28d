#include "run/large_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qelvo {

void LargeBufferFree::operator()(char* data) const { std::free(data); }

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
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size >= kHugePage / 4) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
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

/// The block that handOn() keeps on a thread.
struct HandedOn {
  char* block = nullptr;
  std::size_t size = 0;
  bool keepNext = false;
  ~HandedOn() { LargeBufferFree()(block); }
};
thread_local HandedOn handedOn;

// Only blocks of the huge-page class are worth taking over.
constexpr std::size_t kSmallestHandedOn = std::size_t{512} << 10;

}  // namespace

char* allocateColumnBytes(std::size_t size) {
  HandedOn& kept = handedOn;
  if (kept.block != nullptr && size >= kSmallestHandedOn && size <= kept.size) {
    char* const block = kept.block;
    kept.block = nullptr;
    kept.size = 0;
    return block;
  }
  return allocateLargeBytes(size);
}

void freeColumnBytes(char* data, std::size_t size) noexcept {
  HandedOn& kept = handedOn;
  if (kept.keepNext) {
    kept.keepNext = false;
    releaseHandedOn();
    kept.block = data;
    kept.size = size;
    return;
  }
  LargeBufferFree()(data);
}

void keepNextFreedColumn() noexcept { handedOn.keepNext = true; }

void releaseHandedOn() noexcept {
  LargeBufferFree()(handedOn.block);
  handedOn.block = nullptr;
  handedOn.size = 0;
}

void releasePages(char* begin, std::size_t size) {
#ifdef __linux__
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace qelvo
