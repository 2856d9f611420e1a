/*
 * Tests the FRF project's save and reopen path, its reading of older file layouts, its handling of
 * truncated or oversized input, the copying of calculator output into result lists, clearing,
 * geometry import and the settings summary. The ProjectRig fixture builds a fake host with five
 * named channels, an averaging calculator and a project bound to a fresh temporary folder for each
 * test. Assign then connects the first channels to excitation and response entries in order. Most
 * tests write with one project or stream and read back with another, so only what really passes
 * through the file can satisfy the checks. The global FRF options are shared by every project and
 * calculator, so each test starts them from defaults.
 */
#include "modalyx/project/frf_project.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/section_markers.hpp"
#include "common/stream.hpp"
#include "host/testing/fake_app.hpp"
#include "host/testing/fake_block_connection.hpp"
#include "modalyx/engine/frf_items.hpp"

namespace project {
namespace {

namespace fs = std::filesystem;
using host::testing::FakeApp;
using host::testing::FakeSignal;

// A host with named channels, a calculator and a project in a temporary program folder.
class ProjectRig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the current test so tests never share scratch files, and it is
    // wiped first in case an earlier run left it behind.
    folder = fs::temp_directory_path() /
             ("frfproject_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // FRFOptions() is one shared instance; without this reset a method such as kHv set by an
    // earlier test would leak into the next.
    engine::FRFOptions() = engine::TFRFOptions{};
    app = std::make_shared<FakeApp>();
    const char* names[] = {"1Z+", "2Z-", "3Z+", "4Y+", "5X-"};
    for (int i = 0; i < 5; ++i) {
      signals.emplace_back(names[i], static_cast<std::int16_t>(100 + i));
      // The first two channels are in N and the rest in g, so with Assign(2, 3) the excitations
      // carry force units and the responses acceleration, giving the data types 13 and 12 checked
      // later.
      signals.back().channel->unit_ = i < 2 ? "N" : "g";
      signals.back().channel->note_ = "note " + std::to_string(i);
      app->data->channels->channels.push_back(signals.back().channel);
    }
    calc = std::make_unique<engine::TAveFRFCalc>();
    project = std::make_unique<TFRFProject>(app, *calc, folder);
    // ReadSettings and WriteSettings use FileName, so it must be set before either is called.
    project->FileName = (folder / "test.vfs").string();
  }
  void TearDown() override { fs::remove_all(folder); }

  // The first nexc signals become excitations and the next nresp become responses; Assign(1, 2)
  // gives 1Z+ as the excitation and 2Z- and 3Z+ as responses. nexc + nresp must not exceed the
  // five signals.
  void Assign(int nexc, int nresp) {
    for (int i = 0; i < nexc + nresp; ++i) {
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->ConnectToChannel(signals[static_cast<std::size_t>(i)].channel);
      (i < nexc ? calc->ExcEntries : calc->RespEntries).push_back(std::move(entry));
    }
  }

  // Temporary setup files left in the program folder.
  std::vector<fs::path> ScratchFiles() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      // rfind with a start of 0 is a prefix test, so only names beginning with "Temp-" count.
      if (name.rfind("Temp-", 0) == 0) found.push_back(e.path());
    }
    return found;
  }

  std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The file is read in binary so that bytes such as the \r\n line ends are compared exactly.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder;
  std::shared_ptr<FakeApp> app;
  std::vector<FakeSignal> signals;
  std::unique_ptr<engine::TAveFRFCalc> calc;
  std::unique_ptr<TFRFProject> project;
};

