#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::test {

/// A fresh folder, named `name` (UTF-8), inside a unique folder under the system's
/// temporary folder; removed with its content at destruction.
class TestFolder {
 public:
  explicit TestFolder(std::string_view name);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  /// The folder as UTF-8 text, as a user would type it (backslashes on Windows).
  [[nodiscard]] std::string text() const;
  /// The UTF-8 path of `name` inside the folder, joined with the platform's separator.
  [[nodiscard]] std::string pathOf(std::string_view name) const;
  [[nodiscard]] const std::filesystem::path& path() const { return folder_; }

  /// Writes `bytes` exactly to the file `name` in the folder.
  void write(std::string_view name, std::string_view bytes) const;
  /// The exact bytes of the file `name` in the folder.
  [[nodiscard]] std::string read(std::string_view name) const;
  /// The names of the folder's entries as the system lists them, sorted.
  [[nodiscard]] std::vector<std::filesystem::path> entries() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path folder_;
};

}  // namespace qelvo::test
