// The channel selection shared by all graphs: indices into the list of channels the display
// may show, and its stored form (section "SIMPVC").
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/stream.hpp"

namespace graphs {

class TSimpleVC {
 public:
  virtual ~TSimpleVC() = default;

  // Number of channels available to the display (the list itself is owned elsewhere).
  std::function<std::int32_t()> Channels;
  std::int32_t MaxSelected = 4;
  std::int32_t SelCount = 0;
  std::vector<std::int32_t> SelChannels;

  virtual void ReadFromStream(common::Stream& stream);
  virtual void WriteToStream(common::Stream& stream);
  virtual void AddChannelByIndex(std::int32_t index);
  std::int32_t FindSelChannel(std::int32_t index) const;
  std::int32_t RemoveChannel(std::int32_t index);
  std::int32_t ChannelCount() const { return Channels ? Channels() : 0; }
  // Largest selection a stored section may hold.
  virtual std::int32_t SelectionLimit() const { return MaxSelected; }

 protected:
  // Reads the section without changing the selection; raises common::StreamError on a
  // damaged section.
  std::vector<std::int32_t> ReadSelection(common::Stream& stream) const;
  void SetSelection(std::vector<std::int32_t> selection);
};

}  // namespace graphs
