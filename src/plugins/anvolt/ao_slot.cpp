/*
 * One analog output. Compute reads the newest value of the source channel in the way the kind
 * names, maps it through y = k·x + n and clamps it to ±10 V; the constant kind gives the
 * predefined value instead. The source is held as a key and bound to a live channel only by
 * ChooseSource or ResolveSource, so ResolveSource must run again whenever the host's channel list
 * changes. k and n always come from the two points, except after SetScale. Write and Read share
 * one field order, and Read checks every field before it changes the slot.
 */
#include "ao_slot.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace anvolt {

namespace {

// Points whose X values differ by at most this are taken as the same input, and the slope becomes
// 0.
constexpr double kSameInput = 1e-8;
// InputFor takes a slope smaller than this in size as flat.
constexpr double kNoSlope = 1e-7;

double Clamp(double volts) { return std::clamp(volts, -kOutputLimit, kOutputLimit); }

// NaN or infinity in a setup stream is refused with a StreamError that names the field.
double ReadFinite(common::Stream& stream, const char* field) {
  const double value = common::ReadDouble(stream);
  if (!std::isfinite(value)) {
    throw common::StreamError(std::string("Output setup: ") + field + " is not a number");
  }
  return value;
}

// The newest value of the source, if it holds one.
std::optional<double> NewestValue(const host::IChannel& channel, std::int32_t kind) {
  // A single-value channel wins over every kind.
  if (channel.HasSingleValue()) return channel.SingleValue();
  if (kind == kDirect) {
    if (channel.SampleCount() <= 0) return std::nullopt;
    // The write position is the next free index, so the newest value is the one before it,
    // wrapping around: write position 0 in a buffer of 100 gives index 99.
    std::int32_t i = channel.WritePosition() - 1;
    if (i < 0) i += channel.BufferSize();
    return channel.ValueAt(i);
  }
  // Every reduced kind reads the newest reduced record, with the same wrap-around.
  if (channel.ReducedCount() <= 0) return std::nullopt;
  std::int32_t i = channel.ReducedWritePosition() - 1;
  if (i < 0) i += channel.ReducedBufferSize();
  const host::ReducedRecord record = channel.ReducedAt(i);
  switch (kind) {
    case kReducedRms:
      return record.rms;
    case kReducedAve:
      return record.average;
    case kReducedMin:
      return record.minimum;
    // Only kReducedMax reaches this case; Compute handles kConstant before it calls this function.
    default:
      return record.maximum;
  }
}

}  // namespace

// The points (0,0) and (10,10) give k = 1 and n = 0, so the output follows the input one to one.
// The output starts at the predefined value, 0.
void TAOSlot::Reset() {
  sourceKey_ = host::ChannelKey::Unassigned();
  sourceChannel_.reset();
  kind_ = kDirect;
  x1_ = 0, y1_ = 0, x2_ = 10, y2_ = 10;
  scaleK_ = 1, offsetN_ = 0;
  predefined_ = 0;
  reserved_ = 1;
  used_ = true;
  output_ = predefined_;
}

void TAOSlot::ChooseSource(const std::shared_ptr<host::IChannel>& channel) {
  sourceChannel_ = channel;
  // A null channel leaves the slot unassigned, so ResolveSource will find nothing for it.
  sourceKey_ = channel ? channel->Key() : host::ChannelKey::Unassigned();
}

void TAOSlot::ResolveSource(const host::IChannelList* used) {
  // The channel is dropped first, so a key with no match leaves no channel while the key stays.
  sourceChannel_.reset();
  if (!sourceKey_.IsAssigned() || !used) return;
  const std::int32_t count = used->Count();
  for (std::int32_t i = 0; i < count; ++i) {
    auto channel = used->Item(i);
    if (channel && channel->Key() == sourceKey_) {
      sourceChannel_ = std::move(channel);
      return;
    }
  }
}

void TAOSlot::SetKind(std::int32_t kind) {
  // Only 0 .. 5 are accepted, the same range Read enforces.
  if (kind < kDirect || kind > kConstant) {
    throw std::invalid_argument("Unknown output source kind " + std::to_string(kind));
  }
  kind_ = kind;
}

