/*
 * Derives output file names from an input path by text alone: each name function adds its own
 * ending to the stem that stemOf cuts out.
 */
#include "episode_file/grouped_file_name.h"

namespace qelvo {

namespace {

/// The input's file name without its folder and its last extension.
std::string_view stemOf(std::string_view inputPath) {
  // Both separators count on every platform: users paste Windows paths anywhere.
  std::string_view component = inputPath;
  const std::size_t slash = inputPath.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    // A path that ends in a separator leaves an empty component, so "data/" gives "_grouped.csv".
    component = inputPath.substr(slash + 1);
  } else if (inputPath.size() >= 2 && inputPath[1] == ':' &&
             ((inputPath[0] >= 'A' && inputPath[0] <= 'Z') || (inputPath[0] >= 'a' && inputPath[0] <= 'z'))) {
    component = inputPath.substr(2);  // "C:name.csv"
  }
  std::string_view stem = component;
  const std::size_t dot = component.rfind('.');
  // A dot at either end is no extension: ".csv" and "name." stay whole, while "a.tar.gz" gives
  // "a.tar".
  if (dot != std::string_view::npos && dot != 0 && dot != component.size() - 1) {
    stem = component.substr(0, dot);
  }
  return stem;
}

}  // namespace

std::string groupedFileName(std::string_view inputPath) {
  // Copied, since stemOf returns a view into the caller's path.
  std::string name(stemOf(inputPath));
  name += "_grouped.csv";
  return name;
}

std::string reportFileName(std::string_view inputPath, std::string_view extension) {
  std::string name(stemOf(inputPath));
  name += "_report.";
  // Expected without its dot: ".html" would give "_report..html".
  name += extension;
  return name;
}

std::string problemListFileName(std::string_view inputPath) {
  std::string name(stemOf(inputPath));
  name += "_problems.csv";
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
