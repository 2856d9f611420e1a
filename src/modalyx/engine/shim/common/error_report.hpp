#pragma once
// Temporary stand-in until the foundation library is merged.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {
class ReportedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
inline void HandleException(const std::exception& e, std::string_view place) {
  throw ReportedError(std::string(e.what()) + " in module \"" + std::string(place) + "\"");
}
}  // namespace common
