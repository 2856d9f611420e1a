/*
 * Exercises the lab's signal sources. The rotor's once-per-revolution vibration is checked against
 * its amplitude, phase and speed channels. The sine and noise generators are checked for their
 * parameters. Source specs are parsed, and test points are resolved from channel names and
 * descriptions. Record is the shared path: it opens a connection, pumps a given number of samples
 * from zero and returns the single block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "simhost/point_label.hpp"
#include "simhost/source_definition.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using testing::ChannelNamed;

// Pump count, run mode and start all come before AdvanceSamples, so the block holds exactly the
// given samples, starting at sample zero.
std::vector<float> Record(SimApp& app, const std::string& name, std::int32_t samples) {
  auto connection = ChannelNamed(app, name)->CreateConnection();
  connection->SetPumpCount(samples);
  app.SetRunMode(host::kRunModeModalyx);
  connection->StartPumpFromZero();
  app.AdvanceSamples(samples);
  std::vector<float> block;
  connection->GetBlocks(1, block);
  return block;
}

TEST(Rotor, OncePerRevolutionFollowsUnbalanceAndAddedMass) {
  auto app = CreateApp();
  const RotorModel& rotor = app->Lab().Rotor();
  const std::complex<double> initial = rotor.Vibration(0);
  // Adding 10 at 45 degrees at index 0 must shift the vibration by the influence coefficient times
  // that mass phasor, within 1e-12.
  app->GetEngine().SetRotorMass(0, 10, 45);
  const RotorConfig& c = rotor.Config();
  const std::complex<double> influence =
      std::polar(c.influenceAmplitude[0][0], c.influencePhase[0][0] * std::numbers::pi / 180);
  const std::complex<double> mass = std::polar(10.0, 45 * std::numbers::pi / 180);
  EXPECT_LT(std::abs(rotor.Vibration(0) - initial - influence * mass), 1e-12);

  // 1500 rpm at 2560/s: 25 revolutions in 2560 samples; the 1x line of the vibration channel
  // agrees with the amplitude and phase channels.
  const auto vib = Record(*app, "Vib 1", 2560);
  std::complex<double> line = 0;
  for (std::size_t i = 0; i < vib.size(); ++i) {
    line += static_cast<double>(vib[i]) * std::polar(1.0, -2 * std::numbers::pi * 25 * i / 2560.0);
  }
  // Scaling by 2/N turns the bin into a sine amplitude. A sine of amplitude A at exactly 25 cycles
  // sums to A·2560/2, and 2/2560 times that is A.
  line *= 2.0 / 2560;
  const float amplitude = ChannelNamed(*app, "Amp 1")->SingleValue();
  const float phase = ChannelNamed(*app, "Phase 1")->SingleValue();
  EXPECT_NEAR(std::abs(line), amplitude, 0.05);
  // std::arg gives -180..180 degrees; adding 360 to negative angles maps it to 0..360 before the
  // comparison with the phase channel.
  EXPECT_NEAR(std::arg(line) * 180 / std::numbers::pi + (std::arg(line) < 0 ? 360 : 0), phase, 0.2);
  EXPECT_NEAR(amplitude, std::abs(rotor.Vibration(0)), 1e-4);
  EXPECT_NEAR(ChannelNamed(*app, "Speed")->SingleValue(), 1500, 3);
  EXPECT_THROW(app->GetEngine().SetRotorMass(2, 1, 0), host::HostError);
  EXPECT_THROW(app->GetEngine().SetRotorMass(0, -1, 0), host::HostError);
}

TEST(Generators, SineAndNoiseHaveTheirParameters) {
  auto app = CreateApp();
  const auto sine = Record(*app, "Sine", 2560);
  for (std::size_t i = 0; i < sine.size(); i += 97) {
    EXPECT_NEAR(sine[i], std::sin(2 * std::numbers::pi * 50 * i / 2560.0), 1e-6);
  }
  auto app2 = CreateApp();
  const auto noise = Record(*app2, "Noise", 25600);
  double sum = 0, squares = 0;
  for (float v : noise) {
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  // Ten seconds of noise must have a mean near 0 and an RMS near 0.5.
  EXPECT_NEAR(sum / noise.size(), 0, 0.02);
  EXPECT_NEAR(std::sqrt(squares / noise.size()), 0.5, 0.02);
}

TEST(Sources, SpecsParseAndBadOnesAreNamed) {
  const SourceSpec s = ParseSourceSpec("sine frequency=12.5 amplitude=3");
  EXPECT_EQ(s.kind, SourceKind::kSine);
  EXPECT_EQ(s.Get("frequency", 0), 12.5);
  // Formatting a spec and parsing it again gives back the same parameters. An empty spec is no
  // source.
  EXPECT_EQ(ParseSourceSpec(s.ToString()).parameters, s.parameters);
  EXPECT_EQ(ParseSourceSpec("").kind, SourceKind::kNone);
  for (const char* bad : {"laser", "sine freq=3", "sine frequency=abc",
                          "sine frequency=", "rotor.vibration plane=3", "ramp period=0"}) {
    EXPECT_THROW(ParseSourceSpec(bad), host::HostError) << bad;
  }
}

TEST(PointLabels, NamesAndDescriptionsGiveTheTestPoint) {
  struct Case {
    std::string point, name, description;
    std::optional<PointLabel> expected;
  };
  // A non-empty point wins over the name. Otherwise a name such as 7Y- or 12x+ gives the point,
  // with the axis upper-cased. In a description, 12_(-3) gives Z negative and 4_(2) gives Y
  // positive. A 4 in the parentheses, or a name without a leading number, gives nothing.
  const Case cases[] = {
      {"", "7Y-", "", PointLabel{7, 'Y', -1}},
      {"", "12x+", "", PointLabel{12, 'X', 1}},
      {"", "Force", "12_(-3)", PointLabel{12, 'Z', -1}},
      {"", "Force", "4_(2)", PointLabel{4, 'Y', 1}},
      {"2X+", "7Y-", "", PointLabel{2, 'X', 1}},
      {"", "Force", "12_(4)", std::nullopt},
      {"", "Z+", "", std::nullopt},
      {"", "aZ+", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePoint(c.point, c.name, c.description), c.expected) << c.name << c.description;
  }
}

}  // namespace
}  // namespace simhost
