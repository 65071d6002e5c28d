/*
 * Joins a failure's parts into one line, skipping a line number of 0.
 */
#include "platform/run_error.h"

namespace qelvo {

std::string RunError::message() const {
  std::string text = file;
  if (line != 0) text += ": line " + std::to_string(line);
  text += ": ";
  text += reason;
  return text;
}

}  // namespace qelvo
