#pragma once
#include <cstddef>
#include <memory>

namespace qelvo {

struct LargeBufferFree {
  void operator()(char* data) const;
};

/// A block of uninitialised bytes for a whole file or a whole column set.
using LargeBuffer = std::unique_ptr<char[], LargeBufferFree>;

/// Allocates `size` bytes. Large blocks are aligned for transparent huge pages where the
/// system has them, which spares one page fault per 4 KB when a big file is read.
/// Throws std::bad_alloc when memory runs out.
LargeBuffer allocateLarge(std::size_t size);

}  // namespace qelvo
