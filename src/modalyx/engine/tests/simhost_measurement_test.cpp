// End-to-end measurements on the replacement host's modal structure, driven the way the
// measurement program drives the calculator: channels bound by list entries, connections
// established, trigger handed to the host, and Calculate on every new-data event.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error_report.hpp"
#include "host/app_events.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/windows.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "simhost/app.hpp"
#include "simhost/setup.hpp"

namespace engine {
namespace {

using Complex = std::complex<double>;

constexpr double kRate = 2560;
constexpr std::int32_t kLines = 3200;  // 4096 spectral lines, 0.3125 Hz apart
const std::vector<simhost::ModeConfig> kModes = {
    {60, 0.05, {{"1Z", 0.5}, {"2Z", 0.3}, {"3Z", -0.4}}},
    {170, 0.03, {{"1Z", 0.4}, {"2Z", -0.5}, {"3Z", 0.2}}},
    {400, 0.02, {{"1Z", 0.3}, {"2Z", 0.4}, {"3Z", -0.5}}},
};

simhost::ChannelProperties Input(std::int32_t index, const std::string& name,
                                 const std::string& source) {
  simhost::ChannelProperties p;
  p.key = simhost::MakeChannelKey(1, index);
  p.name = name;
  p.source = source;
  p.rangeMin = -1e6;
  p.rangeMax = 1e6;
  p.used = true;
  return p;
}

// Force at 1Z+, accelerometers at 2Z+ and 3Z- (a negative sign flips the measured response).
// The modes are damped enough that a hit has died away well inside one 3.2 s block.
simhost::Setup Structure(const std::string& excitation) {
  simhost::Setup s;
  s.sampleRate = kRate;
  s.lab.modal.modes = kModes;
  s.lab.modal.excitation = excitation;
  s.lab.modal.hammer.firstHitS = 0.5;
  s.lab.modal.hammer.intervalS = 5;
  s.lab.modal.hammer.jitter = 0.1;
  s.channels = {Input(0, "1Z+", "force"), Input(1, "2Z+", "accel"), Input(2, "3Z-", "accel")};
  return s;
}

class CalculateOnNewData : public host::IAppEvents {
 public:
  explicit CalculateOnNewData(TAveFRFCalc& calc) : calc_(calc) {}
  void Invoke(std::int32_t id, const std::vector<std::string>&) override {
    if (id == host::kEventNewData) calc_.Calculate();
  }

 private:
  TAveFRFCalc& calc_;
};

class SimhostMeasurement : public ::testing::Test {
 protected:
  void SetUp() override {
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reports_.push_back(e.what()); });
  }
  void TearDown() override {
    common::ClearApplicationExceptionHandler();
    EXPECT_TRUE(reports_.empty()) << reports_.front();
  }

  // The setup pages (trigger type, windows, channels), then the start of a test: connections,
  // lines, run mode, the trigger handed to the host, trigger type, and a reset.
  void Start(const std::string& excitation, std::int32_t trigType,
             const std::function<void(TAveFRFCalc&)>& windows) {
    simhost::Options options;
    options.defaultSetup = Structure(excitation);
    app_ = simhost::CreateApp(options);
    const auto data = app_->Data();
    calc_.SetTrigType(trigType);
    windows(calc_);
    for (const char* name : {"1Z+", "2Z+", "3Z-"}) {
      auto entry = std::make_unique<TChListEntry>();
      entry->ConnectToChannel(data->ChannelByName(name));
      (calc_.ExcEntries.empty() ? calc_.ExcEntries : calc_.RespEntries).push_back(std::move(entry));
    }

    calc_.EstablishConnections(data);
    const std::int32_t n = project::LineCountForLines(kLines);
    calc_.SetLines(n);
    app_->SetRunMode(host::kRunModeModalyx);
    data->BeginUpdate();
    app_->SetTriggered(trigType == kTriggered);
    project::SetScopeParams(*app_, calc_.ExcEntries.front()->Channel, app_->SampleRate(), n,
                            kPretrigger, kTriggerLevel);
    data->EndUpdate();
    calc_.UpdateTrigType();
    app_->Advise(std::make_shared<CalculateOnNewData>(calc_));
    calc_.Reset(true);
  }

  void RunUntilAverages(std::int32_t count) {
    const std::int64_t chunk = static_cast<std::int64_t>(kRate * app_->RefreshInterval() / 1000);
    for (int i = 0; i < 100000 && calc_.AvgCount < count; ++i) app_->AdvanceSamples(chunk);
    ASSERT_EQ(calc_.AvgCount, count);
  }

  Complex H1(int resp, int line) {
    auto& tf = *(FRFOptions().FRFMethod == kH1 ? calc_.FRFs : calc_.H1FRFs)[0][resp];
    EXPECT_TRUE(tf.Calculate());
    return {tf.ComplexBuffer[line].re, tf.ComplexBuffer[line].im};
  }

