#include "platform/sha256_thread.h"

#include <new>

namespace qelvo::platform {

Sha256Thread::Sha256Thread() : thread_([this] { work(); }) {}

Sha256Thread::~Sha256Thread() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return data_ == nullptr; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Sha256Thread::work() {
  try {
    sha_.emplace();
  } catch (const std::bad_alloc&) {
    // No digest then: finish() says so, and the blocks are still taken and let go.
  }
  std::unique_lock lock(mutex_);
  ready_ = true;
  changed_.notify_all();
  for (;;) {
    changed_.wait(lock, [this] { return data_ != nullptr || stopping_; });
    if (data_ == nullptr) return;  // stopping, nothing in hand
    const char* const data = data_;
    const std::size_t size = size_;
    lock.unlock();
    if (sha_) sha_->update(data, size);
    lock.lock();
    data_ = nullptr;
    changed_.notify_all();
  }
}

void Sha256Thread::hand(const char* data, std::size_t size) {
  if (size == 0) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return data_ == nullptr; });
    data_ = data;
    size_ = size;
  }
  bytes_ += size;
  changed_.notify_all();
}

void Sha256Thread::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_ && data_ == nullptr; });
}

std::optional<Sha256Digest> Sha256Thread::finish() {
  wait();
  // The thread touches the digest only while a block is in hand, and none is.
  return sha_ ? sha_->finish() : std::nullopt;
}

}  // namespace qelvo::platform
