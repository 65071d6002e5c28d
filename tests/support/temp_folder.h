#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qelvo::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    root_ = std::filesystem::temp_directory_path() / ("qelvo-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(root_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The UTF-8 path of `name` inside the folder.
  [[nodiscard]] std::string path(const std::string& name = "") const {
    const std::u8string text = (name.empty() ? root_ : root_ / name).u8string();
    return {text.begin(), text.end()};
  }
  /// Writes `content` to `name` (creating sub-folders) and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    const std::filesystem::path file = root_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return path(name);
  }
  [[nodiscard]] std::string read(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// Names in the folder, sorted.
  [[nodiscard]] std::vector<std::string> entries() const { return entriesOf(path()); }
  static std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace qelvo::test
