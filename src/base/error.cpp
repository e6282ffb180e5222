/*
 * Builds and walks immutable error chains. Each error holds a shared pointer to its record, so
 * copies and wrappers share a cause instead of duplicating it, and a null pointer means no error.
 */
#include "base/error.h"

namespace strelvane {

Error::Error(std::string text) : rep_(std::make_shared<const Rep>(Rep{std::move(text), nullptr, nullptr})) {}

Error::Error(const ErrorKind& kind, std::string text)
    : rep_(std::make_shared<const Rep>(Rep{std::move(text), &kind, nullptr})) {}

Error::Error(std::string text, const Error& cause)
    : rep_(std::make_shared<const Rep>(Rep{std::move(text), nullptr, cause.rep_})) {}

Error Error::Wrap(std::string_view prefix, const Error& cause) {
  return Error(std::string(prefix) + cause.text(), cause);
}

const std::string& Error::text() const {
  static const std::string empty;
  // The static string keeps the returned reference valid when there is no record.
  return rep_ ? rep_->text : empty;
}

Error Error::cause() const { return rep_ ? Error(rep_->cause) : Error(); }

bool Error::Is(const ErrorKind& kind) const {
  for (const Rep* r = rep_.get(); r != nullptr; r = r->cause.get()) {
    // Compares addresses, so two kinds with the same name stay different.
    if (r->kind == &kind) return true;
  }
  return false;
}

}  // namespace strelvane
