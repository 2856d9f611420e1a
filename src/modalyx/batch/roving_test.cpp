/*
 * Runs a whole roving-hammer test without a window. MakeBench wires the simulated host,
 * controller, FRF calculation, project and measurement workflow as the window program does.
 * RunRovingHammerTest then loads the inputs, assigns channels, applies parameters and checks every
 * point label, in that order, before any acquisition. Each point is measured by driving the host
 * in chunks of samples; between chunks, DoubleHitGuard drops spoiled averages and
 * DeliverStopRequests passes queued stop requests to the workflow. Modes are then circle-fitted
 * and everything is exported, and every failure surfaces as BatchError.
 */
#include "modalyx/batch/roving_test.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/error_report.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/batch/double_hit.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/real_fft.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/uff_functions.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/modal/analysis_page.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "simhost/app.hpp"

namespace batch {

namespace fs = std::filesystem;

namespace {

// Stop requests of the engine wait here until the batch loop hands them to the workflow,
// as the window program's message loop would.
class BatchView : public session::WorkflowView {
 public:
  // Stop requests wait here first in, first out. Only DeliverStopRequests takes them out.
  std::deque<int> stopRequests;
  // Set for the duration of one point to run the double-hit check; cleared again after the point
  // is confirmed.
  std::function<void()> afterBlock;

