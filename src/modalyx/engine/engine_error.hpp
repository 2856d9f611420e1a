#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// Failure raised by the engine's own routines ("Not implemented", bad arguments).
class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kNotImplemented = "Not implemented";

}  // namespace engine
