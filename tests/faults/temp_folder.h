#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace qelvo::faults {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Writes `bytes` to the file `name` in the folder and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

/// The whole content of a file.
std::string readBytes(const std::filesystem::path& file);
/// Writes `bytes` as the whole content of `file`.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

/// What a folder holds, one level deep: each name with the file's bytes, or "<folder>".
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshot(const std::filesystem::path& folder);

}  // namespace qelvo::faults
