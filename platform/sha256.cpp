#include "platform/sha256.h"

#include <algorithm>
#include <limits>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace qelvo::platform {

std::string hexText(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

#ifdef _WIN32

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;

  State() {
    failed = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
             !BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  }
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  void update(const std::uint8_t* data, std::size_t size) {
    // CNG takes at most 4 GB a call.
    while (size != 0 && !failed) {
      const auto n = static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
      failed = !BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(data), n, 0));
      data += n;
      size -= n;
    }
  }
  bool finish(Sha256Digest& digest) {
    return !failed && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  }
};

#else

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool failed = context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;

  State() = default;
  ~State() { EVP_MD_CTX_free(context); }
  void update(const std::uint8_t* data, std::size_t size) {
    if (!failed && size != 0) failed = EVP_DigestUpdate(context, data, size) != 1;
  }
  bool finish(Sha256Digest& digest) {
    unsigned int size = 0;
    return !failed && EVP_DigestFinal_ex(context, digest.data(), &size) == 1 && size == digest.size();
  }
};

#endif

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, std::size_t size) {
  state_->update(static_cast<const std::uint8_t*>(data), size);
}

std::optional<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  if (!state_->finish(digest)) return std::nullopt;
  return digest;
}

}  // namespace qelvo::platform
