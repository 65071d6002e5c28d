#pragma once
// Texts for a terminal: messages that stay on one line, and a progress line that fits.
#include <string>
#include <string_view>

namespace qelvo {

/// `text` with every control character written as an escape (`\n`, `\r`, `\t`, `\x1f`), so
/// that a message holding an id or a path with a line break stays one line for grep.
std::string oneLine(std::string_view text);

/// The progress line for `percent` of the run over `label` (a path), at most `columns - 1`
/// characters wide, so that the terminal never wraps it: the bar is kept, the path is
/// shortened at its start ("...") or left out.
std::string progressLine(int percent, std::string_view label, int columns);

/// How many characters the terminal shows for `text` (UTF-8): one for each character.
std::size_t displayWidth(std::string_view text);

}  // namespace qelvo
