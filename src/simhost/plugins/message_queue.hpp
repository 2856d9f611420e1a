// The deferred commands plugins post (PostOleMsg), in posting order, each tagged with the
// plugin it returns to. Posting is safe from any thread; the host takes them on its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace simhost {

struct PostedMessage {
  std::int32_t plugin = 0;  // the poster's number in the host
  std::int32_t code = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

class MessageQueue {
 public:
  void Post(const PostedMessage& message);
  std::optional<PostedMessage> Take();
  std::size_t Size() const;
  // Called (outside the lock) when a message arrives in an empty queue, so a window program
  // can schedule delivery from its event loop.
  void SetWakeup(std::function<void()> wakeup);

 private:
  mutable std::mutex lock_;
  std::deque<PostedMessage> messages_;
  std::function<void()> wakeup_;
};

}  // namespace simhost
