#pragma once
// Runs a program for an end-to-end test and collects what it printed.
#include <cstdlib>
#include <string>

#include "support/temp_folder.h"

namespace qelvo::test {

struct ProcessOutput {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

/// Runs `command` (a POSIX shell command line) with its output redirected into `scratch`.
/// On Windows the programs are started through CreateProcessW by the tests in tests/windows.
inline ProcessOutput runProcess(const std::string& command, const TempFolder& scratch) {
  const std::string outFile = scratch.path("stdout.txt");
  const std::string errFile = scratch.path("stderr.txt");
  const int raw = std::system((command + " >\"" + outFile + "\" 2>\"" + errFile + "\"").c_str());
  ProcessOutput result;
#ifdef _WIN32
  result.exitStatus = raw;
#else
  result.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  result.out = scratch.read("stdout.txt");
  result.err = scratch.read("stderr.txt");
  return result;
}

}  // namespace qelvo::test
