// Error values. A function that can fail returns std::expected<T, Error>, or
// an Error that is empty on success. An Error keeps its text and, when it wraps
// another one, the cause, so that "is or wraps" checks (cancellation, for
// instance) survive any number of prefixes added on the way up.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace strelvane {

// Identity of a well-known error ("sentinel"). Compare kinds, never texts.
struct ErrorKind {
  const char* name;
};

class Error {
 public:
  // The empty value: no error.
  Error() = default;
  // A new error with this text.
  explicit Error(std::string text);
  // A sentinel error of a kind, with its text.
  Error(const ErrorKind& kind, std::string text);
  // An error with its own full text that wraps `cause`.
  Error(std::string text, const Error& cause);

  // `prefix` followed by the cause's text, wrapping the cause
  // (the "%w" of a formatted message placed at its end).
  static Error Wrap(std::string_view prefix, const Error& cause);

  explicit operator bool() const { return rep_ != nullptr; }
  // The full text; empty for the empty value.
  const std::string& text() const;
  // The wrapped error, or the empty value.
  Error cause() const;
  // True when this error or any error it wraps is of `kind`.
  bool Is(const ErrorKind& kind) const;

 private:
  struct Rep {
    std::string text;
    const ErrorKind* kind = nullptr;
    std::shared_ptr<const Rep> cause;
  };
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that returns Result<T>.
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string text) { return Fail(Error(std::move(text))); }

}  // namespace strelvane
