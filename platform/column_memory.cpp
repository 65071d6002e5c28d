#include "platform/column_memory.h"

#include <cstdint>
#include <cstdlib>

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

// Only blocks of the huge-page class are worth taking over.
constexpr std::size_t kSmallestTakenOver = std::size_t{512} << 10;

/// The bytes that allocateLargeBytes(size) gives: whole huge pages from a quarter of one up.
std::size_t allocatedSize(std::size_t size) {
#ifdef __linux__
  if (size >= kHugePage / 4) return (size + kHugePage - 1) / kHugePage * kHugePage;
#endif
  return size;
}

/// Fresh blocks, given back to the system when freed.
class SystemColumnMemory final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t) override { return allocateLargeBytes(bytes); }
  void do_deallocate(void* data, std::size_t, std::size_t) override { LargeBufferFree()(static_cast<char*>(data)); }
  [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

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

std::pmr::memory_resource& ColumnMemory::system() {
  static SystemColumnMemory memory;
  return memory;
}

ColumnMemory::~ColumnMemory() {
  assert(lent_ == nullptr && "a column that took a lent part outlives its memory");
  freeKept();
}

void ColumnMemory::lend(char* begin, std::size_t size) noexcept {
  // Columns of doubles need their alignment; a cache line gives every type its own.
  constexpr std::uintptr_t kAlign = 64;
  const auto aligned = (reinterpret_cast<std::uintptr_t>(begin) + kAlign - 1) & ~(kAlign - 1);
  const std::size_t skipped = aligned - reinterpret_cast<std::uintptr_t>(begin);
  if (size <= skipped) return;
  offered_ = reinterpret_cast<char*>(aligned);
  offeredSize_ = size - skipped;
}

void* ColumnMemory::do_allocate(std::size_t bytes, std::size_t) {
  if (bytes < kSmallestTakenOver) return allocateLargeBytes(bytes);
  if (kept_ != nullptr && bytes <= keptSize_) {
    keptSize_ = 0;
    return std::exchange(kept_, nullptr);
  }
  char* const offered = std::exchange(offered_, nullptr);
  if (offered != nullptr && bytes <= offeredSize_ && lent_ == nullptr) {
    lent_ = offered;
    return offered;
  }
  return allocateLargeBytes(bytes);
}

void ColumnMemory::do_deallocate(void* data, std::size_t bytes, std::size_t) {
  char* const block = static_cast<char*>(data);
  if (block != nullptr && block == lent_) {  // the part goes back to the block it was lent from
    lent_ = nullptr;
    keepNextFreed_ = false;
    return;
  }
  const std::size_t size = allocatedSize(bytes);
  if (offered_ >= block && offered_ < block + size) offered_ = nullptr;
  assert(!(lent_ >= block && lent_ < block + size) && "a column outlives the block it borrowed from");
  if (std::exchange(keepNextFreed_, false)) {
    freeKept();
    kept_ = block;
    keptSize_ = size;
    return;
  }
  LargeBufferFree()(block);
}

void ColumnMemory::freeKept() noexcept {
  LargeBufferFree()(kept_);
  kept_ = nullptr;
  keptSize_ = 0;
}

}  // namespace qelvo
