#pragma once
// Windows only: starts one of the project's programs the way a user's shell does.
#include <string>
#include <vector>

namespace qelvo::test {

/// How a program ended: its exit status and everything it wrote to stdout and stderr.
struct ChildResult {
  unsigned long exitCode = 0;
  std::string output;
};

/// Runs `program` with `arguments` (UTF-8) on a wide command line, as Explorer or cmd.exe
/// would, and waits for it to end. Arguments may hold blanks but no double quotes.
ChildResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qelvo::test