TEST_F(ProjectRig, SaveAndReopenRestoresTheStoredFieldsOnly) {
  Assign(1, 2);
  calc->RespEntries[1]->SetModePoint("9Y-");
  calc->SetTrigType(engine::kTriggered);
  calc->SetEWindowLength(20);
  calc->SetRespDecay(50);
  calc->SetWindow(3);
  project->Span = 5000;
  project->Lines = 1600;
  project->TriggerLevel = 2.5f;
  project->Pretrigger = 0.05f;
  project->StopOnOverload = 1;
  project->ExportedFiles = {"/data/a.unv"};
  project->GeometryFile = "/nowhere/plate.unv";
  engine::FRFOptions().FRFMethod = engine::kHv;
  app->setupText = "stored host setup";
  int extraWritten = 0;
  // Whatever this hook writes, the reading side's OnReadExtra must consume; here it is one int32.
  project->OnWriteExtra = [&](common::Stream& s) {
    common::WriteInt32(s, 4242);
    ++extraWritten;
  };
  project->WriteSettings();
  EXPECT_EQ(extraWritten, 1);
  // The host setup passes through a Temp- file in the program folder, and that file must be gone
  // once saving ends.
  EXPECT_TRUE(ScratchFiles().empty()) << "the temporary setup file is removed";

  // A fresh program run with other settings in force.
  engine::FRFOptions() = engine::TFRFOptions{};
  // These options and the calculator's StopAfter are not stored in the file, so they must survive
  // ReadSettings unchanged.
  engine::FRFOptions().AverageMode = engine::kExpAverage;
  engine::FRFOptions().ExpWeight = 0.25f;
  engine::TAveFRFCalc calc2;
  calc2.StopAfter = 7;
  TFRFProject reopened(app, calc2, folder);
  reopened.FileName = project->FileName;
  std::int32_t extraRead = 0;
  reopened.OnReadExtra = [&](common::Stream& s) { extraRead = common::ReadInt32(s); };
  reopened.ReadSettings();

  EXPECT_EQ(reopened.Span, 5000);
  EXPECT_EQ(reopened.Lines, 1600);
  EXPECT_FLOAT_EQ(reopened.TriggerLevel, 2.5f);
  EXPECT_FLOAT_EQ(reopened.Pretrigger, 0.05f);
  EXPECT_EQ(reopened.StopOnOverload, 1);
  EXPECT_EQ(reopened.StopAfterCount, -1);
  EXPECT_EQ(reopened.ExportedFiles, project->ExportedFiles);
  EXPECT_EQ(reopened.GeometryFile, "/nowhere/plate.unv");
  EXPECT_EQ(engine::FRFOptions().FRFMethod, engine::kHv);
  EXPECT_EQ(calc2.TrigType, engine::kTriggered);
  EXPECT_EQ(calc2.Window, 3);
  EXPECT_EQ(calc2.EWindowLength, 20);
  EXPECT_EQ(calc2.RespDecay, 50);
  ASSERT_EQ(calc2.ExcCount(), 1);
  ASSERT_EQ(calc2.RespCount(), 2);
  EXPECT_EQ(calc2.RespEntries[1]->GetModePoint(), "9Y-");
  // Reading loads exactly one host setup, with the text that was current when the file was saved.
  ASSERT_EQ(app->loadedSetups.size(), 1u);
  EXPECT_EQ(app->loadedSetups[0], "stored host setup");
  EXPECT_EQ(extraRead, 4242);
  // Not part of the file: the current values stay.
  EXPECT_EQ(engine::FRFOptions().AverageMode, engine::kExpAverage);
  EXPECT_FLOAT_EQ(engine::FRFOptions().ExpWeight, 0.25f);
  EXPECT_EQ(calc2.StopAfter, 7);
}

TEST_F(ProjectRig, StoredModeDoesNotLoadTheHostSetupAndUnknownChannelsAreDropped) {
  Assign(1, 3);
  project->WriteSettings();
  // This removes 3Z+, the second of the three responses, so that its entry has no channel on
  // reopening.
  app->data->channels->channels.erase(app->data->channels->channels.begin() + 2);
  engine::TAveFRFCalc calc2;
  TFRFProject reopened(app, calc2, folder);
  reopened.FileName = project->FileName;
  // StoredMode makes ReadSettings skip handing the stored setup to the host.
  reopened.StoredMode = true;
  reopened.ReadSettings();
  EXPECT_TRUE(app->loadedSetups.empty());
  EXPECT_EQ(calc2.ExcCount(), 1);
  EXPECT_EQ(calc2.RespCount(), 2) << "the channel the host lost is dropped";
}

