#include "platform/sha256_thread.h"

#include <new>

namespace qelvo::platform {

Sha256Thread::Sha256Thread() {
  thread_.hand([this] {
    try {
      sha_.emplace();
    } catch (const std::bad_alloc&) {
      // No digest then: finish() says so, and the blocks are still taken and let go.
    }
  });
}

void Sha256Thread::hand(const char* data, std::size_t size) {
  if (size == 0) return;
  thread_.hand([this, data, size] {
    if (sha_) sha_->update(data, size);
  });
  bytes_ += size;
}

void Sha256Thread::wait() { thread_.wait(); }

std::optional<Sha256Digest> Sha256Thread::finish() {
  wait();
  // The thread touches the digest only while a block is in hand, and none is.
  return sha_ ? sha_->finish() : std::nullopt;
}

}  // namespace qelvo::platform
