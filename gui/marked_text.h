#pragma once
#include <QString>
#include <string_view>

namespace qelvo {

/// `utf8` (a message, a warning, a text of the episode file) as rich text for the window's
/// boxes: markup escaped, and each character that cannot be seen and each byte that is not
/// UTF-8 as the report shows it, a small dark mark that names it (forEachShownPart).
QString markedRichText(std::string_view utf8);

/// Rich text that shows `plain` as it is: markup escaped, nothing marked. For the window's
/// own texts beside marked ones.
QString richTextOf(const QString& plain);

/// Between two paragraphs of a box's rich text: one blank line.
inline constexpr const char* kRichParagraphBreak = "<br><br>";

}  // namespace qelvo
