#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qelvo {

// Texts of the episode file (ids, invalid codes, paths) are bytes that need be no UTF-8 at
// all. A report is UTF-8 throughout. Where people read such a text (the HTML report, the
// window's boxes), each character that cannot be seen and each byte that is not part of a
// UTF-8 character is shown as a mark that names it, since that is what a reader needs to
// find it; JSON, read by programs, has escapes for control characters but none for bytes, so
// there each maximal ill-formed part becomes one U+FFFD REPLACEMENT CHARACTER, as in
// Unicode's recommended practice. Only what is shown changes; the grouped file keeps every
// byte as read.

/// `text` with every maximal ill-formed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

/// Calls `take(part, isMark)` for each part of `text` as it is shown to a reader, in order:
/// a character that can be seen, as it is (`isMark` false), or the name of the mark that
/// stands for one that cannot: "TAB", "CR", "LF", "NUL", another control character as its
/// number ("U+001F"), "NBSP", "BOM", "ZWSP", "ZWNJ", "ZWJ", "WJ", and a byte that is not part
/// of a well-formed UTF-8 character as its value ("0xE9").
void forEachShownPart(std::string_view text, const std::function<void(std::string_view part, bool isMark)>& take);

/// `text` for a line of plain text, each mark in square brackets ("two[LF]lines").
std::string shownPlainText(std::string_view text);

/// `text` as read, in double quotes, for a sentence: line breaks, tabs, quotes and
/// backslashes escaped as in C ("\n", "\"", "\\") and the other control characters as
/// "\x1f", so that it stays on one line and shows every byte it holds.
std::string quotedOnOneLine(std::string_view text);

/// Appends `text` as a JSON string, quotes included: valid UTF-8 (see above), with '"', '\'
/// and the control characters U+0000 to U+001F escaped.
void appendJsonString(std::string& out, std::string_view text);

/// `text` for HTML element content: & < > " ' as character references and each mark of
/// forEachShownPart as a span of class "mark" holding its name.
std::string htmlText(std::string_view text);

/// A text of the episode file for HTML element content, made for finding it: as htmlText,
/// but longer than `limit` parts (a mark counts one), it is cut there and ends in "…".
std::string htmlFileText(std::string_view text, std::size_t limit);

/// What a record of `fields` fields (fewer than 59) is, for a sentence: "the record has 5
/// fields of 59; the 54 fields it lacks are missing values".
std::string shortRecordSentence(std::size_t fields);

}  // namespace qelvo
