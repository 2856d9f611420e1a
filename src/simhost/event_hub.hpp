// The application's event connection point: subscribers by cookie, events raised in order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app_events.hpp"

namespace simhost {

class EventHub {
 public:
  std::int32_t Advise(const std::shared_ptr<host::IAppEvents>& sink);
  void Unadvise(std::int32_t cookie);
  // Calls every sink subscribed when the event is raised; a sink may unsubscribe meanwhile.
  void Raise(std::int32_t id, const std::vector<std::string>& arguments = {});
  std::size_t Count() const { return sinks_.size(); }

 private:
  std::map<std::int32_t, std::shared_ptr<host::IAppEvents>> sinks_;
  std::int32_t nextCookie_ = 1;
};

}  // namespace simhost
