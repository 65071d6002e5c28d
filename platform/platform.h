#pragma once
// Everything that differs between Windows and other systems: paths, files, renames.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/column_memory.h"
#include "platform/run_error.h"

namespace qelvo::platform {

/// A path from UTF-8 text, and back.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

/// A path as the system writes it, for showing to a person: on Windows with every "/" a
/// backslash (Qt's dialogs and users' scripts give "/"); elsewhere as given.
std::string systemPath(std::string_view utf8);

/// A file opened for reading.
class InputFile {
 public:
  /// Opens the file at `path` (UTF-8). Fails with the reason when it does not exist, is a
  /// folder or a device, or cannot be opened.
  static Result<std::unique_ptr<InputFile>> open(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// True for a regular file, which can be read again from any offset; false for a pipe
  /// and the like, which can be read only once, in order.
  [[nodiscard]] bool seekable() const { return seekable_; }
  /// The file's size when it was opened; 0 when the system gives none (a pipe).
  [[nodiscard]] std::uint64_t size() const { return size_; }
  /// Reads up to `size` bytes from `offset` into `into`: fewer only at the end of the file.
  /// A file that is not seekable must be read on from where the last read ended.
  Result<std::size_t> read(std::uint64_t offset, char* into, std::size_t size);

 private:
  InputFile(std::string path, std::FILE* file, bool seekable, std::uint64_t size)
      : path_(std::move(path)), file_(file), seekable_(seekable), size_(size) {}

  std::string path_;
  std::FILE* file_;
  bool seekable_;
  std::uint64_t size_;
};

/// A file that is written under a temporary name beside its destination and takes the
/// destination's name only when commit() succeeds. Destroyed uncommitted, it removes its
/// temporary file.
class AtomicFile {
 public:
  /// `what` names the file in the messages of failures, e.g. "the grouped file".
  static Result<std::unique_ptr<AtomicFile>> create(const std::string& destination,
                                                    std::string_view what = "the grouped file");
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Appends bytes; false (with the reason kept for commit) when the system refuses them.
  bool write(const char* data, std::size_t size);
  /// Flushes and closes the temporary file, and reports any failure of writing it (the
  /// temporary file is then removed). Called before commit when several files should all be
  /// complete on the disk before the first of them takes its name; commit calls it anyway.
  std::optional<RunError> finish();
  /// Finishes the file and renames it over the destination.
  std::optional<RunError> commit();
  /// Where the file is written until it takes its name.
  [[nodiscard]] const std::filesystem::path& temporaryPath() const { return temporary_; }

 private:
  struct Handle;
  AtomicFile(std::string destination, std::string_view what, std::filesystem::path temporary,
             std::unique_ptr<Handle> handle);
  void discard();
  friend class FileSet;

  std::string destination_;
  std::string what_;
  bool closed_ = false;
  std::filesystem::path temporary_;
  std::unique_ptr<Handle> handle_;
  std::string writeFailure_;
};

/// Files written under temporary names that take their names together: a run's grouped
/// file, problem list and reports are one set, all of them new or none. Destroyed before
/// commit, or when commit fails, it removes every temporary file of the set.
class FileSet {
 public:
  FileSet() = default;
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  /// Adds a file whose writing is done (nothing is written to it after this).
  void add(std::unique_ptr<AtomicFile> file);
  /// Finishes every file, then gives each its name. When a file cannot be finished or named,
  /// the files that were at the destinations stay as they were and the failure names the
  /// file concerned. Ctrl-C or a signal that comes meanwhile takes effect once it is done.
  std::optional<RunError> commit();

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
};

/// What a person is told when the file that `what` names could not be written, the system
/// having said `systemText`.
std::string writeFailureReason(std::string_view what, const std::string& systemText);

/// Why a finished file could not take its destination's name, and what to do: from the
/// Windows error code of the rename (elsewhere 0) and whether the destination is marked
/// read-only, which Windows refuses to replace.
std::string replaceFailureReason(std::string_view what, unsigned long systemError, bool destinationReadOnly,
                                 const std::string& systemText);

/// The program's arguments (without the program name) as UTF-8 text.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// True when the stream is an interactive terminal that shows escape sequences (on Windows
/// a console, whose virtual-terminal processing this turns on).
bool isTerminal(std::FILE* stream);

/// The width in characters of the terminal that `stream` writes to; 0 when it is none or
/// does not tell.
int terminalColumns(std::FILE* stream);

/// A plain-words reason for the last failed system call (errno or its Windows equivalent).
std::string lastErrorText();

}  // namespace qelvo::platform
