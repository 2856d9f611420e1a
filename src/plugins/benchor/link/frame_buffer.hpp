// Frame extraction from the byte stream of one rig connection, free of any transport.
//
// Bytes are appended as they are read; Take hands out one frame per call: everything before
// the first end text (the start text is kept), the rest stays for the next call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace benchor {

class FrameBuffer {
 public:
  // An unterminated tail longer than this is garbage or a rig speaking another dialect; it is
  // dropped so a stream without end texts cannot grow without bound.
  static constexpr std::size_t kMaxPending = 4096;
  // Complete frames waiting beyond this are dropped as well (a rig flooding us with requests).
  static constexpr std::size_t kMaxBuffered = 16 * kMaxPending;
  static constexpr char kEtx = '\x03';

  enum class AppendResult {
    kKept,      // appended
    kReset,     // the chunk held a lone ETX: the buffer was emptied, Take delivers "\x03"
    kOverflow,  // the unterminated tail (or everything buffered) exceeded its limit: dropped
  };

  // Appends one chunk as read from the link. With an end text other than ETX (the IndiMaster
  // dialect) an ETX anywhere in the chunk is the rig's reset request: it replaces everything
  // buffered, including the other bytes of the chunk.
  AppendResult Append(std::string_view chunk, std::string_view endText);

  // One complete frame without its end text; false when none is complete (or endText is empty).
  bool Take(std::string_view endText, std::string& frame);

  void Clear();
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::string bytes_;
  bool resetPending_ = false;
};

}  // namespace benchor
