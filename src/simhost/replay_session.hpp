// Replay of an opened data file: the stored channels with their own acquisition run, fed block
// by block (free run) or up to the next complete triggered block. Asynchronous channels get
// their stored values as playback reaches the values' sample positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/data.hpp"
#include "simhost/acquisition.hpp"
#include "simhost/channel_store.hpp"
#include "simhost/data_file.hpp"

namespace simhost {

class ReplaySession {
 public:
  ReplaySession(StoredData data, double historySeconds);

  ChannelStore& Store() { return *store_; }
  const ChannelStore& Store() const { return *store_; }
  Acquisition& Run() { return *acquisition_; }
  const StoredData& Data() const { return data_; }
  // The whole stored range, and the part marked for replay (here the same).
  host::StoredRange RangeA() const { return {0, data_.SampleCount()}; }
  host::StoredRange RangeB() const { return {0, data_.SampleCount()}; }

  // Restarts the stored channels at sample 0 and selects [max(a1,b1), min(a2,b2)).
  void Prepare(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2,
               std::int32_t blockLength);
  bool NextBlock();
  void PrepareTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2);
  bool NextTriggeredBlock();

 private:
  void Select(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2);
  void Restart();
  void Feed(std::int32_t count);
  // Stored sample a value of an asynchronous channel belongs to, within 0 .. SampleCount-1.
  std::int64_t PositionOf(const StoredValue& value) const;
  std::size_t CompleteTriggers() const;

  StoredData data_;
  std::shared_ptr<Acquisition> acquisition_;
  std::unique_ptr<ChannelStore> store_;
  std::int32_t capacity_;
  std::int64_t cursor_ = 0;  // next stored sample to feed
  std::int64_t first_ = 0;   // stored sample at replay position 0
  std::int64_t end_ = 0;
  std::vector<std::size_t> nextValue_;  // per channel: next stored value to feed
  std::int32_t blockLength_ = 0;
};

}  // namespace simhost
