#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "episode_file/colnames.h"

namespace qelvo {

/// The preview's columns: the 59 fields of colnames, then the class code.
inline constexpr std::size_t kPreviewColumns = kFieldCount + 1;

/// The key of the class-code column.
inline constexpr std::string_view kClassCodeKey = "QELVO";

/// Title case: in every run of letters the first letter upper case and the others lower case;
/// any character that is not a letter ends a run ("honos65Item01" gives "Honos65Item01").
std::string titleCase(std::string_view key);

/// The key of preview column `column` (0-based).
std::string_view previewColumnKey(std::size_t column);

/// The width in pixels of preview column `column`, or 0 where the toolkit's default applies.
int previewColumnWidth(std::size_t column);

}  // namespace qelvo