// Project files of older versions, built field by field from the file table.
struct OldFile {
  std::int32_t version;
  common::MemoryStream stream;
};

// Writes the fields in the order ReadFromStream expects for version v, each block gated by the
// version that added it. The expectations show trigger level and pretrigger come before span and
// lines, and that the version 8 byte precedes the version 7 file list. The sections follow, each
// opened and closed with its name.
void WriteOldProject(common::Stream& s, std::int32_t v) {
  common::WriteInt32(s, v);
  if (v >= 2) {
    common::WriteSingle(s, 1.5f);
    common::WriteSingle(s, 0.1f);
    common::WriteInt32(s, 1000);
    common::WriteInt32(s, 400);
  }
  if (v >= 3) common::WriteUInt8(s, engine::kH2);
  if (v >= 5) common::WriteUInt8(s, 1);
  if (v >= 6) {
    common::WriteInt32(s, 12);
    common::WriteSingle(s, 5.0f);
    common::WriteSingle(s, 900.0f);
  }
  if (v >= 8) common::WriteUInt8(s, 1);
  if (v >= 7) {
    common::WriteInt32(s, 2);
    common::WriteStringToStreamD(s, "x.unv");
    common::WriteStringToStreamD(s, "y.unv");
  }
  common::WriteSectionBegin(s, "GEOMTY");
  common::WriteInt32(s, 1);
  common::WriteStringToStreamD(s, "");
  common::WriteSectionEnd(s, "GEOMTY");
  common::WriteSectionBegin(s, "VTSetp");
  common::WriteInt32(s, 1);
  // A length of 5 followed by five bytes; ReadFromStream hands these bytes to the host as its
  // setup.
  common::WriteInt32(s, 5);
  s.Write("setup", 5);
  common::WriteSectionEnd(s, "VTSetp");
  common::WriteSectionBegin(s, "FRFSet");
  common::WriteInt32(s, 1);
  engine::TAveFRFCalc empty;
  // The calculator section holds the settings of a default calculator.
  empty.WriteSettings(s);
  common::WriteSectionEnd(s, "FRFSet");
  // DISPLY exists only above version 3, and OnReadExtra is called exactly when it is present.
  if (v > 3) {
    common::WriteSectionBegin(s, "DISPLY");
    common::WriteInt32(s, 1);
    common::WriteSectionEnd(s, "DISPLY");
  }
}

