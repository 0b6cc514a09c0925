// The result of work that may fail without ending the command: a value, or the
// reason it could not be had. Callers that can go on without the value log the
// reason and keep a default (a package's size or digest, a release date).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace feedsmith {

// Why an Outcome holds no value; a sentence fragment the caller puts in its message.
struct Failure {
  std::string reason;
};

template <typename T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}                     // NOLINT: a value converts implicitly
  Outcome(Failure failure) : failure_(std::move(failure.reason)) {}  // NOLINT: so does a failure

  bool ok() const { return value_.has_value(); }
  // Only when ok().
  const T& value() const { return *value_; }
  // Empty when ok().
  const std::string& failure() const { return failure_; }

 private:
  std::optional<T> value_;
  std::string failure_;
};

}  // namespace feedsmith