  void PostStopRequest(int wparam) override { stopRequests.push_back(wparam); }
  void ProcessPendingEvents() override {
    if (afterBlock) afterBlock();
  }
};

// Every piece the window program would own, wired the same way.
struct TestBench {
  // Shared with the controller through the createApp lambda in MakeBench, so both use the same
  // host.
  std::shared_ptr<simhost::SimApp> app;
  common::ScriptedMessageService messages;
  BatchView view;
  engine::TAveFRFCalc calc;
  std::unique_ptr<session::TController> controller;
  std::unique_ptr<project::TFRFProject> project;
  std::unique_ptr<session::TMeasurementWorkflow> workflow;
  // Holds the imported test geometry. PointLabel checks nodes against it and Export writes it back
  // out.
  geometry::TUNVImport geometry;
};

// The error_code overload makes a missing path give false instead of throwing. A directory also
// fails the check.
void RequireFile(const std::string& path, const char* what) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw BatchError(std::string(what) + " not found: " + path);
}

// Any message added since the count `before` counts as an error, and only the text of the last one
// is reported.
void LastWarningIsFatal(const common::ScriptedMessageService& messages, std::size_t before) {
  if (messages.messages.size() > before) throw BatchError(messages.messages.back().text);
}

// The order of construction matters: the project needs the host and the calculation, and the
// workflow needs the controller, calculation, project, view and messages. A message left by the
// controller's start already ends the run.
std::unique_ptr<TestBench> MakeBench(const BatchOptions& options) {
  auto bench = std::make_unique<TestBench>();
  bench->app = simhost::CreateApp(simhost::Options{});
  session::TController::Environment env;
  env.programFolder = options.outputDir;
  env.createApp = [app = bench->app] { return app; };
  env.messages = &bench->messages;
  // A host error is thrown from inside the host's callback as BatchError.
  env.onHostError = [](const std::string& m) { throw BatchError("The host reports: " + m); };
  bench->controller = std::make_unique<session::TController>(env);
  LastWarningIsFatal(bench->messages, 0);
  bench->project =
      std::make_unique<project::TFRFProject>(bench->app, bench->calc, options.outputDir);
  bench->workflow = std::make_unique<session::TMeasurementWorkflow>(
      *bench->controller, bench->calc, *bench->project, bench->view, bench->messages,
      [] { return 0.0; });  // every refresh is shown: the batch has no display to spare
  return bench;
}

// The project's settings are read first, then the host setup, then the geometry. FileName is set
// only for the read and cleared again; Export later sets its own.
void LoadInputs(TestBench& b, const BatchOptions& o) {
  if (!o.projectFile.empty()) {
    RequireFile(o.projectFile, "Project file");
    b.project->FileName = o.projectFile;
    try {
      b.project->ReadSettings();
    } catch (const std::exception& e) {
      throw BatchError("Cannot read the project " + o.projectFile + ": " + e.what());
    }
    b.project->FileName.clear();
  }
  if (!o.setupFile.empty()) {
    RequireFile(o.setupFile, "Host setup");
    try {
      b.app->LoadSetup(o.setupFile);
    } catch (const std::exception& e) {
      throw BatchError("Cannot load the host setup " + o.setupFile + ": " + e.what());
    }
  }
  RequireFile(o.geometryFile, "Geometry file");
  try {
    b.geometry.StartImport(o.geometryFile);
  } catch (const std::exception& e) {
    throw BatchError("Cannot read the geometry " + o.geometryFile + ": " + e.what());
  }
  b.project->GeometryFile = o.geometryFile;
}

// Returns the first used channel with the given name that is not yet taken, so two channels of the
// same name can fill two roles in turn. No match is an error.
std::shared_ptr<host::IChannel> UsedChannelNamed(const std::vector<project::ChannelRef>& used,
                                                 const std::string& name,
                                                 const std::vector<project::ChannelRef>& taken) {
  for (const auto& c : used) {
    if (c->Name() == name && std::find(taken.begin(), taken.end(), c) == taken.end()) return c;
  }
  throw BatchError("No used host channel is named '" + name + "'");
}

void AddEntry(std::vector<std::unique_ptr<engine::TChListEntry>>& list,
              const std::shared_ptr<host::IChannel>& channel) {
  auto entry = std::make_unique<engine::TChListEntry>();
  entry->ConnectToChannel(channel);
  list.push_back(std::move(entry));
}

// The project's channel assignment is kept only when neither --excitation nor --responses was
// given and it already has a hammer and a response. Otherwise the hammer is the named channel or
// the first used one. The responses are the named channels or all other used channels: with used
// channels A, B and C and no options, A is the hammer and B and C are responses.
void AssignChannels(TestBench& b, const BatchOptions& o) {
  if (!o.excitation && o.responses.empty() && b.calc.ExcCount() > 0 && b.calc.RespCount() > 0) {
    return;  // the project's assignment
  }
  b.calc.Clear();
  const auto used = project::UsedChannelsInOrder(*b.app->Data()->Channels());
  std::vector<project::ChannelRef> taken;
  const auto force = o.excitation ? UsedChannelNamed(used, *o.excitation, taken)
                                  : (used.empty() ? nullptr : used.front());
  if (!force) throw BatchError("The host has no used channel for the hammer");
  taken.push_back(force);
  AddEntry(b.calc.ExcEntries, force);
  if (o.responses.empty()) {
    for (const auto& c : used) {
      if (c != force) AddEntry(b.calc.RespEntries, c);
    }
  } else {
    for (const auto& name : o.responses) {
      const auto channel = UsedChannelNamed(used, name, taken);
      taken.push_back(channel);
      AddEntry(b.calc.RespEntries, channel);
    }
  }
  if (b.calc.RespCount() == 0) throw BatchError("The host has no used channel for a response");
}

// Given options override the project's values. Span and lines must be positive. The averaging mode
// is always set to linear.
void ApplyParameters(TestBench& b, const BatchOptions& o) {
  auto& p = *b.project;
  auto& calc = b.calc;
  if (o.span) {
    if (*o.span <= 0) throw BatchError("The span must be positive");
    p.Span = *o.span;
  }
  if (o.lines) {
    if (*o.lines <= 0) throw BatchError("The number of lines must be positive");
    p.Lines = *o.lines;
  }
  if (o.estimator) {
    const auto choice = project::CheckEstimator(*o.estimator, calc.ExcCount(), calc.RespCount());
    if (!choice.warning.empty()) throw BatchError(choice.warning);
    // A warning from CheckEstimator for this number of channels ends the run. Otherwise the method
    // goes into the engine's shared FRF options.
    engine::FRFOptions().FRFMethod = choice.method;
  }
  engine::FRFOptions().AverageMode = engine::kLinearAverage;
  if (o.triggerLevel) p.TriggerLevel = *o.triggerLevel;
  if (p.TriggerLevel <= 0) {
    // A level inside the force noise would trigger on nothing: 2 % of the hammer's range.
    const auto& force = calc.ExcEntries.front()->Channel;
    // For example, a hammer range of -50 to 50 gives a level of 0.02 × 50 = 1.
    p.TriggerLevel = static_cast<float>(0.02 * std::max(force->RangeMax(), -force->RangeMin()));
  }
  // The percent becomes a fraction capped at 0.99: 5 gives 0.05 and 150 gives 0.99. Zero or less
  // falls back to 0.05.
  if (o.pretriggerPercent) p.Pretrigger = std::min(*o.pretriggerPercent / 100.0f, 0.99f);
  if (p.Pretrigger <= 0) p.Pretrigger = 0.05f;
  calc.SetTrigType(engine::kTriggered);
  if (o.forceWindow) calc.EWindowLength = *o.forceWindow;
  if (o.responseDecay) calc.RespDecay = *o.responseDecay;
  calc.StopAfter = o.averages;
  // Stopping on an overload is switched off. An overloaded hit is then rejected or kept through
  // the workflow's autoReject, according to --keep-overloads.
  p.StopOnOverload = 0;
  auto& s = b.workflow->settings;
  s.stopAfter = true;
  s.autoReject = o.rejectOverload;
  s.beepOnTrigger = false;
}

// A label that ends in a digit gets the hammer's direction and sign appended, so "5" becomes "5Z+"
// when the hammer points Z+. The label must then parse as a mode point, and its point must be a
// node of the geometry.
std::string PointLabel(const std::string& text, const engine::TChListEntry& hammer,
                       const geometry::TUNVImport& geometry) {
  std::string label = text;
  if (!label.empty() && std::isdigit(static_cast<unsigned char>(label.back()))) {
    label += std::string(1, hammer.Direction) + hammer.Sign;
  }
  engine::TChListEntry probe;
  if (!probe.SetModePoint(label)) throw BatchError("'" + text + "' is not a test point");
  if (!geometry.Node(probe.Point)) {
    throw BatchError("Point " + std::to_string(probe.Point) + " is not a node of the geometry");
  }
  return label;
}

// Gives, for example, "<folder>/point-5Z+.qld". Recording and replay use the same names, so a
// recorded folder can be replayed.
std::string DataFileOf(const std::string& folder, const std::string& label) {
  return (fs::path(folder) / ("point-" + label + ".qld")).string();
}

// Takes the last average out again when its force block holds a second hit.
class DoubleHitGuard {
 public:
  DoubleHitGuard(engine::TAveFRFCalc& calc, bool active, int quietSamples)
      : calc_(calc), active_(active), quietSamples_(quietSamples) {}

