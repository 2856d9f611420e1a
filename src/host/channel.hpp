// A host channel, the list that holds channels, and the block connection through which a
// client pulls blocks of a channel's samples.
//
// Callers: the measurement program binds its excitation and response channels and pulls
// blocks (engine); the plugins read ring buffers and reduced data, feed asynchronous
// values and write into their own channels' ring buffers; the balancing control reads the
// newest sample.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/channel_key.hpp"
#include "host/interface.hpp"

namespace host {

// Block modes of IChannelConnection::BlockMode.
inline constexpr std::int32_t kBlockModeFreeRun = 1;
inline constexpr std::int32_t kBlockModeTriggered = 2;

// Block connection of one channel. Free run (mode 1): blocks of PumpCount samples, where
// consecutive blocks share Overlap percent of their samples. Triggered (mode 2): one
// block per trigger, from the pre time before the trigger to the post time after it
// (IApp::SetTrigger). All connections of one acquisition deliver the same block index
// over the same time span.
class IChannelConnection : public IInterface {
 public:
  virtual std::int32_t BlockMode() const = 0;
  virtual void SetBlockMode(std::int32_t mode) = 0;
  virtual std::int32_t Overlap() const = 0;  // percent
  virtual void SetOverlap(std::int32_t percent) = 0;
  virtual std::int32_t PumpCount() const = 0;  // samples per free-run block
  virtual void SetPumpCount(std::int32_t samples) = 0;
  // Samples in each block handed out.
  virtual std::int32_t BlockSize() const = 0;
  // Start pumping from the newest data / from the first sample of the acquisition.
  virtual void StartPump() = 0;
  virtual void StartPumpFromZero() = 0;
  virtual std::int32_t BlocksAvailable() const = 0;
  // Hands the next `count` blocks, one after the other, as singles into `blocks`
  // (resized; its capacity is reused). Raises HostError when fewer are available.
  virtual void GetBlocks(std::int32_t count, std::vector<float>& blocks) = 0;
};

// The four values of one reduced-data record, in this order.
struct ReducedRecord {
  float minimum = 0;
  float maximum = 0;
  float average = 0;
  float rms = 0;
};

class IChannel : public IInterface {
 public:
  virtual std::string Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual std::string Description() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual std::string Unit() const = 0;
  virtual void SetUnit(const std::string& unit) = 0;
  virtual bool Used() const = 0;
  virtual void SetUsed(bool used) = 0;
  virtual std::string Comment() const = 0;
  virtual void SetComment(const std::string& text) = 0;
  virtual std::string Note() const = 0;
  virtual void SetNote(const std::string& text) = 0;
  // Colour as 0x00BBGGRR.
  virtual std::int32_t Color() const = 0;
  virtual void ColorSet(std::int32_t color) = 0;
  virtual double RangeMin() const = 0;
  virtual double RangeMax() const = 0;
  virtual void SetRange(double minimum, double maximum) = 0;
  virtual float DisplayMin() const = 0;
  virtual float DisplayMax() const = 0;
  virtual void SetDisplayMin(float value) = 0;
  virtual void SetDisplayMax(float value) = 0;
  // Physical value = raw · Scale + Offset.
  virtual double Scale() const = 0;
  virtual void SetScale(double k) = 0;
  virtual double Offset() const = 0;
  virtual void SetOffset(double n) = 0;
  virtual std::int32_t TypeCode() const = 0;
  virtual ChannelKey Key() const = 0;
  // Further channel flags that the plugin setup code sets after creating a channel.
  virtual void SetFlag(std::int32_t index, bool value) = 0;
  virtual bool Flag(std::int32_t index) const = 0;

  virtual std::shared_ptr<IChannelConnection> CreateConnection() = 0;

  // Ring buffer of the newest samples.
  virtual std::int32_t BufferSize() const = 0;
  virtual std::int32_t SampleCount() const = 0;    // samples held (≤ BufferSize)
  virtual std::int32_t WritePosition() const = 0;  // index the next sample goes to
  virtual float ValueAt(std::int32_t index) const = 0;
  virtual double TimeAt(std::int32_t index) const = 0;  // seconds of acquisition time
  // -1 holds the buffer still for a consistent read, 0 releases it.
  virtual void LockData(std::int32_t lock) = 0;
  // Direct writing by a plugin into its own synchronous channel: BufferPointer is the slot of
  // the next sample (ring index WritePosition); at most the samples up to the ring's end may be
  // written there before AdvanceWritePosition counts them, then the pointer is asked again.
  virtual float* BufferPointer() = 0;
  virtual void AdvanceWritePosition(std::int32_t count) = 0;

  // Reduced data: one record per reduction interval.
  virtual ReducedRecord ReducedAt(std::int32_t index) const = 0;
  virtual std::int32_t ReducedBufferSize() const = 0;
  virtual std::int32_t ReducedCount() const = 0;
  virtual std::int32_t ReducedWritePosition() const = 0;

  virtual bool HasSingleValue() const = 0;
  virtual double SingleValue() const = 0;

  virtual bool IsAsync() const = 0;
  // Appends one value with its acquisition time in seconds.
  virtual void AddAsyncValue(double value, double time) = 0;
};

class IChannelList : public IInterface {
 public:
  virtual std::int32_t Count() const = 0;
  // Raises HostError for an index outside 0 .. Count − 1.
  virtual std::shared_ptr<IChannel> Item(std::int32_t index) const = 0;
};

}  // namespace host
