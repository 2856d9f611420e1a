/*
 * Runs the roving-hammer batch test end to end on the example plate lab and checks what comes out.
 * It tests double-hit detection on made-up force signals and recovery of the three model modes
 * within tolerance. It checks that the exports read back to the same FRFs and that a replay of the
 * recorded time data gives identical FRFs. It also checks the BatchError messages for an unknown
 * point, a missing geometry, an unknown excitation and absent stored data. Each fixture test works
 * in a temporary folder of its own, which is removed before and after the test.
 */
#include "modalyx/batch/roving_test.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "modalyx/batch/double_hit.hpp"
#include "modalyx/geometry/uff_functions.hpp"
#include "modalyx/geometry/unv_import.hpp"

namespace batch {
namespace {

namespace fs = std::filesystem;

// A five-sample pulse of 100 starting at sample 10 is one hit. A sample of 50 at 60 lies well
// after the force went quiet and must count as a second hit. A sample of 50 at 18 lies within the
// ringing and must not. An all-zero signal has no double hit.
TEST(DoubleHit, SecondPulseAfterQuietIsRecognised) {
  std::vector<float> force(200, 0.0f);
  for (int i = 10; i < 15; ++i) force[i] = 100;
  EXPECT_FALSE(IsDoubleHit(force, 10));
  force[60] = 50;  // a second, weaker hit well after the first
  EXPECT_TRUE(IsDoubleHit(force, 10));
  force[60] = 0;
  force[18] = 50;  // ringing of the first pulse, before the force was quiet
  EXPECT_FALSE(IsDoubleHit(force, 10));
  EXPECT_FALSE(IsDoubleHit(std::vector<float>(50, 0.0f), 10));
}

// The example lab: modes at 42, 97 and 161 Hz with damping ratios 0.012, 0.010 and 0.008.
struct ModelMode {
  double frequency;
  double lossFactor;  // twice the damping ratio
};
// Each loss factor is the damping ratio from the comment above, doubled: 0.012 gives 0.024.
constexpr ModelMode kModes[] = {{42.0, 0.024}, {97.0, 0.020}, {161.0, 0.016}};

// Settings shared by every run here are nine points of the example plate, span 500 with 1600
// lines, three averages per point, trigger level 20, 5 % pretrigger and response decay 100. Only
// the output folder differs between runs.
BatchOptions ExampleRun(const fs::path& output) {
  BatchOptions o;
  o.setupFile = std::string(EXAMPLES_DIR) + "/plate-lab.qls";
  o.geometryFile = std::string(EXAMPLES_DIR) + "/plate.unv";
  o.points = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  o.outputDir = output.string();
  o.span = 500;
  o.lines = 1600;
  o.averages = 3;
  o.triggerLevel = 20;
  o.pretriggerPercent = 5;
  o.responseDecay = 100;
  return o;
}

class RovingHammer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run as parallel processes: each gets a folder of its own.
    root = fs::temp_directory_path() /
           ("modalyx_batch_" + std::string(::testing::UnitTest::GetInstance()
                                               ->current_test_info()
                                               ->name()) +
            "_" + std::to_string(::getpid()));
    // Removes anything left by an earlier run of the same name and process id, so each run starts
    // from an empty folder.
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(RovingHammer, RecoversTheModesExportsAndReplaysTheSameFrfs) {
  BatchOptions live = ExampleRun(root / "live");
  live.recordDir = (root / "recorded").string();
  std::ostringstream out;
  // The live run also records its time data into recordDir, which the second half replays.
  const BatchReport report = RunRovingHammerTest(live, out);

  ASSERT_EQ(report.points.size(), 9u);
  for (const auto& p : report.points) {
    EXPECT_EQ(p.averages, 3) << p.label;
    EXPECT_GT(p.coherenceMean, 0.9f) << p.label;
  }
  // A bare point number "5" is reported in the progress with the direction Z+.
  EXPECT_NE(out.str().find("point 5Z+"), std::string::npos) << out.str();
  ASSERT_EQ(report.modes.size(), 3u) << out.str();
  for (std::size_t m = 0; m < 3; ++m) {
    // Frequencies must lie within 0.5 %, e.g. 42 ± 0.21. Loss factors must lie within 10 %, e.g.
    // 0.024 ± 0.0024.
    EXPECT_NEAR(report.modes[m].natFreq, kModes[m].frequency, kModes[m].frequency * 0.005)
        << out.str();
    EXPECT_NEAR(report.modes[m].damping, kModes[m].lossFactor, kModes[m].lossFactor * 0.10)
        << out.str();
  }

  // The exported FRFs read back into the same results.
  project::TFRFData imported;
  float start = -1, end = -1;
  geometry::ImportUFF(imported, start, end, (root / "live" / "frf.unv").string());
  ASSERT_EQ(imported.Count(), report.results.Count());
  for (int r = 0; r < imported.Count(); ++r) {
    const auto& a = imported.GetFRFResult(r);
    const auto& b = report.results.GetFRFResult(r);
    EXPECT_EQ(a.GetExcString(), b.GetExcString());
    EXPECT_EQ(a.GetRespString(), b.GetRespString());
    for (std::size_t k = 1; k < b.Re.size(); k += 97) {
      EXPECT_NEAR(a.Re[k], b.Re[k], std::abs(b.Re[k]) * 1e-5 + 1e-9) << r << " " << k;
      EXPECT_NEAR(a.Im[k], b.Im[k], std::abs(b.Im[k]) * 1e-5 + 1e-9) << r << " " << k;
    }
  }
  for (const char* file :
       {"coherence.unv", "excitation.unv", "geometry.unv", "project.vfs", "modal.txt"}) {
    EXPECT_TRUE(fs::exists(root / "live" / file)) << file;
  }
  geometry::TUNVImport geometry;
  geometry.StartImport((root / "live" / "geometry.unv").string());
  // The exported geometry must still hold node 9, the last of the nine points.
  EXPECT_NE(geometry.Node(9), nullptr);

  // The same test computed from the stored time data.
  BatchOptions stored = ExampleRun(root / "stored");
  stored.replayDir = live.recordDir;
  std::ostringstream storedOut;
  // The replay with the same options must give the same FRFs at every line to float precision, not
  // just within a tolerance.
  const BatchReport replayed = RunRovingHammerTest(stored, storedOut);
  ASSERT_EQ(replayed.results.Count(), report.results.Count()) << storedOut.str();
  for (int r = 0; r < report.results.Count(); ++r) {
    const auto& a = replayed.results.GetFRFResult(r);
    const auto& b = report.results.GetFRFResult(r);
    ASSERT_EQ(a.Re.size(), b.Re.size());
    for (std::size_t k = 0; k < b.Re.size(); ++k) {
      ASSERT_FLOAT_EQ(a.Re[k], b.Re[k]) << r << " " << k;
      ASSERT_FLOAT_EQ(a.Im[k], b.Im[k]) << r << " " << k;
    }
  }
}

TEST_F(RovingHammer, ClearErrorsAndNothingLost) {
  BatchOptions o = ExampleRun(root / "errors");
  // Point 12 is not in the plate geometry, so the run must refuse it with exactly this message.
  o.points = {"1", "12"};
  std::ostringstream out;
  try {
    RunRovingHammerTest(o, out);
    FAIL() << "an unknown point must be refused";
  } catch (const BatchError& e) {
    EXPECT_STREQ(e.what(), "Point 12 is not a node of the geometry");
  }
  o.points = {"1"};
  o.geometryFile = (root / "missing.unv").string();
  EXPECT_THROW(RunRovingHammerTest(o, out), BatchError);
  // The failing run must not have created the missing geometry file as a side effect.
  EXPECT_FALSE(fs::exists(o.geometryFile)) << "a missing geometry is not created";
  o = ExampleRun(root / "errors");
  o.points = {"1"};
  // An excitation name that the setup does not hold must be refused.
  o.excitation = "Hammer 7";
  EXPECT_THROW(RunRovingHammerTest(o, out), BatchError);
  o = ExampleRun(root / "errors");
  o.points = {"1"};
  // Replaying from a folder that was never recorded must fail with a message about the stored time
  // data.
  o.replayDir = (root / "nothing-stored").string();
  try {
    RunRovingHammerTest(o, out);
    FAIL() << "missing time data must be refused";
  } catch (const BatchError& e) {
    EXPECT_NE(std::string(e.what()).find("Stored time data not found"), std::string::npos);
  }
}

}  // namespace
}  // namespace batch
