/*
 * Keeps subscribers in a map keyed by cookies counting up from 1, so Raise calls them in
 * subscription order. Raise walks a copy and skips any sink unsubscribed during the call.
 */
#include "simhost/event_hub.hpp"

#include "host/host_error.hpp"

namespace simhost {

std::int32_t EventHub::Advise(const std::shared_ptr<host::IAppEvents>& sink) {
  if (!sink) throw host::HostError("Advise needs an event sink");
  sinks_[nextCookie_] = sink;
  return nextCookie_++;
}

void EventHub::Unadvise(std::int32_t cookie) {
  if (sinks_.erase(cookie) == 0)
    throw host::HostError("Unknown event cookie " + std::to_string(cookie));
}

void EventHub::Raise(std::int32_t id, const std::vector<std::string>& arguments) {
  const auto snapshot = sinks_;
  for (const auto& [cookie, sink] : snapshot) {
    if (sinks_.count(cookie)) sink->Invoke(id, arguments);
  }
}

}  // namespace simhost