  std::vector<float> Coherence(int resp) {
    TCoherence coherence;
    coherence.Calc = &calc_;
    coherence.RespIndex = resp;
    EXPECT_TRUE(coherence.Calculate());
    std::vector<float> values(static_cast<std::size_t>(calc_.LineCount));
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = coherence.ComplexBuffer[k].re;
    return values;
  }

  double LineHz(int line) const { return kRate * line / (2.0 * calc_.LineCount); }
  simhost::PointLabel ResponsePoint(int resp) const {
    return resp == 0 ? simhost::PointLabel{2, 'Z', 1} : simhost::PointLabel{3, 'Z', -1};
  }

  static constexpr float kPretrigger = 0.05f;
  static constexpr float kTriggerLevel = 20;
  const simhost::PointLabel hammerPoint_{1, 'Z', 1};
  std::shared_ptr<simhost::SimApp> app_;
  TAveFRFCalc calc_;
  std::vector<std::string> reports_;
};

// Rectangular force window over the whole block and no response window: with the response
// died away inside the block, the spectra ratio is the transfer function of what the host
// simulates, sampled at the lines. The continuous structure's FRF differs from that by the
// host's fit error (about 1e-5 per mode), so it is met as well.
TEST_F(SimhostMeasurement, TriggeredHammerH1MatchesTheModalModelNearEveryResonance) {
  FRFOptions() = TFRFOptions{};
  Start("hammer", kTriggered, [](TAveFRFCalc& calc) {
    calc.SetEWindowLength(100);
    calc.SetRespDecay(100);
  });
  ASSERT_EQ(calc_.FFTItems[0]->WindowType, kRectangular);
  ASSERT_EQ(calc_.FFTItems[1]->WindowType, kExponentDown);
  ASSERT_EQ(calc_.FFTItems[0]->WindowParam, 100);  // the whole block
  ASSERT_EQ(calc_.FFTItems[2]->WindowParam, 100);  // ends at 100 %: no extra decay
  RunUntilAverages(4);
  EXPECT_FALSE(calc_.Overloaded);
  EXPECT_TRUE(calc_.HitNotice);
  const auto& model = app_->Lab().Modal();
  int checked = 0;
  for (int resp = 0; resp < 2; ++resp) {
    for (const auto& mode : kModes) {
      // Lines within the half-power band of the mode.
      for (int line = 1; line < calc_.LineCount; ++line) {
        const double f = LineHz(line);
        if (std::abs(f - mode.frequency) > mode.damping * mode.frequency) continue;
        const Complex h = H1(resp, line);
        const Complex simulated = model.SimulatedFrf(ResponsePoint(resp), hammerPoint_, f);
        const Complex continuous = model.ContinuousFrf(ResponsePoint(resp), hammerPoint_, f);
        EXPECT_LT(std::abs(h - simulated), 0.01 * std::abs(simulated))
            << "response " << resp << " at " << f << " Hz";
        EXPECT_LT(std::abs(h - continuous), 0.01 * std::abs(continuous))
            << "response " << resp << " at " << f << " Hz";
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 40);
}

// Free-run random excitation, Hanning window, 50 % overlap: where the coherence says the
// estimate is good, H1 is within 2 % of the structure, and that includes every resonance peak
// (the resolution is fine against the modes' bandwidth, so leakage stays small there).
TEST_F(SimhostMeasurement, ShakerH1MatchesTheModalModelWhereTheCoherenceIsHigh) {
  FRFOptions() = TFRFOptions{};
  Start("shaker", kFreeRun, [](TAveFRFCalc& calc) {
    calc.SetWindow(kHanning);
    calc.SetOverlap(50);
  });
  ASSERT_EQ(calc_.FFTItems[1]->WindowType, kHanning);
  RunUntilAverages(100);
  EXPECT_FALSE(calc_.Overloaded);
  const auto& model = app_->Lab().Modal();
  for (int resp = 0; resp < 2; ++resp) {
    const std::vector<float> coherence = Coherence(resp);
    int coherent = 0;
    for (int line = 1; line < calc_.LineCount; ++line) {
      if (coherence[line] <= 0.99f) continue;
      ++coherent;
      const double f = LineHz(line);
      const Complex truth = model.SimulatedFrf(ResponsePoint(resp), hammerPoint_, f);
      EXPECT_LT(std::abs(H1(resp, line) - truth), 0.02 * std::abs(truth))
          << "response " << resp << " at " << f << " Hz, coherence " << coherence[line];
    }
    EXPECT_GT(coherent, calc_.LineCount / 4) << "response " << resp;
    for (const auto& mode : kModes) {
      const int peak = static_cast<int>(std::lround(mode.frequency / LineHz(1)));
      EXPECT_GT(coherence[peak], 0.99f) << "response " << resp << " mode " << mode.frequency;
    }
  }
}

}  // namespace
}  // namespace engine
