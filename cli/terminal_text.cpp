#include "cli/terminal_text.h"

#include <algorithm>

#include "platform/one_line_text.h"

namespace qelvo {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  platform::appendOnOneLine(out, text, platform::QuotesInLine::kKept);
  return out;
}

std::size_t displayWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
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
  std::size_t keep = static_cast<std::size_t>(labelRoom - 3);
  std::size_t start = shown.size();
  while (start > 0 && keep > 0) {
    --start;
    if (!isContinuationByte(shown[start])) --keep;
  }
  return line + " ..." + shown.substr(start);
}

}  // namespace qelvo