void TAOSlot::Recalculate() {
  // Example: (0,1) and (10,6) give k = 0.5 and n = 1. With equal X values k is 0 and n is y1, so
  // the output stays flat at y1.
  scaleK_ = std::fabs(x2_ - x1_) <= kSameInput ? 0.0 : (y2_ - y1_) / (x2_ - x1_);
  offsetN_ = y1_ - scaleK_ * x1_;
}

void TAOSlot::SetPoints(double x1, double y1, double x2, double y2) {
  x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
  Recalculate();
}

void TAOSlot::SetScale(double k, double n) {
  scaleK_ = k;
  offsetN_ = n;
  // Example: k = 2 and n = 1 give the points (0,1) and (10,21). Deriving k and n from these points
  // again gives the same values, so Read restores this scale.
  x1_ = 0, y1_ = n, x2_ = 10, y2_ = n + 10 * k;
}

// This is the inverse of the scaling: with k = 0.5 and n = 1, y = 6 gives x = 10.
double TAOSlot::InputFor(double y) const {
  if (kind_ == kConstant) return y;
  if (std::fabs(scaleK_) < kNoSlope) return 0;
  return (y - offsetN_) / scaleK_;
}

void TAOSlot::SetPredefinedValue(double volts) {
  // Example: 12 V is stored as 10 V.
  if (std::isfinite(volts)) predefined_ = Clamp(volts);
}

void TAOSlot::Compute() {
  if (kind_ == kConstant) {
    output_ = predefined_;
    return;
  }
  // Without a channel, or without a value in it, output_ keeps its last value.
  if (!sourceChannel_) return;
  const std::optional<double> x = NewestValue(*sourceChannel_, kind_);
  if (!x) return;
  // A non-finite x gives a non-finite y whatever the scale (0 * inf is NaN).
  const double y = scaleK_ * *x + offsetN_;
  if (!std::isfinite(y)) return;
  output_ = Clamp(y);
}

void TAOSlot::Write(common::Stream& stream) const {
  // Record order is a leading 0, the key bytes, kind, predefined value, X1, Y1, X2, Y2, reserved
  // and the used byte. k and n are not stored; Read derives them from the points.
  common::WriteInt32(stream, 0);
  common::WriteBytes(stream, sourceKey_.bytes.data(), host::ChannelKey::kSize);
  common::WriteInt32(stream, kind_);
  common::WriteDouble(stream, predefined_);
  common::WriteDouble(stream, x1_);
  common::WriteDouble(stream, y1_);
  common::WriteDouble(stream, x2_);
  common::WriteDouble(stream, y2_);
  common::WriteInt32(stream, reserved_);
  common::WriteUInt8(stream, used_ ? 1 : 0);
}

// Read whole into a copy first, so that a slot never holds half a record.
void TAOSlot::Read(common::Stream& stream) {
  TAOSlot read;
  // The leading integer is read and dropped.
  common::ReadInt32(stream);
  const std::vector<std::uint8_t> key = common::ReadBytes(stream, host::ChannelKey::kSize);
  std::copy(key.begin(), key.end(), read.sourceKey_.bytes.begin());
  const std::int32_t kind = common::ReadInt32(stream);
  if (kind < kDirect || kind > kConstant) {
    throw common::StreamError("Output setup: unknown source kind " + std::to_string(kind));
  }
  read.kind_ = kind;
  read.predefined_ = Clamp(ReadFinite(stream, "the predefined value"));
  read.x1_ = ReadFinite(stream, "X1");
  read.y1_ = ReadFinite(stream, "Y1");
  read.x2_ = ReadFinite(stream, "X2");
  read.y2_ = ReadFinite(stream, "Y2");
  // The stored reserved value is dropped and always replaced by 1.
  common::ReadInt32(stream);
  read.reserved_ = 1;
  read.used_ = common::ReadUInt8(stream) != 0;
  // k and n are derived from the points just read.
  read.Recalculate();
  // A freshly read slot starts at its safe value.
  read.output_ = read.predefined_;
  *this = std::move(read);
}

}  // namespace anvolt