TEST_F(ProjectRig, ReadsEveryFileVersionByItsFields) {
  // Before each read the fields are set to non-default values, which shows what an older file does
  // to them. Fields the file lacks either return to defaults (trigger level, FRF method, overload
  // stop, frequency limits, stop count) or keep their current value (span, lines, exported files).
  // For v = 1: Span stays 2000 while TriggerLevel becomes 0 and the method becomes kH1.
  for (std::int32_t v : {1, 2, 3, 5, 6, 7, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    common::MemoryStream file;
    WriteOldProject(file, v);
    // The stream is rewound so reading starts at the version number.
    file.Seek(0);
    engine::FRFOptions().FRFMethod = engine::kHv;
    project->Span = 2000;
    project->Lines = 200;
    project->TriggerLevel = 9;
    project->FreqMin = project->FreqMax = 77;
    project->ScaleGeometry = 0;
    project->ExportedFiles = {"kept.unv"};
    int extraCalls = 0;
    project->OnReadExtra = [&](common::Stream&) { ++extraCalls; };
    // ReadFromStream returns the version it read.
    EXPECT_EQ(project->ReadFromStream(file), v);

    EXPECT_EQ(project->Span, v >= 2 ? 1000 : 2000);
    EXPECT_EQ(project->Lines, v >= 2 ? 400 : 200);
    EXPECT_FLOAT_EQ(project->TriggerLevel, v >= 2 ? 1.5f : 0.0f);
    EXPECT_EQ(engine::FRFOptions().FRFMethod, v >= 3 ? engine::kH2 : engine::kH1);
    EXPECT_EQ(project->StopOnOverload, v >= 5 ? 1 : 0);
    EXPECT_FLOAT_EQ(project->FreqMin, v >= 6 ? 5.0f : -1.0f);
    EXPECT_FLOAT_EQ(project->FreqMax, v >= 6 ? 900.0f : -1.0f);
    EXPECT_EQ(project->StopAfterCount, v >= 6 ? 12 : -1);
    EXPECT_EQ(project->ScaleGeometry, v >= 8 ? 1 : 0);
    const std::vector<std::string> expectedFiles =
        v >= 7 ? std::vector<std::string>{"x.unv", "y.unv"} : std::vector<std::string>{"kept.unv"};
    EXPECT_EQ(project->ExportedFiles, expectedFiles);
    EXPECT_EQ(extraCalls, v > 3 ? 1 : 0);
    EXPECT_EQ(app->loadedSetups.back(), "setup");
  }
}

TEST_F(ProjectRig, MissingSectionRaisesAndKeepsWhatWasRead) {
  common::MemoryStream full;
  WriteOldProject(full, 8);
  const auto& bytes = full.Data();
  // Cut the file just before the calculator section.
  const std::string text(bytes.begin(), bytes.end());
  // The cut lands at the first occurrence of the searched bytes, which end with the FRFSet section
  // name, so that section and everything after it are dropped.
  const auto cut = text.find(
      "\x86"
      "FRFSet");
  ASSERT_NE(cut, std::string::npos);
  common::MemoryStream truncated(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
  try {
    project->ReadFromStream(truncated);
    FAIL() << "a missing section must raise";
  } catch (const common::StreamError& e) {
    // A missing section shows up as an end-of-stream error, not as a separate message.
    EXPECT_STREQ(e.what(), "EOF detected");
  }
  EXPECT_EQ(project->Span, 1000) << "fields read before the fault stay";
  EXPECT_EQ(project->ExportedFiles.size(), 2u);

  // Truncated anywhere in the leading fields: a clear error, never a crash.
  for (std::size_t size = 0; size < 40; size += 3) {
    common::MemoryStream part(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
    EXPECT_THROW(project->ReadFromStream(part), common::StreamError) << size;
  }
}

TEST_F(ProjectRig, AbsurdCountsAreRefused) {
  common::MemoryStream s;
  // A version 7 layout: four int32 zeros fill trigger level, pretrigger, span and lines (0.0f is
  // all zero bits), then two zero bytes, a stop count of -1 and frequency limits of -1.
  common::WriteInt32(s, 7);
  for (int i = 0; i < 4; ++i) common::WriteInt32(s, 0);
  common::WriteUInt8(s, 0);
  common::WriteUInt8(s, 0);
  common::WriteInt32(s, -1);
  common::WriteSingle(s, -1);
  common::WriteSingle(s, -1);
  // No names follow this count, and the reader must throw StreamError rather than trust it.
  common::WriteInt32(s, 0x7FFFFFFF);  // exported files
  s.Seek(0);
  EXPECT_THROW(project->ReadFromStream(s), common::StreamError);
}

TEST_F(ProjectRig, FailedSaveLeavesThePreviousFileIntact) {
  Assign(1, 1);
  project->Span = 1000;
  project->WriteSettings();
  const std::string before = FileBytes(project->FileName);
  project->Span = 20000;
  project->OnWriteExtra = [](common::Stream&) { throw std::runtime_error("disk full"); };
  // The hook throws in the middle of writing; the earlier file must still hold its Span 1000
  // bytes.
  EXPECT_THROW(project->WriteSettings(), std::runtime_error);
  EXPECT_EQ(FileBytes(project->FileName), before);
  EXPECT_FALSE(fs::exists(project->FileName + ".partial"));
  // The same when the host cannot save its setup.
  project->OnWriteExtra = nullptr;
  app->failSaveSetup = true;
  EXPECT_ANY_THROW(project->WriteSettings());
  EXPECT_EQ(FileBytes(project->FileName), before);
  // A failed host save must leave neither a changed project file nor a Temp- file behind.
  EXPECT_TRUE(ScratchFiles().empty());
}

// A link planted under the name the setup once passed through must not redirect the host's
// setup into another file, neither when saving nor when opening a project.
TEST_F(ProjectRig, HostSetupPassesThroughAFreshScratchFile) {
  Assign(1, 1);
  const fs::path victim = folder / "victim.txt";
  std::ofstream(victim) << "keep me";
  // Temp.qls does not start with "Temp-", so ScratchFiles never counts it; only the victim's
  // content shows whether the setup was written through the link.
  fs::create_symlink(victim, folder / "Temp.qls");
  app->setupText = "host setup of the project";
  project->WriteSettings();
  TFRFProject reopened(app, *calc, folder);
  reopened.FileName = project->FileName;
  reopened.ReadSettings();
  EXPECT_EQ(FileBytes(victim), "keep me");
  ASSERT_FALSE(app->loadedSetups.empty());
  EXPECT_EQ(app->loadedSetups.back(), "host setup of the project");
  EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(ProjectRig, ConfirmTwoExcitationsThreeResponses) {
  Assign(2, 3);
  const int n = 64;
  // Connections, line count and reset must be set up before blocks are fed, or Calculate has
  // nothing connected to read.
  calc->EstablishConnections(app->data);
  calc->SetLines(n);
  calc->Reset(true);
  // The project keeps 50 lines although the calculator computes 64, so every result is cut to 50
  // values.
  project->Lines = 50;
  app->data->sampleRate = 1280;
  // Three averages of deterministic, partly correlated blocks.
  for (int b = 0; b < 3; ++b) {
    for (std::size_t s = 0; s < signals.size(); ++s) {
      std::vector<float> block(2 * n);
      for (int t = 0; t < 2 * n; ++t) {
        block[t] = static_cast<float>(std::sin(0.05 * (t + 1) * (s + 1) + b) +
                                      0.3 * std::cos(0.11 * t * (b + 1)));
      }
      signals[s].connection->blocks.push_back(block);
    }
  }
  calc->Calculate();
  ASSERT_EQ(calc->AvgCount, 3);

  project->CopyDataToResults();
  ASSERT_EQ(project->Results.Count(), 6);
  ASSERT_EQ(project->ExcResults.Count(), 2);
  // Results are ordered by excitation, then response: index 4 = 1·3 + 1 is excitation 2Z- with the
  // second response 4Y+ (responses are signals 2 to 4).
  const TFRFResult& r = project->Results.GetFRFResult(4);  // excitation 1, response 1
  EXPECT_EQ(r.GetExcString(), "2Z-");
  EXPECT_EQ(r.GetRespString(), "4Y+");
  EXPECT_EQ(r.Excitation.unit, "N");
  EXPECT_EQ(r.Excitation.dataType, 13);
  EXPECT_EQ(r.Response.dataType, 12);
  EXPECT_EQ(r.Response.text, "note 3");
  EXPECT_EQ(r.Size, 50);
  // 1280 Hz / 64 / 2 gives a frequency step of 10 Hz.
  EXPECT_FLOAT_EQ(r.FreqStep, 1280.0f / n / 2);
  ASSERT_EQ(r.Coherence.size(), 50u);
  auto& h = *calc->FRFs[1][1];
  EXPECT_FLOAT_EQ(r.Re[7], h.ComplexBuffer[7].re);
  EXPECT_FLOAT_EQ(r.Im[7], h.ComplexBuffer[7].im);
  for (float c : r.Coherence) EXPECT_LE(c, 1.0001f);

  const TFRFResult& e = project->ExcResults.GetFRFResult(1);
  // A response point of -1 marks a result that holds an excitation alone.
  EXPECT_EQ(e.Response.point, -1);
  EXPECT_EQ(e.GetExcString(), "2Z-");
  const auto& gxx = *calc->ExcSpectra[1][1];
  // The spectrum value is divided by the 3 averages, rooted and scaled by n = 64.
  EXPECT_FLOAT_EQ(e.Re[3], std::sqrt(gxx.ComplexBuffer[3].re / 3) / n);
  EXPECT_EQ(project->MIF.size(), 50u);

  // Re-measure: the next confirmed result goes to the remembered place.
  project->Results.InsertIndex = 1;
  project->CopyDataToResults();
  EXPECT_EQ(project->Results.Count(), 12);
  EXPECT_EQ(project->Results.GetFRFResult(1).GetRespString(), "5X-");
  EXPECT_EQ(project->Results.InsertIndex, -1);
}

TEST_F(ProjectRig, ClearResetsTheProjectAndMarksDefaultChannels) {
  // A default channel, not used at first; Clear must mark it used as well.
  auto extra = std::make_shared<host::testing::FakeChannel>("Default", 900);
  extra->used_ = false;
  app->data->defaultChannels = {extra};
  for (auto& s : signals) s.channel->used_ = false;
  project->Results.AddItem();
  project->ExportedFiles = {"a"};
  project->TriggerLevel = 3;
  project->FreqMin = 4;
  project->GeometryFile = "g.unv";
  bool geometryCleared = false;
  project->ClearGeometry = [&] { geometryCleared = true; };
  // After Clear the first two signals and the default channel are used, the third is not, the host
  // gets one new setup, the geometry hook runs and the fields return to their defaults (FreqMin
  // -1).
  project->Clear();
  EXPECT_EQ(app->newSetupCalls, 1);
  EXPECT_TRUE(signals[0].channel->used_);
  EXPECT_TRUE(signals[1].channel->used_);
  EXPECT_FALSE(signals[2].channel->used_);
  EXPECT_TRUE(extra->used_);
  EXPECT_TRUE(geometryCleared);
  EXPECT_EQ(project->Results.Count(), 0);
  EXPECT_TRUE(project->ExportedFiles.empty());
  EXPECT_EQ(project->TriggerLevel, 0);
  EXPECT_EQ(project->FreqMin, -1);
  EXPECT_TRUE(project->GeometryFile.empty());
}

TEST_F(ProjectRig, GeometryIsImportedOnlyWhenTheFileExists) {
  std::vector<std::string> imported;
  int loaded = 0;
  project->ImportGeometry = [&](const std::string& f) { imported.push_back(f); };
  project->OnGeometryLoaded = [&] { ++loaded; };
  // The file does not exist, so neither ImportGeometry nor OnGeometryLoaded may run.
  project->SetGeometrySetup((folder / "missing.unv").string());
  EXPECT_TRUE(imported.empty());
  std::ofstream(folder / "plate.unv") << "";
  project->SetGeometrySetup((folder / "plate.unv").string());
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(loaded, 1);
}

TEST_F(ProjectRig, SummaryListsExportedFilesOnce) {
  project->ProjectName = "p.vfs";
  // The duplicate name must appear only once in SettingsText.
  project->ExportedFiles = {"a.unv", "a.unv"};
  project->PrintToScreen();
  EXPECT_EQ(std::count(project->SettingsText.begin(), project->SettingsText.end(), "a.unv"), 1);
  EXPECT_TRUE(project->StringInList("Project: p.vfs"));
  project->PrintToFile(folder / "summary.txt");
  // Lines in the summary file end in \r\n.
  EXPECT_NE(FileBytes(folder / "summary.txt").find("Project: p.vfs\r\n"), std::string::npos);
}

}  // namespace
}  // namespace project
