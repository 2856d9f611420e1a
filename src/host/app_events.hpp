// Events the host raises to a subscribed client (the measurement program's event sink).
// The host calls Invoke on the thread that runs the client's message loop, one event at a
// time; a client ignores ids it does not know.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/interface.hpp"

namespace host {

inline constexpr std::int32_t kEventNewData = 201;   // no arguments
inline constexpr std::int32_t kEventError = 205;     // [0] the error text
inline constexpr std::int32_t kEventDataLost = 210;  // no arguments

class IAppEvents : public IInterface {
 public:
  virtual void Invoke(std::int32_t dispatchId, const std::vector<std::string>& arguments) = 0;
};

}  // namespace host
