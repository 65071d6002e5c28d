#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace qelvo::faults {

/// A small tmpfs mounted on a fresh folder, in a mount namespace private to this test
/// process: a test can fill it up or make it read-only without touching the machine's
/// mounts, and it vanishes with the process. Needs root, or unprivileged user namespaces.
class ScratchFileSystem {
 public:
  /// Mounts `bytes` of tmpfs; nullptr, with `why` set, when this process may not mount.
  static std::unique_ptr<ScratchFileSystem> mount(std::size_t bytes, std::string& why);
  ~ScratchFileSystem();
  ScratchFileSystem(const ScratchFileSystem&) = delete;
  ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  /// Remounts it read-only; false, with `why` set, when that fails.
  bool makeReadOnly(std::string& why);

 private:
  ScratchFileSystem(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)), bytes_(bytes) {}

  std::filesystem::path folder_;
  std::size_t bytes_;
};

}  // namespace qelvo::faults
