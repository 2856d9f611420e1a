#pragma once
// One chosen channel of the FRF calculator with its test-point label.

#include <cstdint>
#include <memory>
#include <string>

#include "host/channel.hpp"
#include "host/channel_key.hpp"

namespace common {
class Stream;
}

namespace engine {

class TIChannelConnection;
class TRealFFT;

class TChListEntry {
 public:
  std::int32_t Point = -1;
  char Direction = 'X';
  char Sign = '+';
  host::ChannelKey Key;
  std::shared_ptr<host::IChannel> Channel;
  std::shared_ptr<TIChannelConnection> Connection;
  TRealFFT* FFT = nullptr;  // owned by the calculator
  float UserRange = 0;
  std::uint8_t UserRangeSet = 0;
  std::uint8_t Overload = 0;

  // Binds a new free-running block connection on the channel and, while the point is not
  // known yet, takes the label from the channel's name or description.
  void ConnectToChannel(const std::shared_ptr<host::IChannel>& channel);
  std::string GetModePoint() const;
  // Takes a label like "12X+"; false (label unchanged) when the text is no label.
  bool SetModePoint(const std::string& text);
  // 1 X, 2 Y, 3 Z, negative for the sign '-'.
  int GetUnvDirection() const;
  // The 32-byte stored form: key, version 1, point, direction, sign.
  void WriteToStream(common::Stream& stream) const;
  // Reads the stored form into key and label; raises common::StreamError when truncated.
  void ReadFromStream(common::Stream& stream);

 private:
  void LabelFromName(const std::string& name);
  void LabelFromDescription(const std::string& description);
};

// Strict decimal integer (optional sign); false for anything else.
bool ParseInteger(const std::string& text, std::int32_t& value);

}  // namespace engine
