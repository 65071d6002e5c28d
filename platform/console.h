#pragma once
// Text for a person on a Windows console: Unicode whatever the console's code page, and no
// escape sequence that the console might show as text.
#include <cstdio>
#include <ostream>

namespace qelvo::platform {

/// When `file` is a console (Windows only), makes `stream` write to it as Unicode and carry
/// out the erase-to-end-of-line sequence itself; to a file, a pipe or a terminal elsewhere
/// `stream` stays as it is, writing UTF-8. Lasts for the process.
void writeToConsoleAsUnicode(std::ostream& stream, std::FILE* file);

}  // namespace qelvo::platform
