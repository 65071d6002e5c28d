#pragma once
#include <cassert>
#include <cstddef>
#include <memory>
#include <memory_resource>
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

/// The raw form of allocateLarge; free with LargeBufferFree.
char* allocateLargeBytes(std::size_t size);

/// The memory that one run's columns come from. A column made through it gets a fresh
/// block from the system, unless the run has said that memory an earlier column is done
/// with serves the next one:
/// - keep(column) empties the column and keeps its block for the next large column that
///   fits, of any type;
/// - lend(part) offers a part of a live block of this memory, which no stage reads any more,
///   to the next large column that fits; that column must go before the block does.
/// Memory that has been written once costs less than fresh memory, which the system must
/// clear first. Every column made through a ColumnMemory must go before it.
class ColumnMemory final : public std::pmr::memory_resource {
 public:
  ColumnMemory() = default;
  ColumnMemory(const ColumnMemory&) = delete;
  ColumnMemory& operator=(const ColumnMemory&) = delete;
  ~ColumnMemory() override;

  /// The memory of columns made without a ColumnMemory: fresh blocks, freed when given back.
  static std::pmr::memory_resource& system();

  /// Empties `column`, made through this memory, and keeps its block for the next large
  /// column that fits. One block is kept at a time; one kept before and not taken is freed.
  template <class AnyColumn>
  void keep(AnyColumn& column) {
    if (column.capacity() == 0) return;
    assert(column.get_allocator().memory() == this && "a column kept by a memory it does not come from");
    keepNextFreed_ = true;
    AnyColumn(column.get_allocator()).swap(column);  // the old block goes back with the temporary
  }

  /// Offers [begin, begin + size), a part of a live block of this memory, to the next large
  /// column made through it: that column takes the part instead of fresh memory when it fits.
  /// The offer ends with that column, taken or not, and when the block goes.
  void lend(char* begin, std::size_t size) noexcept;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* data, std::size_t bytes, std::size_t alignment) override;
  [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  void freeKept() noexcept;

  char* kept_ = nullptr;  // the block that keep() kept
  std::size_t keptSize_ = 0;
  bool keepNextFreed_ = false;
  char* offered_ = nullptr;  // the part that lend() offers
  std::size_t offeredSize_ = 0;
  char* lent_ = nullptr;  // the part that a column took
};

/// An allocator of per-record columns, through a memory resource (ColumnMemory::system()
/// unless given). Columns that are moved or swapped take their memory along.
template <class T>
class ColumnAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ColumnAllocator() noexcept : memory_(&ColumnMemory::system()) {}
  ColumnAllocator(std::pmr::memory_resource& memory) noexcept : memory_(&memory) {}  // NOLINT: a column made with a memory
  template <class U>
  ColumnAllocator(const ColumnAllocator<U>& other) noexcept : memory_(other.memory()) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) { return static_cast<T*>(memory_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T* data, std::size_t n) noexcept { memory_->deallocate(data, n * sizeof(T), alignof(T)); }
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

  [[nodiscard]] std::pmr::memory_resource* memory() const noexcept { return memory_; }
  template <class U>
  friend bool operator==(const ColumnAllocator& a, const ColumnAllocator<U>& b) noexcept {
    return a.memory() == b.memory();
  }

 private:
  std::pmr::memory_resource* memory_;
};

/// One value per record.
template <class T>
using Column = std::vector<T, ColumnAllocator<T>>;

/// Gives `column`'s block back to the memory it came from.
template <class T>
void freeColumn(Column<T>& column) {
  Column<T>(column.get_allocator()).swap(column);
}

}  // namespace qelvo
