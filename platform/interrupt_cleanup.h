#pragma once
// Temporary files that a program stopped by Ctrl-C or a signal removes before it ends.
#include <filesystem>

namespace qelvo::platform {

/// A temporary file that an interrupt removes until it is forgotten. At most a few dozen are
/// remembered at once; one past that is not removed by an interrupt (a run writes four).
class InterruptCleanup {
 public:
  /// Remembers `path`. Made before the file is created, so that no moment passes in which
  /// the file exists unremembered.
  explicit InterruptCleanup(const std::filesystem::path& path);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  /// Windows: the file is open through `fileHandle` (a HANDLE with DELETE access), through
  /// which an interrupt removes it; nullptr once the handle is closed.
  void setHandle(void* fileHandle);
  /// The file took its final name, or was removed: an interrupt leaves it alone.
  void forget();

 private:
  int slot_;
};

/// From now on Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the
/// console) remove every remembered temporary file and end the program with status 128 plus
/// the signal's number (130 on Windows). Call once, early in main.
void removeTemporaryFilesOnInterrupt();

}  // namespace qelvo::platform
