#include "link/frame_buffer.hpp"

namespace benchor {

namespace {

// Length of the bytes after the last complete end text, i.e. the frame still being received.
std::size_t PendingTail(const std::string& bytes, std::string_view endText) {
  if (endText.empty()) return bytes.size();
  const std::size_t last = bytes.rfind(endText);
  return last == std::string::npos ? bytes.size() : bytes.size() - last - endText.size();
}

}  // namespace

FrameBuffer::AppendResult FrameBuffer::Append(std::string_view chunk, std::string_view endText) {
  const bool etxIsReset = endText != std::string_view(&kEtx, 1);
  if (etxIsReset && chunk.find(kEtx) != std::string_view::npos) {
    bytes_.clear();
    resetPending_ = true;
    return AppendResult::kReset;
  }
  bytes_.append(chunk);
  if (bytes_.size() > kMaxBuffered) {
    bytes_.clear();
    return AppendResult::kOverflow;
  }
  // Only the unterminated tail goes; complete frames ahead of it are still delivered.
  const std::size_t tail = PendingTail(bytes_, endText);
  if (tail > kMaxPending) {
    bytes_.resize(bytes_.size() - tail);
    return AppendResult::kOverflow;
  }
  return AppendResult::kKept;
}

bool FrameBuffer::Take(std::string_view endText, std::string& frame) {
  if (resetPending_) {
    resetPending_ = false;
    frame.assign(1, kEtx);
    return true;
  }
  if (endText.empty()) return false;
  const std::size_t end = bytes_.find(endText);
  if (end == std::string::npos) return false;
  frame.assign(bytes_, 0, end);
  bytes_.erase(0, end + endText.size());
  return true;
}

void FrameBuffer::Clear() {
  bytes_.clear();
  resetPending_ = false;
}

}  // namespace benchor
