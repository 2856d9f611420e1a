// A host channel: its properties, its sample ring and reduced data, and the block
// connections made on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/channel.hpp"
#include "simhost/channel_properties.hpp"
#include "simhost/sample_history.hpp"

namespace simhost {

class Acquisition;

// CreateConnection calls shared_from_this, so a Channel must already be owned by a shared_ptr, as
// the store's make_shared does.
class Channel : public host::IChannel, public std::enable_shared_from_this<Channel> {
 public:
  // `changed` is called after every property change (the owner's revision counter).
  Channel(ChannelProperties properties, std::weak_ptr<Acquisition> acquisition,
          std::function<void()> changed);

  // Properties returns the full record, including the source and point fields no IChannel getter
  // exposes; SetProperties replaces it whole and counts as one change.
  const ChannelProperties& Properties() const { return props_; }
  void SetProperties(const ChannelProperties& properties);
  // The non-const History lets the store and connections reposition or fill the ring directly,
  // bypassing the setters and the change callback.
  SampleHistory& History() { return history_; }
  const SampleHistory& History() const { return history_; }

  std::string Name() const override { return props_.name; }
  void SetName(const std::string& name) override;
  std::string Description() const override { return props_.description; }
  void SetDescription(const std::string& text) override;
  std::string Unit() const override { return props_.unit; }
  void SetUnit(const std::string& unit) override;
  bool Used() const override { return props_.used; }
  void SetUsed(bool used) override;
  std::string Comment() const override { return props_.comment; }
  void SetComment(const std::string& text) override;
  std::string Note() const override { return props_.note; }
  void SetNote(const std::string& text) override;
  std::int32_t Color() const override { return props_.color; }
  void ColorSet(std::int32_t color) override;
  // The bounds change only as a pair through SetRange, which rejects a minimum that is not below
  // the maximum.
  double RangeMin() const override { return props_.rangeMin; }
  double RangeMax() const override { return props_.rangeMax; }
  void SetRange(double minimum, double maximum) override;
  // Display limits have no such check; a minimum above the maximum is accepted.
  float DisplayMin() const override { return props_.displayMin; }
  float DisplayMax() const override { return props_.displayMax; }
  void SetDisplayMin(float value) override;
  void SetDisplayMax(float value) override;
  double Scale() const override { return props_.scale; }
  void SetScale(double k) override;
  double Offset() const override { return props_.offset; }
  void SetOffset(double n) override;
  std::int32_t TypeCode() const override { return props_.typeCode; }
  // The store matches on this key to keep channel objects when inputs are replaced and to look
  // channels up.
  host::ChannelKey Key() const override { return props_.key; }
  void SetFlag(std::int32_t index, bool value) override;
  bool Flag(std::int32_t index) const override;

  std::shared_ptr<host::IChannelConnection> CreateConnection() override;

  // BufferSize, SampleCount and WritePosition describe the ring: its capacity, the samples it
  // holds now, and the slot the next sample goes to.
  std::int32_t BufferSize() const override { return history_.Capacity(); }
  std::int32_t SampleCount() const override { return history_.Held(); }
  std::int32_t WritePosition() const override { return history_.WriteIndex(); }
  float ValueAt(std::int32_t index) const override;
  double TimeAt(std::int32_t index) const override;
  void LockData(std::int32_t lock) override;
  // A writer fills the ring in place: write at BufferPointer, then commit the count written with
  // AdvanceWritePosition.
  float* BufferPointer() override;
  void AdvanceWritePosition(std::int32_t count) override;

  host::ReducedRecord ReducedAt(std::int32_t index) const override;
  std::int32_t ReducedBufferSize() const override { return history_.ReducedCapacity(); }
  std::int32_t ReducedCount() const override;
  std::int32_t ReducedWritePosition() const override;

  // The type code alone decides single-value behaviour, so changing typeCode through SetProperties
  // changes how AddAsyncValue and TimeAt act.
  bool HasSingleValue() const override { return props_.typeCode == kTypeSingleValue; }
  double SingleValue() const override;

  bool IsAsync() const override { return props_.async; }
  void AddAsyncValue(double value, double time) override;

  // Empties the ring for a new run and sizes it for the run (0 keeps the size).
  void Restart(std::int32_t capacity);
  // Number of LockData holds not yet released; nothing in Channel itself reads it.
  std::int32_t LockCount() const { return locks_; }

  // The plugin that created this channel (0 for input channels) and its serial there.
  void SetOwner(std::int32_t owner, std::int32_t serial) {
    // AddPluginChannel picks the lowest serial no other channel of the same owner uses, so owner
    // and serial together are unique among the store's plugin channels.
    owner_ = owner;
    serial_ = serial;
  }
  std::int32_t OwnerId() const { return owner_; }
  std::int32_t Serial() const { return serial_; }

 private:
  void CheckIndex(std::int32_t index) const;
  void Changed();

  ChannelProperties props_;
  std::weak_ptr<Acquisition> acquisition_;
  // Run after each property change; the store's callback holds only a weak reference to its
  // counter.
  std::function<void()> changed_;
  SampleHistory history_;
  std::vector<double> asyncTimes_;  // parallel to the ring, async channels only
  std::int32_t locks_ = 0;
  std::int32_t owner_ = 0;
  std::int32_t serial_ = 0;
  // Newest value of a single-value channel, kept in double precision while the ring holds a float
  // copy.
  double single_ = 0;
};

}  // namespace simhost
