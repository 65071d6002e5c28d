#include "run/large_buffer.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qelvo {

void LargeBufferFree::operator()(char* data) const { std::free(data); }

LargeBuffer allocateLarge(std::size_t size) { return LargeBuffer(allocateLargeBytes(size)); }

char* allocateLargeBytes(std::size_t size) {
  if (size == 0) size = 1;
#ifdef __linux__
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size >= 2 * kHugePage) {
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

}  // namespace qelvo
