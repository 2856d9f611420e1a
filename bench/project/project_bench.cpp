// Confirming a large measurement into results, and the mode indicator over many results.
// Prints: project confirm_ms=<t> frfs=512 lines=6400 mif_ms=<t> results=500
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "host/testing/fake_app.hpp"
#include "host/testing/fake_block_connection.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "modalyx/project/mode_indicator.hpp"

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Returns the fastest of `repeats` timed runs of f, in milliseconds. Starting from 1e300 lets the
// first run always replace it; with repeats of 0 the result stays 1e300.
template <class F>
double Best(int repeats, F&& f) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, Milliseconds(std::chrono::steady_clock::now() - t0));
  }
  return best;
}

}  // namespace

int main() {
  constexpr int kExcitations = 8, kResponses = 64, kLines = 6400;
  // The calculator is sized with n, and each signal block below holds 2·n floats, while the
  // project itself is given kLines.
  const int n = project::LineCountForLines(kLines);
  auto app = std::make_shared<host::testing::FakeApp>();
  std::vector<host::testing::FakeSignal> signals;
  engine::TAveFRFCalc calc;
  for (int i = 0; i < kExcitations + kResponses; ++i) {
    signals.emplace_back("ch" + std::to_string(i), static_cast<std::int16_t>(i + 1));
    app->data->channels->channels.push_back(signals.back().channel);
    auto entry = std::make_unique<engine::TChListEntry>();
    entry->ConnectToChannel(signals.back().channel);
    (i < kExcitations ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
  }
  calc.EstablishConnections(app->data);
  calc.SetLines(n);
  calc.Reset(true);
  // A fixed seed gives every run of the bench the same noise, so its timings can be compared.
  std::mt19937 gen(7);
  std::normal_distribution<float> noise;
  // Each signal's fake connection gets kExcitations + 2 blocks of 2·n normal samples, which
  // Calculate then reads.
  for (int b = 0; b < kExcitations + 2; ++b) {
    for (auto& s : signals) {
      std::vector<float> block(static_cast<std::size_t>(2 * n));
      for (auto& v : block) v = noise(gen);
      s.connection->blocks.push_back(std::move(block));
    }
  }
  calc.Calculate();

  project::TFRFProject project(app, calc, "/tmp");
  project.Lines = kLines;
  // Each repeat marks every FRF invalid and empties Results and ExcResults, so all three repeats
  // confirm from the same starting state.
  const double confirmMs = Best(3, [&] {
    for (auto& row : calc.FRFs) {
      for (auto& tf : row) tf->Valid = 0;
    }
    project.Results.Clear();
    project.ExcResults.Clear();
    project.CopyDataToResults();
  });
  // Counted after the last repeat, so this is what one confirm produced.
  const int frfs = project.Results.Count();

  project::TFRFData results;
  for (int r = 0; r < 500; ++r) {
    auto& result = results.AddItem();
    // Each result has kLines + 1 points, 6401 for 6400 lines, matching the inclusive loop over k.
    result.SetSize(kLines + 1, false);
    for (int k = 0; k <= kLines; ++k) {
      result.Re[static_cast<std::size_t>(k)] = noise(gen);
      result.Im[static_cast<std::size_t>(k)] = noise(gen);
    }
  }
  const double mifMs = Best(3, [&] { project::ComputeModeIndicator(results); });

  std::printf("project confirm_ms=%.1f frfs=%d lines=%d mif_ms=%.1f results=%d\n", confirmMs, frfs,
              kLines, mifMs, results.Count());
  return 0;
}
