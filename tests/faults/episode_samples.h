#pragma once
#include <string>
#include <string_view>

namespace qelvo::faults {

/// A well-formed 59-field record with the given id (setting 3, age group 2, every HoNOS
/// item 1, every LSP-16 item 3, the other instruments empty), without a line break.
std::string sampleRecord(std::string_view id);

/// Where two byte strings first differ, for a readable failure on large files; empty when
/// they are equal.
std::string firstDifference(std::string_view actual, std::string_view expected);

}  // namespace qelvo::faults
