#pragma once
// Texts that must stay on one line whatever bytes they hold: an id or a path with a line
// break in a message, for grep, or in a sentence of the problem list.
#include <string>
#include <string_view>

namespace qelvo::platform {

/// What a one-line text does with double quotes and backslashes: keeps them (a message), or
/// escapes them as in C (a text that a sentence puts in double quotes).
enum class QuotesInLine { kKept, kEscaped };

/// Appends `text` to `out` with every control character written as an escape: "\n", "\r",
/// "\t", and the others (DEL too) as "\x1f". Every other byte is kept as it is.
void appendOnOneLine(std::string& out, std::string_view text, QuotesInLine quotes);

}  // namespace qelvo::platform
