/*
 * Keeps posting order in a deque under one lock. The wakeup is copied out only when the queue was
 * empty and runs after the lock is released, so it may itself call Take or Size.
 */
#include "simhost/plugins/message_queue.hpp"

namespace simhost {

void MessageQueue::Post(const PostedMessage& message) {
  std::function<void()> wakeup;
  {
    std::lock_guard guard(lock_);
    if (messages_.empty()) wakeup = wakeup_;
    messages_.push_back(message);
  }
  if (wakeup) wakeup();
}

std::optional<PostedMessage> MessageQueue::Take() {
  std::lock_guard guard(lock_);
  if (messages_.empty()) return std::nullopt;
  PostedMessage m = messages_.front();
  messages_.pop_front();
  return m;
}

std::size_t MessageQueue::Size() const {
  std::lock_guard guard(lock_);
  return messages_.size();
}

void MessageQueue::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard guard(lock_);
  wakeup_ = std::move(wakeup);
}

}  // namespace simhost
