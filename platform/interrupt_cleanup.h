#pragma once
// Temporary files that a program stopped by Ctrl-C or a signal removes before it ends.
#include <filesystem>

namespace qelvo::platform {

/// A temporary file that an interrupt removes until it is forgotten. Sixteen are remembered
/// at once (a run writes three at the most); one past that is not removed by an interrupt.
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

/// While one exists, Ctrl-C and the signals that remove the temporary files wait: a set of
/// files taking their names is not cut in two. The handler sees interruptsDeferred() and
/// leaves the signal with deferInterrupt(), which the last one to go raises again.
class DeferredInterrupts {
 public:
  DeferredInterrupts() noexcept;
  ~DeferredInterrupts();
  DeferredInterrupts(const DeferredInterrupts&) = delete;
  DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;
};

/// For the handler: whether interrupts wait now (safe in a signal handler).
bool interruptsDeferred() noexcept;
/// For the handler: the signal to raise again once interrupts no longer wait.
void deferInterrupt(int signal) noexcept;

/// Removes every remembered temporary file. Safe to call in a signal handler (it only
/// unlinks) and in a console control handler; platform/interrupt_exit.h calls it.
void removeRememberedTemporaryFiles() noexcept;

}  // namespace qelvo::platform
