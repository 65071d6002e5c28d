#pragma once
// Everything that differs between Windows and other systems: paths, files, renames.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/large_buffer.h"
#include "run/run_error.h"

namespace qelvo::platform {

/// A path from UTF-8 text, and back.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

/// A whole file read into memory, with `padding` spare bytes after its end.
struct FileBytes {
  LargeBuffer data;
  std::size_t size = 0;
};
/// Reads the file at `path` (UTF-8) in blocks, handing each block to `onBlock` while it is
/// still in the cache.
Result<FileBytes> readWholeFile(const std::string& path, std::size_t padding,
                                const std::function<void(const char*, std::size_t)>& onBlock);

/// A file that is written under a temporary name beside its destination and takes the
/// destination's name only when commit() succeeds. Destroyed uncommitted, it removes its
/// temporary file.
class AtomicFile {
 public:
  static Result<std::unique_ptr<AtomicFile>> create(const std::string& destination);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Appends bytes; false (with the reason kept for commit) when the system refuses them.
  bool write(const char* data, std::size_t size);
  /// Flushes, closes and renames over the destination.
  std::optional<RunError> commit();

 private:
  struct Handle;
  AtomicFile(std::string destination, std::filesystem::path temporary, std::unique_ptr<Handle> handle);
  void discard();

  std::string destination_;
  std::filesystem::path temporary_;
  std::unique_ptr<Handle> handle_;
  std::string writeFailure_;
  std::uint64_t written_ = 0;  // bytes written so far
};

/// The program's arguments (without the program name) as UTF-8 text.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// True when the stream is an interactive terminal that shows escape sequences (on Windows
/// a console, whose virtual-terminal processing this turns on).
bool isTerminal(std::FILE* stream);

/// A plain-words reason for the last failed system call (errno or its Windows equivalent).
std::string lastErrorText();

}  // namespace qelvo::platform
