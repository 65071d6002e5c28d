#pragma once
#include <string>
#include <string_view>

namespace qelvo {

// Texts of the episode file (ids, invalid codes, paths) are bytes that need be no UTF-8 at
// all. A report is UTF-8 throughout: each maximal ill-formed part of such a text becomes one
// U+FFFD REPLACEMENT CHARACTER there, as in Unicode's recommended practice. Only the report
// changes; the grouped file keeps every byte as read.

/// `text` with every maximal ill-formed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

/// Appends `text` as a JSON string, quotes included: valid UTF-8 (see above), with '"', '\'
/// and the control characters U+0000 to U+001F escaped.
void appendJsonString(std::string& out, std::string_view text);

/// `text` for HTML element content or a quoted attribute value: valid UTF-8, with & < > " '
/// as character references and each control character (U+0000 to U+001F, U+007F) as U+FFFD.
std::string htmlText(std::string_view text);

/// A text of the episode file for HTML element content, made for finding it: like htmlText,
/// but each control character and each invisible character (no-break space, zero-width
/// characters, the byte-order mark) is shown as a mark that names it, a span of class
/// "mark" ("TAB", "CR", "NBSP", "U+001F"), since that is what makes such a text invalid.
/// Longer than `limit` characters (a mark counts one), it is cut there and ends in "…".
std::string htmlFileText(std::string_view text, std::size_t limit);

}  // namespace qelvo
