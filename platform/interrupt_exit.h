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
#include <csignal>
#include <unistd.h>
#endif

namespace qelvo::platform {

namespace interrupt_exit_detail {
#ifdef _WIN32
inline BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      removeRememberedTemporaryFiles();
      ExitProcess(130);
    default:
      return FALSE;
  }
}
#else
inline void onSignal(int signal) {
  removeRememberedTemporaryFiles();
  ::_exit(128 + signal);
}
#endif
}  // namespace interrupt_exit_detail

/// From now on Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the
/// console) remove every temporary file the program is writing and end it with status 128
/// plus the signal's number (130 on Windows). Call once, early in main.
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
