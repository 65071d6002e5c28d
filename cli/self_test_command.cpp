#include "cli/self_test_command.h"

#include <ostream>

#include "cli/terminal_text.h"
#include "embed/self_test.h"

namespace qelvo {

int runSelfTestCommand(std::ostream& out, std::ostream& err) {
  const SelfTestOutcome outcome = runSelfTest();
  if (!outcome.passed) {
    // An id in the line may hold a line break: the message stays one line.
    err << "qelvo-group: " << oneLine(outcome.line) << '\n';
    return 1;
  }
  out << outcome.line << '\n';
  return 0;
}

}  // namespace qelvo
