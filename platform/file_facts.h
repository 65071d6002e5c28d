#pragma once
// What names a file beyond doubt in a run's report, so that a person can check later that
// a file is the one the run read or wrote (sha256sum gives the same digest). The writers of
// the grouped file and the problem list give their files' path, bytes and digest in it too.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qelvo::platform {

struct FileFacts {
  /// Absolute, in the system's form (UTF-8); as the run named the file until factsOfFile
  /// has made it absolute.
  std::string path;
  /// The bytes the digest is of.
  std::uint64_t bytes = 0;
  /// The file's modification time, ISO 8601 in UTC to the second ("2026-03-05T13:07:09Z");
  /// empty when the system gives none.
  std::string modified;
  /// SHA-256 of the bytes, 64 lower-case hexadecimal digits.
  std::string sha256;
};

/// The facts of the file at `path` (UTF-8) whose `bytes` bytes hashed to `sha256`: its
/// absolute path and its modification time, read from the file system now; from
/// `writtenAt` when the file still waits there for its name.
FileFacts factsOfFile(const std::string& path, std::uint64_t bytes, std::string sha256,
                      const std::filesystem::path& writtenAt = {});

/// `when` as ISO 8601 in UTC to the second: "2026-03-05T13:07:09Z".
std::string utcDateTime(std::chrono::system_clock::time_point when);

}  // namespace qelvo::platform
