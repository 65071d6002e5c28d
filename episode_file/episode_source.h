#pragma once
// Where an episode file's bytes come from on each pass over them. A run passes over the file
// twice (to read the records, then to write them with their codes) instead of holding it in
// memory: a regular file is read again from the system's cache in small blocks, which stay
// in the processor's cache while they are worked on, and no memory the size of the file is
// ever touched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/column_memory.h"
#include "platform/platform.h"
#include "platform/run_error.h"
#include "platform/sha256_thread.h"

namespace qelvo {

/// The bytes of an episode file: a file read again for each pass, or content in memory.
class EpisodeSource {
 public:
  /// Bytes after every block's data: line breaks that stop the scans at the block's end
  /// without a bounds test in their inner loops.
  static constexpr std::size_t kPadding = 64;
  /// The block that a file is read in.
  static constexpr std::size_t kFileBlockSize = std::size_t{256} << 10;
  /// The smallest block (the first block always holds a byte-order mark whole).
  static constexpr std::size_t kMinBlockSize = 64;

  /// The episode file at `path` (UTF-8), read in blocks of `blockSize` bytes. A pipe or
  /// the like, which cannot be read twice, is read into memory once.
  static Result<std::shared_ptr<EpisodeSource>> open(const std::string& path,
                                                     std::size_t blockSize = kFileBlockSize);
  /// A copy of `content`; `name` stands for it in messages. With `blockSize` 0 every pass
  /// takes the content whole; otherwise it is handed out in blocks of that size, as a
  /// file is.
  static std::shared_ptr<EpisodeSource> fromMemory(std::string_view content, std::string name,
                                                   std::size_t blockSize = 0);

  [[nodiscard]] const std::string& name() const { return name_; }
  /// The whole content, followed by kPadding line breaks, when passes take it whole;
  /// nullptr when it is read in blocks.
  [[nodiscard]] const char* whole() const { return whole_ ? memory_.get() : nullptr; }
  [[nodiscard]] std::size_t wholeSize() const { return memorySize_; }
  [[nodiscard]] std::size_t blockSize() const { return blockSize_; }
  /// The number of bytes when the source was opened (a file may change afterwards).
  [[nodiscard]] std::uint64_t sizeWhenOpened() const { return file_ ? file_->size() : memorySize_; }
  /// Reads up to `size` bytes from `offset`; fewer only at the end.
  Result<std::size_t> read(std::uint64_t offset, char* into, std::size_t size);

 private:
  EpisodeSource() = default;

  std::string name_;
  std::unique_ptr<platform::InputFile> file_;  // or the content in memory:
  LargeBuffer memory_;
  std::size_t memorySize_ = 0;
  bool whole_ = false;
  std::size_t blockSize_ = kFileBlockSize;
};

/// Passes over a source from an offset, one block at a time. A block ends with kPadding
/// line breaks; advance() keeps the unfinished end of a block (a record that runs on into
/// the next) at the start of the next one.
class BlockReader {
 public:
  /// A reader at `offset`, with an empty block; the first advance() reads the first one.
  /// With `hashing`, every byte read counts towards digest(). With `sha256`, every byte
  /// read (a source in memory: all of it) is handed to that thread as it arrives; the
  /// thread must outlive the reader.
  BlockReader(EpisodeSource& source, std::uint64_t offset, bool hashing, platform::Sha256Thread* sha256 = nullptr);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  [[nodiscard]] const char* begin() const { return begin_; }
  [[nodiscard]] const char* end() const { return end_; }
  /// True when the block reaches the end of the source.
  [[nodiscard]] bool final() const { return final_; }
  /// The offset in the source of a byte of the block.
  [[nodiscard]] std::uint64_t offsetOf(const char* p) const { return offset_ + static_cast<std::uint64_t>(p - begin_); }
  /// Moves [from, end()) to the block's start and reads on after it; the block grows when
  /// `from` is its start and it is full. Call only while !final().
  std::optional<RunError> advance(const char* from);
  /// A digest of every byte read so far (with `hashing`), and their number.
  [[nodiscard]] std::uint64_t digest() const;
  [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  struct Hash;

  EpisodeSource* source_;
  LargeBuffer buffer_;
  std::size_t bufferCapacity_ = 0;  // bytes of buffer_ before its padding
  std::size_t capacity_ = 0;        // of a block: bufferCapacity_ or less
  // With `sha256`: the buffer that the next block is read into while the digest's thread
  // hashes the one before, and its capacity.
  LargeBuffer spare_;
  std::size_t spareCapacity_ = 0;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t offset_;  // of begin_ in the source
  bool final_ = false;
  std::uint64_t bytesRead_ = 0;
  std::unique_ptr<Hash> hash_;
  platform::Sha256Thread* sha256_;
};

}  // namespace qelvo
