#pragma once
#include <iosfwd>

namespace qelvo {

/// qelvo-group --self-test: groups the reference extracts built into the program and prints
/// "self-test passed: N records, 92 of 92 class codes" on `out`, or the first difference on
/// `err`. Writes no file. Returns the exit status: 0 passed, 1 failed.
int runSelfTestCommand(std::ostream& out, std::ostream& err);

}  // namespace qelvo
