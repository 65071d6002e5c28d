#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sha256_thread.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace qelvo::platform {
namespace {

std::string digestOf(const std::string& bytes) {
  Sha256 sha;
  sha.update(bytes.data(), bytes.size());
  const std::optional<Sha256Digest> digest = sha.finish();
  return digest ? hexText(*digest) : "failed";
}

/// Bytes in which no block of 64 repeats, so that a piece hashed twice or skipped shows.
std::string varied(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

struct Vector {
  std::string bytes;
  const char* sha256;
};

// The published test vectors: empty input, one block, the padding spilling into a second
// block, and an input of many blocks.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, GivesThePublishedDigests) {
  for (const Vector& v : kVectors) EXPECT_EQ(digestOf(v.bytes), v.sha256) << v.bytes.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string bytes = varied(1000);
  const std::string whole = digestOf(bytes);
  // Splits inside a block, at block boundaries and around the padding's length field.
  for (const std::size_t first : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 511u, 999u, 1000u}) {
    Sha256 sha;
    sha.update(bytes.data(), first);
    sha.update(bytes.data() + first, 0);
    sha.update(bytes.data() + first, bytes.size() - first);
    EXPECT_EQ(hexText(sha.finish().value()), whole) << "split at " << first;
  }
}

TEST(Sha256, AgreesWithSha256sumOnAFile) {
#ifdef _WIN32
  GTEST_SKIP() << "sha256sum is a tool of the Linux build machine";
#else
  if (std::system("command -v sha256sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "sha256sum is not installed";
  const test::TempFolder folder;
  const std::string bytes = varied(3 * 65536 + 17);
  const std::string path = folder.write("some file.bin", bytes);
  const test::ProcessOutput tool = test::runProcess("sha256sum '" + path + "'", folder);
  ASSERT_EQ(tool.exitStatus, 0) << tool.err;
  EXPECT_EQ(tool.out.substr(0, 64), digestOf(bytes));
#endif
}

// Blocks handed to the thread in turn from two buffers, each refilled as soon as hand()
// returns for the other: a block still being hashed when its buffer is refilled would
// change the digest.
TEST(Sha256Thread, GivesTheDigestOfEveryBlockHandedInOrder) {
  struct Case {
    std::size_t bytes;
    std::size_t blockSize;
  };
  // Few hand-overs in all: each wakes a thread, which costs milliseconds under wine.
  for (const Case c : {Case{500, 1}, Case{10007, 64}, Case{1000003, 4099}, Case{5000015, std::size_t{1} << 20}}) {
    const std::string bytes = varied(c.bytes);
    Sha256Thread thread;
    std::vector<std::string> buffers(2, std::string(c.blockSize, '\0'));
    std::size_t which = 0;
    for (std::size_t at = 0; at < bytes.size(); at += c.blockSize) {
      std::string& buffer = buffers[which];
      const std::size_t n = std::min(c.blockSize, bytes.size() - at);
      buffer.assign(bytes, at, n);
      thread.hand(buffer.data(), n);
      which ^= 1;
    }
    EXPECT_EQ(thread.bytes(), bytes.size());
    EXPECT_EQ(hexText(thread.finish().value()), digestOf(bytes)) << "blocks of " << c.blockSize;
  }
}

TEST(Sha256Thread, NothingHandedIsTheEmptyDigest) {
  Sha256Thread thread;
  thread.hand("x", 0);
  EXPECT_EQ(hexText(thread.finish().value()), kVectors[0].sha256);
}

}  // namespace
}  // namespace qelvo::platform
