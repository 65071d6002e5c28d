/*
 * Compares a refused run's error with what the user should read: first its file and line fields,
 * then the form and wording of its message. Each check prints the whole message when it fails.
 */
#include "faults/run_checks.h"

#include <gtest/gtest.h>

namespace qelvo::faults {

void expectRefusal(const RunError& error, const std::string& file, std::uint64_t line,
                   const std::vector<std::string>& fragments) {
  const std::string message = error.message();
  EXPECT_EQ(error.file, file) << message;
  EXPECT_EQ(error.line, line) << message;
  const std::string where = line == 0 ? file + ": " : file + ": line " + std::to_string(line) + ": ";
  EXPECT_EQ(message.rfind(where, 0), 0u) << message;
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << "the message spans lines: " << message;
  // The last "; " is taken, so the problem itself may hold semicolons. ASSERT returns here when
  // there is none, since npos + 2 wraps to 1 and the size check would pass wrongly.
  const std::size_t action = error.reason.rfind("; ");
  ASSERT_NE(action, std::string::npos) << "the message does not say what to do: " << message;
  EXPECT_GT(action, 0u) << "the message does not say what is wrong: " << message;
  EXPECT_GT(error.reason.size(), action + 2) << message;
  for (const std::string& fragment : fragments) {
    EXPECT_NE(message.find(fragment), std::string::npos) << "\"" << fragment << "\" is missing from: " << message;
  }
}

}  // namespace qelvo::faults
