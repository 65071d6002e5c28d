#include "platform/interrupt_cleanup.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace qelvo::platform {

namespace {

// The handler may run at any moment, on any thread, so the remembered files live in fixed
// slots that it reads without taking a lock or allocating: a slot's path is complete before
// its state says so, and only a free slot is written.
enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

#ifdef _WIN32
constexpr std::size_t kPathCapacity = 32768;  // the longest path Windows takes, in UTF-16 units
#else
constexpr std::size_t kPathCapacity = 4096;  // PATH_MAX
#endif
constexpr int kSlots = 16;  // a run writes three files at once

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<void*> handle{nullptr};
  std::filesystem::path::value_type path[kPathCapacity];
};

Slot slots[kSlots];

std::atomic<int> deferring{0};
std::atomic<int> deferredSignal{0};

}  // namespace

DeferredInterrupts::DeferredInterrupts() noexcept { deferring.fetch_add(1); }

DeferredInterrupts::~DeferredInterrupts() {
  if (deferring.fetch_sub(1) != 1) return;
  const int signal = deferredSignal.exchange(0);
#ifndef _WIN32
  if (signal != 0) std::raise(signal);
#else
  (void)signal;  // on Windows the handler's thread waits instead (interrupt_exit.h)
#endif
}

bool interruptsDeferred() noexcept { return deferring.load() > 0; }

void deferInterrupt(int signal) noexcept { deferredSignal.store(signal); }

InterruptCleanup::InterruptCleanup(const std::filesystem::path& path) : slot_(-1) {
  const auto& native = path.native();
  if (native.size() >= kPathCapacity) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, native.c_str(), (native.size() + 1) * sizeof(native[0]));
    slots[i].handle.store(nullptr);
    slots[i].state.store(kReady);
    slot_ = i;
    return;
  }
}

InterruptCleanup::~InterruptCleanup() { forget(); }

void InterruptCleanup::setHandle(void* fileHandle) {
  if (slot_ >= 0) slots[slot_].handle.store(fileHandle);
}

void InterruptCleanup::forget() {
  if (slot_ < 0) return;
  slots[slot_].handle.store(nullptr);
  slots[slot_].state.store(kFree);
  slot_ = -1;
}

void removeRememberedTemporaryFiles() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() != kReady) continue;
#ifdef _WIN32
    // An open file cannot be deleted by its name while the run holds it without sharing;
    // marked through its handle, it goes when the process ends and closes the handle.
    FILE_DISPOSITION_INFO remove{TRUE};
    void* handle = slot.handle.load();
    if (handle == nullptr ||
        !SetFileInformationByHandle(static_cast<HANDLE>(handle), FileDispositionInfo, &remove, sizeof remove)) {
      DeleteFileW(slot.path);
    }
#else
    ::unlink(slot.path);  // async-signal-safe
#endif
  }
}

}  // namespace qelvo::platform
