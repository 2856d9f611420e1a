// TAOSlot: one analog output. Its source (a host channel found by its key), how the source is
// read (raw, one statistic of the reduced data, or a constant), the linear scaling given by two
// points, the safe ("predefined") value and whether the output follows its source.
#pragma once

#include <cstdint>
#include <memory>

#include "common/stream.hpp"
#include "host/channel.hpp"
#include "host/channel_key.hpp"

namespace anvolt {

enum SourceKind : std::int32_t {
  kDirect = 0,
  kReducedRms = 1,
  kReducedAve = 2,
  kReducedMin = 3,
  kReducedMax = 4,
  kConstant = 5,
};
inline constexpr const char* kSourceKindTexts[] = {"Direct",      "Reduced RMS", "Reduced AVE",
                                                   "Reduced MIN", "Reduced MAX", "Constant"};
inline constexpr double kOutputLimit = 10.0;

class TAOSlot {
 public:
  TAOSlot() { Reset(); }

  void Reset();

  // --- Source ----------------------------------------------------------------------------
  const host::ChannelKey& SourceKey() const { return sourceKey_; }
  const std::shared_ptr<host::IChannel>& SourceChannel() const { return sourceChannel_; }
  // Chooses a channel (null: none) and keeps its key.
  void ChooseSource(const std::shared_ptr<host::IChannel>& channel);
  // Finds the channel of the stored key in `used` (first match); none without a match, the
  // key staying as it is.
  void ResolveSource(const host::IChannelList* used);
  void ReleaseSource() { sourceChannel_.reset(); }

  std::int32_t Kind() const { return kind_; }
  // std::invalid_argument outside 0 .. 5.
  void SetKind(std::int32_t kind);

  // --- Scaling ---------------------------------------------------------------------------
  double X1() const { return x1_; }
  double Y1() const { return y1_; }
  double X2() const { return x2_; }
  double Y2() const { return y2_; }
  double ScaleK() const { return scaleK_; }
  double OffsetN() const { return offsetN_; }
  // Sets both points and derives k and n.
  void SetPoints(double x1, double y1, double x2, double y2);
  // Sets k and n and rewrites the points as (0, n) and (10, n + 10k).
  void SetScale(double k, double n);
  // The input that gives output `y` (0 when k is about 0; y itself for a constant).
  double InputFor(double y) const;

  double PredefinedValue() const { return predefined_; }
  // Clamped to ±10 V; a non-finite value changes nothing.
  void SetPredefinedValue(double volts);
  bool Used() const { return used_; }
  void SetUsed(bool used) { used_ = used; }
  std::int32_t Reserved() const { return reserved_; }

  // --- Output ----------------------------------------------------------------------------
  double OutputValue() const { return output_; }
  // Reads the source and computes OutputValue; keeps the previous value when there is nothing
  // to read or the result is not a finite number.
  void Compute();
  // What the card gets for this output.
  double CardValue() const { return used_ ? output_ : predefined_; }
  void RestAtPredefined() { output_ = predefined_; }

  // --- Stream ----------------------------------------------------------------------------
  void Write(common::Stream& stream) const;
  // common::StreamError for short data, a kind outside 0 .. 5 or a non-finite number.
  void Read(common::Stream& stream);

 private:
  void Recalculate();

  host::ChannelKey sourceKey_;
  std::shared_ptr<host::IChannel> sourceChannel_;
  std::int32_t kind_ = kDirect;
  double x1_ = 0, y1_ = 0, x2_ = 10, y2_ = 10;
  double scaleK_ = 1, offsetN_ = 0;
  double predefined_ = 0;
  std::int32_t reserved_ = 1;
  bool used_ = true;
  double output_ = 0;
};

}  // namespace anvolt
