// The display refresh of the Measure page in the real main window (offscreen platform): host
// noise generators as excitations and responses, free run with the overlap that completes one
// block per host chunk, so that every new-data event carries a block to average.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "simhost/app.hpp"
#include "simhost/setup.hpp"
#include "simhost/widgets/qt_host.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One refresh case: the number of excitation and response channels, and the line count of the
// project.
struct Case {
  int excitations;
  int responses;
  int lines;
};

// Every channel is a used ±10 V noise generator, keyed MakeChannelKey(1, i) and named "1Z+", "2Z+"
// and so on. The fixed lab seed makes each run see the same noise.
simhost::Setup NoiseSetup(int channels, double rate) {
  simhost::Setup setup;
  setup.sampleRate = rate;
  setup.lab.seed = 3;
  for (int i = 0; i < channels; ++i) {
    simhost::ChannelProperties p;
    p.key = simhost::MakeChannelKey(1, i);
    p.name = std::to_string(i + 1) + "Z+";
    p.unit = "V";
    p.rangeMin = -10;
    p.rangeMax = 10;
    p.used = true;
    p.source = "noise rms=1";
    setup.channels.push_back(p);
  }
  return setup;
}

// Builds the real main form on a Qt host with scripted services and returns the median refresh
// time in ms, or −1 when the form does not start or too few blocks were averaged.
double RefreshMs(const Case& c) {
  const int span = 2000;
  const double rate = project::SampleRateForSpan(span);
  simhost::Options options;
  options.defaultSetup = NoiseSetup(c.excitations + c.responses, rate);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "modalyx_refresh_bench";
  std::filesystem::create_directories(folder);
  simhost::QtHost host;
  common::ScriptedMessageService messages;
  appshell::ScriptedFileDialogs dialogs;
  appshell::ScriptedHelpViewer help;
  appshell::ScriptedPrinter printer;
  double now = 10;
  appforms::MainFormServices services;
  services.programFolder = folder;
  services.createHost = simhost::QtHostFactory(host, options);
  services.messages = &messages;
  services.fileDialogs = &dialogs;
  services.help = &help;
  services.printer = &printer;
  // The form reads its time from now, which the loop below moves forward by hand.
  services.clock = [&] { return now; };
  double median = -1;
  {
    appforms::TMainForm form(services);
    if (!form.Started()) return -1;
    form.resize(1600, 1000);
    form.show();
    auto& calc = form.Calc();
    calc.Clear();
    const auto channels = host.app->Data()->Channels();
    // The first c.excitations host channels become excitations, the rest responses.
    for (int i = 0; i < c.excitations + c.responses; ++i) {
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->ConnectToChannel(channels->Item(i));
      (i < c.excitations ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
    }
    form.Project().Span = span;
    form.Project().Lines = c.lines;
    // One block per 0.1 s chunk: the hop is a chunk or a little less.
    const double block = 2.0 * project::LineCountForLines(c.lines);
    const double chunk = rate * host.app->RefreshInterval() / 1000.0;
    // Overlap = floor(100·(1 − chunk/block)) + 1, clamped to 0..99. If a chunk is a quarter block,
    // that gives 75 + 1 = 76 %, a hop of 0.24 block, so each chunk completes at least one block.
    calc.SetOverlap(std::clamp(static_cast<int>(100.0 * (1.0 - chunk / block)) + 1, 0, 99));
    form.Pages().ChangeMainMenu(appshell::kMeasurePage);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    Clock::time_point eventAt;
    // The original handler is copied first, so the wrapper can stamp the event time and then call
    // it.
    const auto getData = form.Controller().OnGetData;
    form.Controller().OnGetData = [&] {
      eventAt = Clock::now();
      getData();
    };
    std::vector<double> times;
    // Enough untimed events to fill the first block, plus three.
    const int warmUp = static_cast<int>(block / chunk) + 3;
    for (int i = 0; i < warmUp + 25; ++i) {
      now += 0.15;  // past the display's 0.1 s throttle: every event refreshes
      host.app->Advance(0.1);
      QApplication::processEvents();  // the repaints of the graphs and the grid
      // The time from the stamped event to the end of processEvents, which includes the repaints.
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - eventAt).count();
      if (i >= warmUp) times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    if (calc.AvgCount < 20) median = -1;  // the blocks did not arrive as planned
  }
  std::filesystem::remove_all(folder);
  return median;
}

}  // namespace

// One QApplication serves every case; a case is printed as soon as it finishes, and the first
// failing case returns 1.
int RefreshBenchmarks(int argc, char** argv) {
  QApplication application(argc, argv);
  // From one to one with 800 lines up to 8 excitations with 64 responses and 6400 lines.
  const Case cases[] = {{1, 1, 800}, {2, 16, 3200}, {8, 64, 6400}};
  for (const Case& c : cases) {
    const double ms = RefreshMs(c);
    if (ms < 0) {
      std::fprintf(stderr, "app_bench: the refresh case %dx%d did not average its blocks\n",
                   c.excitations, c.responses);
      return 1;
    }
    std::printf("window refresh_ms=%.1f exc=%d resp=%d lines=%d\n", ms, c.excitations, c.responses,
                c.lines);
    std::fflush(stdout);
  }
  return 0;
}
