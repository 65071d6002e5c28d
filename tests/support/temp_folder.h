#pragma once
// Folders and files for tests, on Linux and on Windows. Names and paths are UTF-8.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::test {

/// A fresh folder under the system's temporary folder, removed with everything in it at
/// destruction, also where a test took write permission away from a folder inside.
class TempFolder {
 public:
  /// With a `name` (which may hold blanks and non-ASCII letters) the folder is one of that
  /// name inside a unique folder; without, the unique folder itself.
  explicit TempFolder(std::string_view name = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The path of `name` inside the folder (of the folder itself when empty) as a user
  /// would type it: the folder with the system's separators (backslashes on Windows),
  /// then `name` as given.
  [[nodiscard]] std::string path(std::string_view name = {}) const;
  /// The same place as a path for std::filesystem and system calls.
  [[nodiscard]] std::filesystem::path fsPath(std::string_view name = {}) const;

  /// Writes exactly `bytes` to the file `name` (creating the folders it is in) and
  /// returns its path().
  std::string write(std::string_view name, std::string_view bytes) const;
  /// The exact bytes of the file `name`.
  [[nodiscard]] std::string read(std::string_view name) const;
  /// The names in the folder, or in its sub-folder `name`, as the system lists them, sorted.
  [[nodiscard]] std::vector<std::string> entries(std::string_view name = {}) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path folder_;
};

/// The whole content of a file.
std::string readBytes(const std::filesystem::path& file);
/// Writes `bytes` as the whole content of `file`.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

/// What a folder holds, one level deep: each name with the file's bytes, or "<folder>".
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshot(const std::filesystem::path& folder);

}  // namespace qelvo::test
