/*
 * Starts a Windows program, gathers its standard output and error through one pipe and returns
 * that text with the exit code. The parent gives up its write end once the child runs, reads until
 * the pipe ends, and then waits for the exit. A failure to create the pipe or the process throws.
 */
#include "child_process.h"

#include <stdexcept>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/platform.h"

namespace qelvo::test {

namespace {

std::wstring quoted(const std::string& utf8) { return L"\"" + platform::pathFromUtf8(utf8).wstring() + L"\""; }

struct OwnedHandle {
  HANDLE handle = nullptr;
  ~OwnedHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

}  // namespace

ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring commandLine = quoted(program);
  for (const std::string& argument : arguments) commandLine += L" " + quoted(argument);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle readEnd;
  OwnedHandle writeEnd;
  if (!CreatePipe(&readEnd.handle, &writeEnd.handle, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
  // Handle inheritance is on for the child, so the parent's read end must be excluded by hand.
  SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd.handle;
  startup.hStdError = writeEnd.handle;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, hence the writable buffer.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    throw std::runtime_error("cannot start " + program);
  }
  OwnedHandle processHandle{process.hProcess};
  OwnedHandle threadHandle{process.hThread};
  CloseHandle(writeEnd.handle);  // the child holds the only write end now: reading ends with it
  // Null keeps the destructor from closing the handle twice.
  writeEnd.handle = nullptr;

  ChildResult result;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd.handle, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
  // Waiting before reading could hang: a child blocked on a full pipe never exits.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  result.exitCode = exitCode;
  return result;
}

}  // namespace qelvo::test
