/*
 * Takes SHA-256 digests through the system's library: CNG on Windows, elsewhere libcrypto, loaded
 * at run time. Sha256 forwards to a State that has one form per platform, each owning the
 * library's handles. A failure in setup or in an update is kept in State's failed flag, later
 * updates then do nothing, and finish() gives std::nullopt, so a caller need check only the end
 * result. digestFailed and hexText turn the two outcomes into text.
 */
#include "platform/sha256.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>
#else
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#endif

namespace qelvo::platform {

RunError digestFailed(std::string file) {
  return RunError{std::move(file), 0, "its SHA-256 digest could not be taken (the system's cryptographic library "
                                      "failed); repair or reinstall OpenSSL, or run without a report"};
}

std::string hexText(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // The high half comes first: 0xAF gives digit 10, "a", then digit 15, "f".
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
    // The || stops at the first failure, so no hash is created without an open provider.
    failed = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
             !BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  }
  // Either handle may still be null after a failed setup; the hash goes before the provider it was
  // created from.
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  void update(const std::uint8_t* data, std::size_t size) {
    // CNG takes at most 4 GB a call.
    while (size != 0 && !failed) {
      // 5,000,000,000 bytes go as 4,294,967,295 and then 705,032,705.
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

namespace {

// Two steps, because # does not expand its argument: used directly it would give the macro's name
// instead of its value.
#define QELVO_TEXT_OF(x) #x
#define QELVO_TEXT(x) QELVO_TEXT_OF(x)

/// libcrypto's digest functions, from the library loaded when the first digest is taken
/// rather than with the program: mapping and relocating it costs each start a few
/// milliseconds, more than grouping a small file takes, and most runs take no digest.
struct Crypto {
  // decltype uses only the function's type, so these members need no linking against libcrypto.
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) finish = nullptr;

  /// Whether the library and every function were found.
  [[nodiscard]] bool loaded() const {
    return newContext != nullptr && freeContext != nullptr && sha256 != nullptr && init != nullptr &&
           update != nullptr && finish != nullptr;
  }
};

/// The library of the version the program was built against, loaded once (and kept).
const Crypto& crypto() {
  static const Crypto functions = [] {
    Crypto c;
    void* const library = dlopen("libcrypto.so." QELVO_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    // With every pointer still null, loaded() is false and each State starts out failed.
    if (library == nullptr) return c;
    const auto find = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    };
    find(c.newContext, "EVP_MD_CTX_new");
    find(c.freeContext, "EVP_MD_CTX_free");
    find(c.sha256, "EVP_sha256");
    find(c.init, "EVP_DigestInit_ex");
    find(c.update, "EVP_DigestUpdate");
    find(c.finish, "EVP_DigestFinal_ex");
    return c;
  }();
  return functions;
}

}  // namespace

struct Sha256::State {
  const Crypto& library = crypto();
  // The members initialise in declaration order, each relying on the one before: a non-null
  // context implies that every function was found.
  EVP_MD_CTX* context = library.loaded() ? library.newContext() : nullptr;
  bool failed = context == nullptr || library.init(context, library.sha256(), nullptr) != 1;

  State() = default;
  ~State() {
    if (context != nullptr) library.freeContext(context);
  }
  void update(const std::uint8_t* data, std::size_t size) {
    if (!failed && size != 0) failed = library.update(context, data, size) != 1;
  }
  bool finish(Sha256Digest& digest) {
    unsigned int size = 0;
    return !failed && library.finish(context, digest.data(), &size) == 1 && size == digest.size();
  }
};

#endif

// These members are defined here, where State is complete, as unique_ptr needs to delete it. A
// moved-from Sha256 holds no State, so update() and finish() must not be called on it.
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
