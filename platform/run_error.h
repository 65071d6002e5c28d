#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qelvo {

/// Why a run ended early: the file concerned, the line where one applies (0: none),
/// and the reason with what the user can do about it.
struct RunError {
  std::string file;
  std::uint64_t line = 0;
  std::string reason;

  /// One line for the user: "<file>: line <n>: <reason>" (the line part only when set).
  [[nodiscard]] std::string message() const;
};

/// A value or the error that prevented it.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}          // NOLINT: implicit by design
  Result(RunError error) : state_(std::move(error)) {}   // NOLINT: implicit by design

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const RunError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, RunError> state_;
};

}  // namespace qelvo
