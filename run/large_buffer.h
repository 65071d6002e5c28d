#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qelvo {

struct LargeBufferFree {
  void operator()(char* data) const;
};

/// A block of uninitialised bytes: a read block, or a whole column set.
using LargeBuffer = std::unique_ptr<char[], LargeBufferFree>;

/// Allocates `size` bytes. Blocks from 512 KB up are aligned for transparent huge pages
/// where the system has them, which spares one page fault per 4 KB when a column is filled.
/// Throws std::bad_alloc when memory runs out.
LargeBuffer allocateLarge(std::size_t size);

/// The raw form of allocateLarge, for LargeAllocator; free with LargeBufferFree.
char* allocateLargeBytes(std::size_t size);

/// The raw forms of LargeAllocator's calls: a block of `size` bytes, which may be one that
/// handOn() kept, and giving a block back, which handOn() may keep.
char* allocateColumnBytes(std::size_t size);
void freeColumnBytes(char* data, std::size_t size) noexcept;
/// Keeps the next block given back by freeColumnBytes on this thread, instead of freeing it.
void keepNextFreedColumn() noexcept;
/// Frees the block that handOn() kept on this thread and that no column has taken.
void releaseHandedOn() noexcept;

/// Lends [begin, begin + size), a part of a larger block that no stage reads any more, to
/// the next large column made on this thread, when it fits: that column takes the part's
/// memory instead of fresh memory. The offer ends with that column, taken or not. A column
/// that took the part must be gone before the block that holds it; withdrawLending() ends an
/// offer not yet taken when that block goes.
void lendToNextColumn(char* begin, std::size_t size) noexcept;
void withdrawLending(const char* blockBegin, const char* blockEnd) noexcept;

/// An allocator for per-record columns: large ones get huge pages like LargeBuffer.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}  // NOLINT: rebinding converts implicitly
  T* allocate(std::size_t n) { return reinterpret_cast<T*>(allocateColumnBytes(n * sizeof(T))); }
  void deallocate(T* data, std::size_t n) noexcept { freeColumnBytes(reinterpret_cast<char*>(data), n * sizeof(T)); }
  /// An element made without a value is default-initialised, which leaves a number as it
  /// is instead of zeroing it: the stage that sizes a column writes every element, and
  /// zeroing first would pass over the column's memory twice.
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

/// One value per record.
template <class T>
using Column = std::vector<T, LargeAllocator<T>>;

/// Empties `column` and keeps its memory for the next large column or block made on this
/// thread that fits in it, of any type, instead of giving it back to the system: memory that
/// has been written once costs less than fresh memory, which the system must clear first.
/// One block is kept at a time; a block kept before and not taken is freed.
template <class T>
void handOn(Column<T>& column) {
  if (column.capacity() == 0) return;
  keepNextFreedColumn();
  Column<T>().swap(column);  // the old storage goes with the temporary
}

}  // namespace qelvo
