// The one exception type of the host boundary: a host operation that reports failure
// raises HostError, so callers write plain code and catch at their report points.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace host
