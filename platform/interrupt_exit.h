#pragma once
// How a program ends when it is stopped by Ctrl-C or a signal. Only the programs' mains
// include this: a library that embeds the grouper (the R and Python packages) must never end
// the process that hosts it, so nothing compiled into the core calls an exit.
#include "platform/interrupt_cleanup.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <csignal>
#include <unistd.h>
#endif

namespace qelvo::platform {

namespace interrupt_exit_detail {
#ifdef _WIN32
inline constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

inline BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // A set of files taking their names is let finish (a few renames).
      for (int wait = 0; wait < 1000 && interruptsDeferred(); ++wait) Sleep(10);
      removeRememberedTemporaryFiles();
      // As console programs end on Ctrl-C: at once, without exit handlers, with the code
      // that tells a script the program was stopped.
      TerminateProcess(GetCurrentProcess(), kControlCExit);
      return TRUE;
    default:
      return FALSE;
  }
}
#else
inline void onSignal(int signal) {
  if (interruptsDeferred()) {
    deferInterrupt(signal);
    if (interruptsDeferred()) return;  // raised again when the files have their names
  }
  removeRememberedTemporaryFiles();
  // Ended by the signal itself, so that a shell sees the program killed by it ($? is still
  // 128 + the signal) and a loop over files stops at the first Ctrl-C.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}
#endif
}  // namespace interrupt_exit_detail

/// From now on Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the
/// console) remove every temporary file the program is writing and end it by that signal
/// (on Windows with STATUS_CONTROL_C_EXIT). Call once, early in main.
inline void removeTemporaryFilesOnInterrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler(interrupt_exit_detail::onConsoleEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = interrupt_exit_detail::onSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the caller set to be ignored (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

}  // namespace qelvo::platform
