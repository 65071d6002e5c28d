#include "episode_file/episode_source.h"

#include <algorithm>
#include <cstring>

#ifdef QELVO_XXHASH_DISPATCH
// Debian's library, which picks the widest vector unit of the processor (SSE2, AVX2,
// AVX-512) when the program runs.
#define XXH_STATIC_LINKING_ONLY
#include <xxh_x86dispatch.h>
#else
// The header alone, with the vector unit that the build targets (SSE2 on x86-64).
#define XXH_INLINE_ALL
#include <xxhash.h>
#endif

namespace qelvo {

namespace {

/// A copy of `size` bytes in a buffer with kPadding line breaks after them.
LargeBuffer paddedCopy(const char* data, std::size_t size) {
  LargeBuffer buffer = allocateLarge(size + EpisodeSource::kPadding);
  if (size != 0) std::memcpy(buffer.get(), data, size);
  std::memset(buffer.get() + size, '\n', EpisodeSource::kPadding);
  return buffer;
}

}  // namespace

Result<std::shared_ptr<EpisodeSource>> EpisodeSource::open(const std::string& path, std::size_t blockSize) {
  Result<std::unique_ptr<platform::InputFile>> file = platform::InputFile::open(path);
  if (!file) return file.error();
  std::shared_ptr<EpisodeSource> source(new EpisodeSource);
  source->name_ = path;
  source->blockSize_ = std::max(blockSize, kMinBlockSize);
  if (file.value()->seekable()) {
    source->file_ = std::move(file.value());
    return source;
  }
  // Read once into memory, in blocks that double.
  std::size_t capacity = std::size_t{1} << 20;
  std::size_t size = 0;
  LargeBuffer data = allocateLarge(capacity + kPadding);
  for (;;) {
    if (size == capacity) {
      LargeBuffer grown = allocateLarge(2 * capacity + kPadding);
      std::memcpy(grown.get(), data.get(), size);
      data = std::move(grown);
      capacity *= 2;
    }
    Result<std::size_t> got = file.value()->read(size, data.get() + size, capacity - size);
    if (!got) return got.error();
    if (got.value() == 0) break;
    size += got.value();
  }
  std::memset(data.get() + size, '\n', kPadding);
  source->memory_ = std::move(data);
  source->memorySize_ = size;
  source->whole_ = true;
  return source;
}

std::shared_ptr<EpisodeSource> EpisodeSource::fromMemory(std::string_view content, std::string name,
                                                         std::size_t blockSize) {
  std::shared_ptr<EpisodeSource> source(new EpisodeSource);
  source->name_ = std::move(name);
  source->memory_ = paddedCopy(content.data(), content.size());
  source->memorySize_ = content.size();
  source->whole_ = blockSize == 0;
  source->blockSize_ = std::max(blockSize, kMinBlockSize);
  return source;
}

Result<std::size_t> EpisodeSource::read(std::uint64_t offset, char* into, std::size_t size) {
  if (file_) return file_->read(offset, into, size);
  if (offset >= memorySize_) return std::size_t{0};
  const std::size_t n = std::min<std::size_t>(size, memorySize_ - static_cast<std::size_t>(offset));
  std::memcpy(into, memory_.get() + offset, n);
  return n;
}

struct BlockReader::Hash {
  XXH3_state_t state;
};

BlockReader::BlockReader(EpisodeSource& source, std::uint64_t offset, bool hashing,
                         platform::Sha256Thread* sha256)
    : source_(&source), offset_(offset), sha256_(sha256) {
  if (const char* whole = source.whole()) {
    begin_ = whole + std::min<std::uint64_t>(offset, source.wholeSize());
    end_ = whole + source.wholeSize();
    final_ = true;
    if (sha256_ != nullptr) sha256_->hand(begin_, static_cast<std::size_t>(end_ - begin_));
    return;
  }
  capacity_ = bufferCapacity_ = source.blockSize();
  buffer_ = allocateLarge(capacity_ + EpisodeSource::kPadding);
  begin_ = end_ = buffer_.get();
  if (sha256_ != nullptr) {
    spare_ = allocateLarge(capacity_ + EpisodeSource::kPadding);
    spareCapacity_ = capacity_;
  }
  if (hashing) {
    hash_ = std::make_unique<Hash>();
    XXH3_64bits_reset(&hash_->state);
  }
}

BlockReader::~BlockReader() {
  if (sha256_ != nullptr) sha256_->wait();  // the block in hand may be this reader's
}

std::optional<RunError> BlockReader::advance(const char* from) {
  const auto kept = static_cast<std::size_t>(end_ - from);
  // One record fills the whole block: blocks from now on are twice as large.
  if (from == begin_ && kept == capacity_) capacity_ *= 2;
  if (sha256_ != nullptr) {
    // The block just worked on may still be in the digest's thread: the next one goes into
    // the spare buffer, which the thread is done with (the last hand() waited for it), and
    // the two take turns. The kept bytes are copied while the thread may read them too.
    if (spareCapacity_ < capacity_) {
      spare_ = allocateLarge(capacity_ + EpisodeSource::kPadding);
      spareCapacity_ = capacity_;
    }
    if (kept != 0) std::memcpy(spare_.get(), from, kept);
    std::swap(buffer_, spare_);
    std::swap(bufferCapacity_, spareCapacity_);
  } else if (bufferCapacity_ < capacity_) {
    LargeBuffer grown = allocateLarge(capacity_ + EpisodeSource::kPadding);
    if (kept != 0) std::memcpy(grown.get(), from, kept);
    buffer_ = std::move(grown);
    bufferCapacity_ = capacity_;
  } else if (kept != 0) {
    std::memmove(buffer_.get(), from, kept);
  }
  char* const data = buffer_.get();
  offset_ += static_cast<std::uint64_t>(from - begin_);
  Result<std::size_t> got = source_->read(offset_ + kept, data + kept, capacity_ - kept);
  if (!got) return got.error();
  if (hash_) XXH3_64bits_update(&hash_->state, data + kept, got.value());
  if (sha256_ != nullptr) sha256_->hand(data + kept, got.value());
  bytesRead_ += got.value();
  final_ = kept + got.value() < capacity_;
  begin_ = data;
  end_ = data + kept + got.value();
  std::memset(data + kept + got.value(), '\n', EpisodeSource::kPadding);
  return std::nullopt;
}

std::uint64_t BlockReader::digest() const { return hash_ ? XXH3_64bits_digest(&hash_->state) : 0; }

}  // namespace qelvo
