// Error values shared by every unit. An Error carries a message and,
// optionally, the cause it wraps; nothing is thrown across units.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

class Error {
 public:
  explicit Error(std::string message, int errnum = 0)
      : message_(std::move(message)), errnum_(errnum) {}

  // An error from a failed system call: "<op> <path>: <reason>", the reason
  // being strerror(errnum) in lower case. errnum stays inspectable.
  static Error fromErrno(std::string_view op, std::string_view path, int errnum);

  // "<context>: <cause>", with the cause kept attached.
  static Error wrap(std::string_view context, Error cause);

  // A message composed by the caller around the cause's message (for texts
  // such as "operation error S3: PutObject, <cause>"); the cause stays attached.
  static Error withCause(std::string message, Error cause);

  const std::string& message() const { return message_; }
  // The wrapped cause, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The errno of this error or of the innermost cause that has one; 0 if none.
  int errnum() const;

 private:
  std::string message_;
  int errnum_ = 0;
  std::shared_ptr<const Error> cause_;
};

// A value or the Error that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  // Not for Result<bool>, where `if (result)` would read as the value.
  explicit operator bool() const
    requires(!std::is_same_v<T, bool>)
  {
    return ok();
  }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success, or the Error of a failed operation that yields no value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;
