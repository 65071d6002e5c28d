#pragma once
#include <string_view>

class QWidget;

namespace qelvo {

/// The help window's text: 16 lines, no line feed after the last.
extern const std::string_view kHelpText;

/// The file the help window's logo is read from, relative to the working directory.
inline constexpr const char* kLogoFile = "ruvo.png";

/// Opens one more help window, a child of `parent` that closes with it, and returns it.
/// Without a readable logo file the text stands alone in its column.
QWidget* openHelpWindow(QWidget* parent);

}  // namespace qelvo
