// Module time against a reference clock: the performance counter (100 ns ticks of a steady
// clock, injectable so tests can step it), the master-clock objects the host sees, and the
// running weighted linear regression (TSoftSync) that maps module time onto reference time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/app.hpp"
#include "host/data.hpp"

namespace zentap {

// A steady counter in 100 ns ticks. The default source is std::chrono::steady_clock; tests
// hand in their own source and step it.
class PerformanceCounter {
 public:
  using Source = std::function<std::int64_t()>;
  static constexpr std::int64_t kFrequency = 10'000'000;

  PerformanceCounter();
  explicit PerformanceCounter(Source source) : source_(std::move(source)) {}

  std::int64_t Now() const { return source_(); }
  double Frequency() const { return static_cast<double>(kFrequency); }

 private:
  Source source_;
};

class TSoftSync;

// A master clock offered to (or followed from) the host. Time() answers GetCount / rate.
class TSampleMasterClock : public host::IMasterClock {
 public:
  ~TSampleMasterClock() override = default;

  virtual std::int64_t GetCount() const = 0;
  virtual void Reset() { syncs_.clear(); }
  virtual double RateFactor() const { return 1.0; }
  virtual void Start() {}

  double Time() const override { return static_cast<double>(GetCount()) / rate_; }

  double Rate() const { return rate_; }
  void SetRate(double countsPerSecond) { rate_ = countsPerSecond > 0 ? countsPerSecond : 1.0; }
  std::int64_t StartOffset() const { return startOffset_; }
  void SetStartOffset(std::int64_t offset) { startOffset_ = offset; }

  void Register(TSoftSync* sync);
  const std::vector<TSoftSync*>& Registered() const { return syncs_; }

 private:
  double rate_ = 1.0;
  std::int64_t startOffset_ = 0;
  std::vector<TSoftSync*> syncs_;
};

// Follows the host's acquisition clock: counts are the host's time × rate.
class TCOMMasterClock : public TSampleMasterClock {
 public:
  void SetData(std::shared_ptr<host::IData> data) { data_ = std::move(data); }
  void SetAcquisitionClock(std::shared_ptr<host::IAcquisitionClock> clock) {
    clock_ = std::move(clock);
  }
  const std::shared_ptr<host::IData>& Data() const { return data_; }

  // round(CurrentTime × rate); 0 without a host clock.
  std::int64_t GetCount() const override;
  // The start offset becomes minus the host's current sample position.
  void Start() override;

 private:
  std::shared_ptr<host::IData> data_;
  std::shared_ptr<host::IAcquisitionClock> clock_;
};

// Weighted running linear regression reference = slope × x + intercept, x being module time
// (following) or the module sample count (supplying).
class TSoftSync {
 public:
  enum class Mode { kMasterClock, kPerformanceCounter };
  static constexpr int kWindow = 20;

  // On a master clock (which must outlive this object).
  TSoftSync(TSampleMasterClock& master, double nominalRate);
  // On the performance counter.
  explicit TSoftSync(PerformanceCounter counter);

  void Start();
  void Stop();
  // Remembers the reference time just before a module clock is read.
  void Sample();
  // Adds the pair (x, reference time of the last Sample) to the regression.
  void Update(double x);
  // Reference count of module value x; -1 while no reference sample is valid.
  std::int64_t Convert(double x) const;
  // Module value now, from the performance counter; -1 while no reference sample is valid.
  std::int64_t EstimateNow() const;

  Mode GetMode() const { return mode_; }
  double Slope() const { return slope_; }
  double SeededSlope() const { return seededSlope_; }
  double Intercept() const { return intercept_; }
  double NominalRate() const { return nominalRate_; }
  void SetNominalRate(double rate) { nominalRate_ = rate > 0 ? rate : 1.0; }
  std::int64_t SampleCount() const { return count_; }
  std::int64_t Before() const { return before_; }
  std::int64_t MinimumDelay() const { return minDelay_; }
  std::int64_t MaximumDelayPlusOne() const { return maxDelay1_; }
  double MeanDelay() const { return meanDelay_; }

 private:
  std::int64_t ReferenceNow() const;
  double ReferenceRate() const;

  Mode mode_;
  TSampleMasterClock* master_ = nullptr;
  PerformanceCounter counter_;
  std::int64_t referenceStart_ = 0;
  std::int64_t before_ = -1;
  std::int64_t minDelay_ = 1'000'000;
  std::int64_t maxDelay1_ = 0;
  double meanDelay_ = 0;
  std::int64_t count_ = 0;
  double s0_ = 0, sx_ = 0, sy_ = 0, sxy_ = 0, sxx_ = 0;
  double lambda_ = (kWindow - 1.0) / kWindow;
  double slope_ = 1.0;
  double seededSlope_ = 1.0;
  double intercept_ = 0.0;
  double nominalRate_ = 1.0;
  mutable std::mutex lock_;
};

}  // namespace zentap
