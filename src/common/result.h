// Results that cross a module boundary: a value or an error message.
// Error texts are those that reach pages or standard error, so they are kept
// exactly as the producing module wrote them. A lower layer whose callers
// word its failures themselves returns an error of its own type instead.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvanel {

struct Error {
  std::string message;
};

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  // Implicit by design. A value or error is moved or copied in once: taken
  // by value, a large one would be moved twice on every return.
  Result(T&& held) : state_(std::in_place_index<0>, std::move(held)) {}  // NOLINT
  Result(const T& held) : state_(std::in_place_index<0>, held) {}  // NOLINT
  Result(E&& error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  Result(const E& error) : state_(std::in_place_index<1>, error) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  // addressof: a COM pointer's own operator& releases what it holds.
  T* operator->() { return std::addressof(value()); }
  const T* operator->() const { return std::addressof(value()); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  // Empty on success, which then costs a flag rather than an empty error
  // made and destroyed.
  std::optional<E> error_;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace corvanel
