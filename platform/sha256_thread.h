#pragma once
// A SHA-256 digest taken on a thread of its own, so that a run which reads or writes a
// file at a gigabyte a second is not held up by hashing the same bytes at about the same
// speed: the caller hands over each block as it is done with it and goes on.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/job_thread.h"
#include "platform/sha256.h"

namespace qelvo::platform {

class Sha256Thread {
 public:
  Sha256Thread();
  Sha256Thread(const Sha256Thread&) = delete;
  Sha256Thread& operator=(const Sha256Thread&) = delete;

  /// Adds `size` bytes at `data` to the digest, on the thread. The bytes must stay as they
  /// are until the next hand() or wait() returns: hand() first waits until the block handed
  /// before is hashed, so a caller that alternates two blocks never waits for the one it is
  /// about to fill.
  void hand(const char* data, std::size_t size);
  /// Waits until every block handed is hashed; the caller may then change or free them.
  void wait();
  /// The digest of every byte handed (waits for them), or std::nullopt when the library
  /// failed. Call once; hand nothing after it.
  std::optional<Sha256Digest> finish();
  /// The number of bytes handed so far.
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }

 private:
  // Made on the thread: the library's first use loads its configuration (about 5 million
  // instructions), which the caller need not wait for.
  std::optional<Sha256> sha_;
  std::uint64_t bytes_ = 0;
  JobThread thread_;  // last: its end waits for the block in hand
};

}  // namespace qelvo::platform
