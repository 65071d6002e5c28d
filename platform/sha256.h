#pragma once
// SHA-256 from the system's own cryptographic library: OpenSSL's libcrypto, or Windows' CNG.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/run_error.h"

namespace qelvo::platform {

/// The 32 bytes of a SHA-256 digest.
using Sha256Digest = std::array<std::uint8_t, 32>;

/// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string hexText(const Sha256Digest& digest);

/// The failure of a run whose digest of `file` (the file read or one written) could not be
/// taken: one wording wherever the digest is taken.
RunError digestFailed(std::string file);

/// A SHA-256 digest taken piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  /// Adds `size` bytes at `data`.
  void update(const void* data, std::size_t size);
  /// The digest of every byte added; std::nullopt when the library failed on the way (it
  /// has no reason to, short of a broken installation). Call once.
  std::optional<Sha256Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qelvo::platform