  void Check() {
    if (calc_.AvgCount <= seen_) {
      seen_ = calc_.AvgCount;
      return;
    }
    seen_ = calc_.AvgCount;
    const auto* fft = calc_.ExcEntries.front()->FFT;
    if (!active_ || !fft || !IsDoubleHit(fft->TimeData, quietSamples_)) return;
    if (calc_.RejectLast()) {
      ++rejected;
      seen_ = calc_.AvgCount;
      calc_.StopReached = 0;
    }
  }
  int rejected = 0;

 private:
  engine::TAveFRFCalc& calc_;
  bool active_;
  int quietSamples_;
  std::int32_t seen_ = 0;
};

// A stop request for reaching the averages is dropped when the count is below StopAfter again,
// which happens when the guard has just removed the average that reached it. All other requests
// reach the workflow in the order they were posted.
void DeliverStopRequests(TestBench& b) {
  while (!b.view.stopRequests.empty()) {
    const int request = b.view.stopRequests.front();
    b.view.stopRequests.pop_front();
    if (request == session::kStopForAverages && b.calc.AvgCount < b.calc.StopAfter) continue;
    b.workflow->WMStopQuillon(request);
  }
}

// When replaying, the stored time data of the point is opened in place of live acquisition. When
// measuring, the lab's hammer channel is renamed to the point label.
PointReport MeasurePoint(TestBench& b, const BatchOptions& o, const std::string& label) {
  auto& hammer = *b.calc.ExcEntries.front();
  hammer.SetModePoint(label);
  const bool replay = !o.replayDir.empty();
  if (replay) {
    const std::string file = DataFileOf(o.replayDir, label);
    RequireFile(file, "Stored time data");
    b.app->OpenDataFile(file);
    b.project->StoredMode = true;
    b.workflow->settings.fromMeasure = false;
  } else {
    // The lab's hammer moves to the point (the channel reference was released when the
    // previous point's connections were dropped).
    const auto channel = b.app->Data()->FindChannel(hammer.Key);
    if (!channel) throw BatchError("The hammer channel is gone from the host");
    channel->SetName(label);
  }

  int overloads = 0;
  // Each overload is counted for the report and passed on to the workflow.
  b.calc.OnOverload = [&] {
    ++overloads;
    b.workflow->NotifyChanOvl();
  };
  const double rate =
      replay ? b.app->Data()->SampleRate() : project::SampleRateForSpan(b.project->Span);
  // The quiet time is 10 ms of samples: at 1280 samples per second, lround(12.8) gives 13.
  DoubleHitGuard guard(b.calc, o.rejectDoubleHits, static_cast<int>(std::lround(rate * 0.01)));
  b.view.afterBlock = [&] { guard.Check(); };

  // Any message that appears while entering the measure page ends the point, and the run with it.
  const std::size_t warnings = b.messages.messages.size();
  b.workflow->EnterMeasurePage();
  LastWarningIsFatal(b.messages, warnings);
  if (!replay) {
    if (!o.recordDir.empty()) b.app->StartStoring(DataFileOf(o.recordDir, label));
    // Each chunk is 0.1 s of samples and at least one. The limit is --max-seconds of samples: 600
    // s at 1280 Hz is 768000 samples, or 6000 chunks of 128.
    const auto chunk = static_cast<std::int64_t>(std::max(1.0, rate * 0.1));
    const auto limit = static_cast<std::int64_t>(o.maxSecondsPerPoint * rate);
    for (std::int64_t produced = 0; b.controller->Running() && produced < limit;
         produced += chunk) {
      b.app->AdvanceSamples(chunk);
      guard.Check();
      DeliverStopRequests(b);
    }
  }
  // Delivers the requests still queued, such as those posted during replay or by the last chunk.
  DeliverStopRequests(b);
  const int averages = b.calc.AvgCount;
  // Too few averages leave the measure page and end the run, before anything of the point is
  // confirmed.
  if (averages < o.averages) {
    b.workflow->LeaveMeasurePage();
    throw BatchError("Point " + label + ": only " + std::to_string(averages) + " of " +
                     std::to_string(o.averages) + " averages could be taken");
  }
  // Only the results that Confirm adds for this point are summed below.
  const int before = b.project->Results.Count();
  b.workflow->Confirm();
  b.workflow->LeaveMeasurePage();
  b.calc.OnOverload = nullptr;
  b.view.afterBlock = nullptr;
  if (replay) b.app->CloseDataFile();

  // The coherence minimum and mean start at 1, so a point with no coherence lines reports 1 for
  // both.
  PointReport report{label, averages, overloads + guard.rejected, 1.0f, 1.0f};
  double sum = 0;
  std::size_t count = 0;
  for (int r = before; r < b.project->Results.Count(); ++r) {
    const auto& coherence = b.project->Results.GetFRFResult(r).Coherence;
    for (std::size_t k = 1; k < coherence.size(); ++k) {
      sum += coherence[k];
      report.coherenceMin = std::min(report.coherenceMin, coherence[k]);
      ++count;
    }
  }
  if (count) report.coherenceMean = static_cast<float>(sum / count);
  return report;
}

// Resonances: peaks of the significance where the FRFs turn imaginary (the mode indicator
// rises towards 1 within two lines); noise peaks have FRFs of random phase.
std::vector<double> SignificancePeaks(const project::TFRFProject& p) {
  const auto& s = p.Significance;
  const auto& mif = p.MIF;
  const double df = p.Results.GetFRFResult(0).FreqStep;
  std::vector<std::pair<float, std::size_t>> candidates;
  for (std::size_t k = 2; k + 2 < s.size(); ++k) {
    const float nearbyMif = *std::max_element(mif.begin() + static_cast<std::ptrdiff_t>(k - 2),
                                              mif.begin() + static_cast<std::ptrdiff_t>(k + 3));
    if (s[k] >= 0.02f && nearbyMif >= 0.7f && s[k] >= s[k - 1] && s[k] >= s[k + 1] &&
        s[k] >= s[k - 2] && s[k] >= s[k + 2]) {
      candidates.emplace_back(s[k], k);
    }
  }
  std::sort(candidates.rbegin(), candidates.rend());
  const auto spacing = static_cast<std::size_t>(s.size() / 20 + 1);
  std::vector<std::size_t> peaks;
  for (const auto& [value, k] : candidates) {
    const bool near = std::any_of(peaks.begin(), peaks.end(),
                                  [&](std::size_t q) { return (k > q ? k - q : q - k) < spacing; });
    if (!near) peaks.push_back(k);
  }
  std::sort(peaks.begin(), peaks.end());
  std::vector<double> frequencies;
  for (std::size_t k : peaks) frequencies.push_back(static_cast<double>(k) * df);
  return frequencies;
}

std::vector<ModeReport> FitModes(TestBench& b, const BatchOptions& o) {
  auto& results = b.project->Results;
  const double df = results.GetFRFResult(0).FreqStep;
  const auto frequencies = o.resonances.empty() ? SignificancePeaks(*b.project) : o.resonances;
  std::vector<std::int32_t> all(static_cast<std::size_t>(results.Count()));
  for (std::int32_t i = 0; i < results.Count(); ++i) all[static_cast<std::size_t>(i)] = i;
  std::vector<ModeReport> modes;
  for (double f : frequencies) {
    const auto line = static_cast<std::int32_t>(std::lround(f / df));
    const auto averages = modal::CalcCFit(results, o.fitPoints, line, all);
    if (!averages.valid)
      throw BatchError("No circle could be fitted near " + std::to_string(f) + " Hz");
    ModeReport mode{f, {}, averages.natFreq, averages.damping};
    for (std::int32_t i = 0; i < results.Count(); ++i) {
      const auto& r = results.GetFRFResult(i);
      const auto& c = *r.Circle;
      mode.results.push_back({r.GetExcString() + " / " + r.GetRespString(), c.NatFreq, c.Damping,
                              c.ModalConst, c.ModalPhase});
    }
    modes.push_back(std::move(mode));
  }
  return modes;
}

// Fixed-width columns. Natural frequencies have 3 decimals, loss factors and modal constants 5,
// and phases 1. Each mode ends with its average row.
std::string ModalTable(const std::vector<ModeReport>& modes) {
  std::ostringstream t;
  t << std::fixed;
  for (std::size_t m = 0; m < modes.size(); ++m) {
    t << "Mode " << m + 1 << " near " << std::setprecision(2) << modes[m].frequency << " Hz\n";
    t << "  result          nat. freq [Hz]  loss factor  modal const  modal phase [deg]\n";
    for (const auto& r : modes[m].results) {
      t << "  " << std::left << std::setw(14) << r.label << std::right << std::setw(16)
        << std::setprecision(3) << r.natFreq << std::setw(13) << std::setprecision(5) << r.damping
        << std::setw(13) << std::setprecision(5) << r.modalConst << std::setw(19)
        << std::setprecision(1) << r.modalPhase << "\n";
    }
    t << "  " << std::left << std::setw(14) << "average" << std::right << std::setw(16)
      << std::setprecision(3) << modes[m].natFreq << std::setw(13) << std::setprecision(5)
      << modes[m].damping << "\n\n";
  }
  return t.str();
}

// Three UFF files of kinds 0, 1 and 2 are written first, then the geometry through the point
// maker. Each written path goes into both the report and the project's ExportedFiles before the
// project file is written last, so the project lists them.
void Export(TestBench& b, const BatchOptions& o, BatchReport& report) {
  const auto out = [&](const char* name) { return (fs::path(o.outputDir) / name).string(); };
  const auto add = [&](const std::string& file) {
    report.files.push_back(file);
    b.project->ExportedFiles.push_back(file);
  };
  struct Kind {
    const char* file;
    int kind;
    project::TFRFData* set;
  } kinds[] = {{"frf.unv", 0, &b.project->Results},
               {"coherence.unv", 1, &b.project->Results},
               {"excitation.unv", 2, &b.project->ExcResults}};
  for (const auto& k : kinds) {
    geometry::UffResultSet set{*k.set, "Modalyx batch", "NONE", b.project->FreqMin,
                               b.project->FreqMax};
    if (!geometry::ExportToUFF(set, out(k.file), false, k.kind)) {
      throw BatchError(std::string("Cannot write ") + out(k.file));
    }
    add(out(k.file));
  }
  geometry::TUNVPointMaker maker(&b.geometry, b.messages);
  if (!maker.GeoExport(out("geometry.unv")))
    throw BatchError("Cannot write " + out("geometry.unv"));
  add(out("geometry.unv"));

  b.project->FileName = b.project->ProjectName = out("project.vfs");
  b.project->StoredMode = false;
  b.project->WriteSettings();
  report.files.push_back(b.project->FileName);
}

}  // namespace

