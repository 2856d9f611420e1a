/*
 * Maps module time onto a reference clock, either a host master clock or a 100 ns performance
 * counter, by a weighted linear regression with forgetting. Start resets the statistics and seeds
 * the slope. Each module clock read is bracketed by Sample just before it and Update with the
 * value read, so the pair (value, reference time at the request) enters exponentially decayed
 * sums. Convert maps a module value to a reference count, and EstimateNow inverts the line. On a
 * master clock, Stop keeps the learned rate once enough updates have come in, so the next Start
 * seeds from it.
 */
#include "soft_sync.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zentap {

PerformanceCounter::PerformanceCounter()
    : source_([] {
        using namespace std::chrono;
        return duration_cast<duration<std::int64_t, std::ratio<1, kFrequency>>>(
                   steady_clock::now().time_since_epoch())
            .count();
      }) {}

void TSampleMasterClock::Register(TSoftSync* sync) {
  if (std::find(syncs_.begin(), syncs_.end(), sync) == syncs_.end()) syncs_.push_back(sync);
}

std::int64_t TCOMMasterClock::GetCount() const {
  if (!clock_) return 0;
  return std::llround(clock_->CurrentTime() * Rate());
}

void TCOMMasterClock::Start() {
  if (!data_) return;
  const host::BlockPosition at = data_->CurrentPosition();
  // Example: block 3 of size 1000 at offset 20 gives position 3020 and a start offset of -3020, so
  // ReferenceNow then reads GetCount + 3020.
  const std::int64_t position =
      static_cast<std::int64_t>(at.block) * data_->BlockSize() + at.offset;
  SetStartOffset(-position);
}

TSoftSync::TSoftSync(TSampleMasterClock& master, double nominalRate)
    : mode_(Mode::kMasterClock), master_(&master) {
  SetNominalRate(nominalRate);
}

TSoftSync::TSoftSync(PerformanceCounter counter)
    : mode_(Mode::kPerformanceCounter), counter_(std::move(counter)) {}

double TSoftSync::ReferenceRate() const {
  return mode_ == Mode::kMasterClock ? master_->Rate() : counter_.Frequency();
}

std::int64_t TSoftSync::ReferenceNow() const {
  if (mode_ == Mode::kMasterClock) return master_->GetCount() - master_->StartOffset();
  return counter_.Now() - referenceStart_;
}

void TSoftSync::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  minDelay_ = 1'000'000;
  maxDelay1_ = 0;
  meanDelay_ = 0;
  if (mode_ == Mode::kMasterClock) master_->Register(this);
  // Example: 1e7 counter ticks per second over a nominal 1000 samples per second seeds a slope of
  // 1e4.
  slope_ = ReferenceRate() / nominalRate_;
  seededSlope_ = slope_;
  lambda_ = (kWindow - 1.0) / kWindow;
  referenceStart_ = mode_ == Mode::kPerformanceCounter ? counter_.Now() : 0;
  before_ = -1;
  count_ = 0;
  s0_ = sx_ = sy_ = sxy_ = sxx_ = 0;
  intercept_ = 0;
}

void TSoftSync::Stop() {
  if (mode_ == Mode::kMasterClock && count_ > kWindow && slope_ > 0) {
    // The next Start then seeds ReferenceRate / nominalRate_, which is exactly the slope learned
    // here.
    nominalRate_ = master_->Rate() / slope_;
  }
}

void TSoftSync::Sample() { before_ = ReferenceNow(); }

void TSoftSync::Update(double x) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::int64_t after = ReferenceNow();
  const std::int64_t d = after - before_;
  minDelay_ = std::min(minDelay_, d);
  // After this line maxDelay1_ is at least d + 1 and minDelay_ at most d, so the spread below is
  // at least 1 and never divides by zero.
  maxDelay1_ = std::max(maxDelay1_, d + 1);
  // Only a sample whose request time is known enters the sums, and only then does the line
  // move.
  if (before_ <= 0) return;
  meanDelay_ = (static_cast<double>(count_) * meanDelay_ + static_cast<double>(d)) /
               static_cast<double>(count_ + 1);
  const double spread = static_cast<double>(maxDelay1_ - minDelay_);
  // Delays far from the mean weigh less; the 0.01 floor keeps even an outlier in the sums.
  double w = 1.0 - std::fabs(static_cast<double>(d) - meanDelay_) / spread;
  w = std::max(w, 0.01);
  const double y = static_cast<double>(before_);
  ++count_;
  s0_ = lambda_ * s0_ + w;
  sx_ = lambda_ * sx_ + w * x;
  sy_ = lambda_ * sy_ + w * y;
  sxy_ = lambda_ * sxy_ + w * x * y;
  sxx_ = lambda_ * sxx_ + w * x * x;
  if (count_ > kWindow) {
    // Weighted covariance of x and y over the weighted variance of x, both from the decayed sums;
    // for the first kWindow updates the seeded slope stands.
    const double candidate = (sxy_ - sx_ * sy_ / s0_) / (sxx_ - sx_ * sx_ / s0_);
    // A stalled or jumping module clock gives no usable slope; the last good one stays.
    if (std::isfinite(candidate) && std::fabs(candidate / seededSlope_ - 1.0) <= 0.01) {
      slope_ = candidate;
    }
  }
  // Recomputed on every accepted update, even while the slope is held, so the line passes through
  // the weighted means of x and y.
  intercept_ = (sy_ - sx_ * slope_) / s0_;
}

std::int64_t TSoftSync::Convert(double x) const {
  if (before_ < 0) return -1;
  const double offset =
      mode_ == Mode::kMasterClock ? static_cast<double>(master_->StartOffset()) : 0.0;
  return std::llround(slope_ * x + intercept_ + offset);
}

std::int64_t TSoftSync::EstimateNow() const {
  if (before_ < 0) return -1;
  return std::llround((static_cast<double>(counter_.Now() - referenceStart_) - intercept_) /
                      slope_);
}

}  // namespace zentap
