#include "cli/terminal_text.h"

#include <algorithm>

#include "platform/one_line_text.h"

namespace qelvo {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/// The code point of the UTF-8 character that starts at `text[at]`; a byte that starts no
/// valid character stands for itself.
char32_t codePointAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const int length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  if (length == 1 || at + static_cast<std::size_t>(length) > text.size()) return byte;
  char32_t point = byte & (0x3F >> (length - 1));
  for (int i = 1; i < length; ++i) {
    const char c = text[at + static_cast<std::size_t>(i)];
    if (!isContinuationByte(c)) return byte;
    point = point << 6 | (static_cast<unsigned char>(c) & 0x3F);
  }
  return point;
}

/// The columns a terminal gives a character: two for the wide characters of East Asian
/// scripts and for emoji, none for combining marks, one for every other.
int columnsOf(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kCombining[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
                                         {0x064B, 0x065F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
                                         {0xFE20, 0xFE2F}};
  static constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
                                    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
                                    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
                                    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  const auto within = [c](const auto& ranges) {
    return std::any_of(std::begin(ranges), std::end(ranges), [c](const Range& r) { return c >= r.first && c <= r.last; });
  };
  if (within(kCombining)) return 0;
  return within(kWide) ? 2 : 1;
}

}  // namespace

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  platform::appendOnOneLine(out, text, platform::QuotesInLine::kKept);
  return out;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!isContinuationByte(text[at])) width += static_cast<std::size_t>(columnsOf(codePointAt(text, at)));
  }
  return width;
}

std::string progressLine(int percent, std::string_view label, int columns) {
  percent = std::clamp(percent, 0, 100);
  const std::string number = std::to_string(percent) + "%";
  // The last column is left free: a terminal that is written to its last column may move
  // to the next line at once, and the next redraw would then leave this one behind.
  const int room = columns - 1;
  const int barWidth = std::clamp(room / 3, 10, 30);
  const int barLine = barWidth + 3 + static_cast<int>(number.size());  // "[" bar "] " number
  if (room < barLine) return room >= static_cast<int>(number.size()) ? number : std::string();

  const int filled = percent * barWidth / 100;
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "] " + number;
  const std::string shown = oneLine(label);
  const int labelRoom = room - barLine - 1;
  if (labelRoom <= 3 || shown.empty()) return line;
  const std::size_t width = displayWidth(shown);
  if (width <= static_cast<std::size_t>(labelRoom)) return line + " " + shown;
  // Keep the end of the path, where the file's name is, whole characters only.
  const auto keepRoom = static_cast<std::size_t>(labelRoom - 3);
  std::size_t kept = 0;
  std::size_t start = shown.size();
  for (std::size_t at = shown.size(); at > 0;) {
    --at;
    if (isContinuationByte(shown[at])) continue;
    const auto wide = static_cast<std::size_t>(columnsOf(codePointAt(shown, at)));
    if (kept + wide > keepRoom) break;
    kept += wide;
    start = at;
  }
  return line + " ..." + shown.substr(start);
}

}  // namespace qelvo