// The installed handler turns exceptions reported through the application into BatchError.
// HandlerReset removes it again on every way out, thrown errors included. The output folders are
// created with an error code, so a failure there shows up only when a file cannot be written.
BatchReport RunRovingHammerTest(const BatchOptions& options, std::ostream& out) {
  common::SetApplicationExceptionHandler(
      [](const std::exception& e) { throw BatchError(e.what()); });
  struct HandlerReset {
    ~HandlerReset() { common::ClearApplicationExceptionHandler(); }
  } reset;

  std::error_code ec;
  fs::create_directories(options.outputDir, ec);
  if (!options.recordDir.empty()) fs::create_directories(options.recordDir, ec);

  auto bench = MakeBench(options);
  if (!bench->controller->Bound()) throw BatchError("The host could not be started");
  LoadInputs(*bench, options);
  AssignChannels(*bench, options);
  ApplyParameters(*bench, options);

  BatchReport report;
  std::vector<std::string> labels;
  // All labels are checked before the first point is measured, so a wrong point ends the run
  // before any acquisition.
  for (const auto& text : options.points) {
    labels.push_back(PointLabel(text, *bench->calc.ExcEntries.front(), bench->geometry));
  }
  for (const auto& label : labels) {
    const PointReport p = MeasurePoint(*bench, options, label);
    out << "point " << std::left << std::setw(6) << p.label << std::right << " averages "
        << p.averages << "  rejected " << p.rejected << "  coherence mean " << std::fixed
        << std::setprecision(3) << p.coherenceMean << " min " << p.coherenceMin << "\n";
    report.points.push_back(p);
  }
  report.modes = FitModes(*bench, options);
  const std::string table = ModalTable(report.modes);
  out << "\n" << table;
  Export(*bench, options, report);
  const std::string tableFile = (fs::path(options.outputDir) / "modal.txt").string();
  // Binary mode writes the table's line ends unchanged. The failed flush is what reports an
  // unwritable file.
  std::ofstream tableOut(tableFile, std::ios::binary | std::ios::trunc);
  tableOut << table;
  if (!tableOut.flush()) throw BatchError("Cannot write " + tableFile);
  report.files.push_back(tableFile);
  // The results are moved into the report, so the bench's project no longer holds them.
  report.results = std::move(bench->project->Results);
  out << "Files written:\n";
  for (const auto& f : report.files) out << "  " << f << "\n";
  return report;
}

}  // namespace batch
