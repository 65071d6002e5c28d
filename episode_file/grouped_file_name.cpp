#include "episode_file/grouped_file_name.h"

namespace qelvo {

std::string groupedFileName(std::string_view inputPath) {
  // Both separators count on every platform: users paste Windows paths anywhere.
  std::string_view component = inputPath;
  const std::size_t slash = inputPath.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    component = inputPath.substr(slash + 1);
  } else if (inputPath.size() >= 2 && inputPath[1] == ':' &&
             ((inputPath[0] >= 'A' && inputPath[0] <= 'Z') || (inputPath[0] >= 'a' && inputPath[0] <= 'z'))) {
    component = inputPath.substr(2);  // "C:name.csv"
  }
  std::string_view stem = component;
  const std::size_t dot = component.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && dot != component.size() - 1) {
    stem = component.substr(0, dot);
  }
  std::string name(stem);
  name += "_grouped.csv";
  return name;
}

char pathSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

}  // namespace qelvo
