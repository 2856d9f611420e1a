// Prints "unv read_nodes_per_s=<r> write_frf_mb_per_s=<r>": reading a geometry of 100 000
// nodes and 200 000 trace-line entries, and writing 1 000 FRFs of 6 401 lines.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "modalyx/geometry/geometry_export.hpp"
#include "modalyx/geometry/uff_functions.hpp"
#include "modalyx/geometry/unv_import.hpp"

namespace {

constexpr int kNodes = 100'000;
// 100 trace lines of 2 000 entries each make the 200 000 trace-line entries of the printed figure.
// The entries reuse node labels, so they add no nodes.
constexpr int kTraceLines = 100;
constexpr int kEntriesPerLine = 2'000;
constexpr int kFrfs = 1'000;
constexpr int kFrfLines = 6'401;

// Wall time in seconds since start, on the same steady clock the callers started from.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds the whole geometry in memory first. The file is then the node section followed by the
// trace-line section, which is what ReadNodesPerSecond expects to read back in full.
void WriteGeometry(const std::string& path) {
  geometry::TUNVImport g;
  for (int label = 1; label <= kNodes; ++label) {
    auto node = std::make_shared<geometry::TNode>();
    node->Label = std::to_string(label);
    // Coordinates follow the label, e.g. label 1000 gives X = 2.5·sin(1.0) ≈ 2.10, Y =
    // -1.25·cos(0.7) ≈ -0.96, Z = 0.1.
    node->X = std::sin(label * 0.001) * 2.5;
    node->Y = std::cos(label * 0.0007) * -1.25;
    node->Z = label * 1e-4;
    g.StoreNode(label, node);
  }
  for (int t = 0; t < kTraceLines; ++t) {
    geometry::TTraceLine line;
    line.Number = t + 1;
    line.Name = "Line " + std::to_string(t + 1);
    for (int i = 0; i < kEntriesPerLine; ++i) {
      // The index stays within 1..kNodes, so each entry refers to a stored node, e.g. t = 2, i = 3
      // gives 1 + (1994 + 93) % 100000 = 2088.
      line.Nodes.push_back(g.NodeRefAt(1 + (t * 997 + i * 31) % kNodes));
    }
    g.TraceLines.push_back(std::move(line));
  }
  std::ofstream(path, std::ios::binary) << geometry::WriteNodes(g) << geometry::WriteTracelines(g);
}

// Times only StartImport and keeps the fastest of three full imports. The completeness check runs
// after the clock is read, so it stays out of the figure.
double ReadNodesPerSecond(const std::string& path) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    geometry::TUNVImport g;
    const auto start = std::chrono::steady_clock::now();
    g.StartImport(path);
    best = std::min(best, Seconds(start));
    // A partial read exits with status 1, so no rate is printed for a geometry that did not arrive
    // whole.
    if (g.MaxLabel != kNodes || g.TraceLines.size() != kTraceLines) {
      std::fprintf(stderr, "geometry read back incompletely\n");
      exit(1);
    }
  }
  return kNodes / best;
}

// The 1 000 FRFs are filled before the clock starts, so only ExportToUFF is timed. The rate is
// file bytes / 1e6 per second.
double WriteMegabytesPerSecond(const std::string& path) {
  project::TFRFData data;
  for (int i = 0; i < kFrfs; ++i) {
    project::TFRFResult& r = data.AddItem();
    r.Response.SetChannel("Accelerometer", "g", false);
    r.Excitation.SetChannel("Hammer", "N", true);
    r.Response.point = i + 1;
    r.FreqStep = 0.5f;
    // Sized before the loop below writes Re and Im at indices 0..kFrfLines-1.
    r.SetSize(kFrfLines, true);
    for (int k = 0; k < kFrfLines; ++k) {
      r.Re[k] = std::sin(k * 0.01f + i) * 1e-3f;
      r.Im[k] = -std::cos(k * 0.013f) * 2.5e2f;
    }
  }
  geometry::UffResultSet set{data, "Benchmark", ""};
  const auto start = std::chrono::steady_clock::now();
  if (!geometry::ExportToUFF(set, path, false, geometry::kUffFrf)) exit(1);
  const double seconds = Seconds(start);
  return static_cast<double>(std::filesystem::file_size(path)) / 1e6 / seconds;
}

}  // namespace

int main() {
  // mkdtemp overwrites the XXXXXX in place, so it needs the writable buffer of this non-const
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "geometry_bench_XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  const std::string geometryFile = (dir / "geometry.unv").string();
  const std::string frfFile = (dir / "frf.unv").string();
  WriteGeometry(geometryFile);
  const double nodesPerSecond = ReadNodesPerSecond(geometryFile);
  const double megabytesPerSecond = WriteMegabytesPerSecond(frfFile);
  // Both files live in dir, so this one call removes them before the figures are printed.
  std::filesystem::remove_all(dir);
  std::printf("unv read_nodes_per_s=%.0f write_frf_mb_per_s=%.1f\n", nodesPerSecond,
              megabytesPerSecond);
  return 0;
}
