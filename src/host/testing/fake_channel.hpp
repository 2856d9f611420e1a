// In-memory channels and channel lists for the tests of host clients: every property is a
// plain field, the ring buffer a vector, and CreateConnection hands out connections a test
// supplies. Not used by any product code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/channel.hpp"
#include "host/host_error.hpp"

namespace host::testing {

// Every property is a public field that a test can set directly or read after the code under test
// ran.
class FakeChannel : public IChannel {
 public:
  FakeChannel(std::string name, std::int16_t keyId) : name_(std::move(name)) {
    // Only word 0 of the key comes from keyId and the rest stays zero; a negative keyId makes the
    // key unassigned.
    key_.SetWord(0, keyId);
  }

  std::string name_, description_, unit_, comment_, note_;
  bool used_ = true;
  std::int32_t color_ = 0x00FFFFFF;
  double rangeMin_ = -10, rangeMax_ = 10, scale_ = 1, offset_ = 0;
  float displayMin_ = -10, displayMax_ = 10;
  std::int32_t typeCode_ = 0;
  ChannelKey key_;
  bool flags_[8] = {};
  // The ring and the times vector are parallel 16-entry arrays indexed by the same write position.
  std::vector<float> ring_ = std::vector<float>(16);
  std::vector<double> times_ = std::vector<double>(16);
  std::int32_t sampleCount_ = 0, writePosition_ = 0;
  std::vector<ReducedRecord> reduced_;
  std::int32_t reducedWritePosition_ = 0;
  bool hasSingleValue_ = false, async_ = false;
  double singleValue_ = 0;
  std::vector<std::pair<double, double>> asyncValues_;
  std::function<std::shared_ptr<IChannelConnection>()> connectionFactory_;

  std::string Name() const override { return name_; }
  void SetName(const std::string& v) override { name_ = v; }
  std::string Description() const override { return description_; }
  void SetDescription(const std::string& v) override { description_ = v; }
  std::string Unit() const override { return unit_; }
  void SetUnit(const std::string& v) override { unit_ = v; }
  bool Used() const override { return used_; }
  void SetUsed(bool v) override { used_ = v; }
  std::string Comment() const override { return comment_; }
  void SetComment(const std::string& v) override { comment_ = v; }
  std::string Note() const override { return note_; }
  void SetNote(const std::string& v) override { note_ = v; }
  std::int32_t Color() const override { return color_; }
  void ColorSet(std::int32_t v) override { color_ = v; }
  double RangeMin() const override { return rangeMin_; }
  double RangeMax() const override { return rangeMax_; }
  void SetRange(double lo, double hi) override { rangeMin_ = lo, rangeMax_ = hi; }
  float DisplayMin() const override { return displayMin_; }
  float DisplayMax() const override { return displayMax_; }
  void SetDisplayMin(float v) override { displayMin_ = v; }
  void SetDisplayMax(float v) override { displayMax_ = v; }
  double Scale() const override { return scale_; }
  void SetScale(double v) override { scale_ = v; }
  double Offset() const override { return offset_; }
  void SetOffset(double v) override { offset_ = v; }
  std::int32_t TypeCode() const override { return typeCode_; }
  ChannelKey Key() const override { return key_; }
  // i & 7 keeps the index in 0..7: flag 9 shares slot 1, and -1 maps to slot 7.
  void SetFlag(std::int32_t i, bool v) override { flags_[i & 7] = v; }
  bool Flag(std::int32_t i) const override { return flags_[i & 7]; }

  std::shared_ptr<IChannelConnection> CreateConnection() override {
    // Raises HostError unless a test installed a factory, as FakeSignal does.
    if (!connectionFactory_) throw HostError("no connection for " + name_);
    return connectionFactory_();
  }

  std::int32_t BufferSize() const override { return static_cast<std::int32_t>(ring_.size()); }
  std::int32_t SampleCount() const override { return sampleCount_; }
  std::int32_t WritePosition() const override { return writePosition_; }
  float ValueAt(std::int32_t i) const override { return ring_.at(static_cast<std::size_t>(i)); }
  double TimeAt(std::int32_t i) const override { return times_.at(static_cast<std::size_t>(i)); }
  void LockData(std::int32_t) override {}
  float* BufferPointer() override { return ring_.data(); }
  void AdvanceWritePosition(std::int32_t count) override {
    // The write position wraps modulo the ring size and the count saturates at it. With
    // writePosition_ 15, sampleCount_ 14 and count 3, the position becomes 18 % 16 = 2 and the
    // count becomes min(17, 16) = 16.
    writePosition_ = (writePosition_ + count) % BufferSize();
    sampleCount_ = std::min(sampleCount_ + count, BufferSize());
  }
  // Appends one sample to the ring, as an acquisition would.
  void Push(float value, double time) {
    // The sample goes in at the current position before it advances, so the newest value sits at
    // (WritePosition() - 1) modulo 16.
    ring_[static_cast<std::size_t>(writePosition_)] = value;
    times_[static_cast<std::size_t>(writePosition_)] = time;
    AdvanceWritePosition(1);
  }

  // at() throws std::out_of_range for an index outside reduced_.
  ReducedRecord ReducedAt(std::int32_t i) const override {
    return reduced_.at(static_cast<std::size_t>(i));
  }
  std::int32_t ReducedBufferSize() const override {
    return static_cast<std::int32_t>(reduced_.size());
  }
  // ReducedBufferSize and ReducedCount both report reduced_.size(), so the reduced buffer always
  // reads as full; reducedWritePosition_ is set separately.
  std::int32_t ReducedCount() const override { return static_cast<std::int32_t>(reduced_.size()); }
  std::int32_t ReducedWritePosition() const override { return reducedWritePosition_; }
  bool HasSingleValue() const override { return hasSingleValue_; }
  double SingleValue() const override { return singleValue_; }
  bool IsAsync() const override { return async_; }
  // Async values are kept as (value, time) pairs in arrival order, apart from the ring buffer.
  void AddAsyncValue(double value, double time) override { asyncValues_.emplace_back(value, time); }
};

// Item raises HostError for any index outside 0..Count() - 1, including every index on an empty
// list.
class FakeChannelList : public IChannelList {
 public:
  std::vector<std::shared_ptr<IChannel>> channels;

  std::int32_t Count() const override { return static_cast<std::int32_t>(channels.size()); }
  std::shared_ptr<IChannel> Item(std::int32_t index) const override {
    if (index < 0 || index >= Count()) throw HostError("channel index out of range");
    return channels[static_cast<std::size_t>(index)];
  }
};

}  // namespace host::testing
