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

/// How many columns a terminal takes to show `text` (UTF-8): two for a wide character of an
/// East Asian script, none for a combining mark, one for any other.
std::size_t displayWidth(std::string_view text);

}  // namespace qelvo
