// The geometry canvas on large geometries: one animation tick (the nodes moved to the next
// phase, then the whole 1280 × 800 picture painted through QtPainter into an image) for
// 1000, 10000 and 100000 nodes, and one hover lookup among 100000 nodes.
//   geocanvas frame_us=<t> nodes=<n>
//   geocanvas hover_us=<t> nodes=100000
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas.hpp"
#include "modalyx/geometry/animation_shapes.hpp"
#include "modalyx/graphs/qt_painter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The frame ticks and the hover lookups share this view size: the image, AutoFocus, Paint and the
// range of the random hover points all use it.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Takes the values by copy, sorts them and returns the middle one, the upper middle for an even
// count; every caller passes at least five values.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A plate of n nodes in rows of √n, 1 cm apart, with one trace line per row and one per
// column (2n trace entries), and one animation entry per node bending it in Z.
struct Plate {
  // Nodes are stored under labels 1 to n, and the trace lines hold references to them.
  geometry::TUNVImport geometry;
  // One Z entry per node; DrawAnimation moves the nodes according to each entry's Re/Im at a given
  // phase.
  geometry::TAnimation animation;
};

// For n = 1000, side = ceil(√1000) = 32 and rows = (1000 + 31) / 32 = 32. The last row holds 1000
// − 31·32 = 8 nodes, so columns 9 to 32 have only 31 nodes.
std::unique_ptr<Plate> MakePlate(int n) {
  auto plate = std::make_unique<Plate>();
  geometry::TUNVImport& g = plate->geometry;
  const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
  g.SetMaxLabel(n);
  for (int i = 0; i < n; ++i) {
    auto node = std::make_shared<geometry::TNode>();
    node->Label = std::to_string(i + 1);
    node->X = 0.01 * (i % side);
    node->Y = 0.01 * (i / side);
    node->Z = 0;
    // The bounds grown here supply MinX/MaxX for the animation scale at the end.
    g.ExtendBounds(node->X, node->Y, node->Z);
    g.StoreNode(i + 1, node);
  }
  const int rows = (n + side - 1) / side;
  for (int r = 0; r < rows; ++r) {
    geometry::TTraceLine line;
    line.Name = "Row " + std::to_string(r + 1);
    // The r·side + c < n test stops the partial last row at node n.
    for (int c = 0; c < side && r * side + c < n; ++c)
      line.Nodes.push_back(g.NodeRefAt(r * side + c + 1));
    line.NodeCount = static_cast<int>(line.Nodes.size());
    g.TraceLines.push_back(std::move(line));
  }
  for (int c = 0; c < side; ++c) {
    geometry::TTraceLine line;
    line.Name = "Column " + std::to_string(c + 1);
    // The same test drops the missing last-row cell from the columns past the partial row.
    for (int r = 0; r < rows && r * side + c < n; ++r)
      line.Nodes.push_back(g.NodeRefAt(r * side + c + 1));
    line.NodeCount = static_cast<int>(line.Nodes.size());
    g.TraceLines.push_back(std::move(line));
  }
  geometry::TAnimation& a = plate->animation;
  double largest = 0;
  for (int label = 1; label <= n; ++label) {
    geometry::TAnim entry;
    entry.Point = label;
    entry.Direction = 'Z';
    // Each entry's rest position is its node's position, copied before any animation has moved it.
    entry.Node = g.NodeRefAt(label);
    entry.X = entry.Node->X;
    entry.Y = entry.Node->Y;
    entry.Z = entry.Node->Z;
    entry.Re = static_cast<float>(std::sin(entry.X * 20));
    entry.Im = static_cast<float>(std::cos(entry.Y * 15) * 0.5);
    largest = std::max(largest, std::hypot(double(entry.Re), double(entry.Im)));
    a.Anims.push_back(entry);
  }
  // The scale makes the largest Re/Im magnitude span the plate's X extent. For n = 1000 that
  // extent is 0.31. Node 1 sits at (0, 0), so Im = 0.5 and largest is never zero.
  a.AnimScaleFactor = static_cast<float>((double(g.MaxX) - g.MinX) / largest);
  return plate;
}

}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment is kept; otherwise offscreen. It must be set before
  // QApplication is created.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  common::ScriptedMessageService messages;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);

  // The largest plate is kept past its loop iteration because hoverCanvas.Geometry points into it.
  std::unique_ptr<Plate> largestPlate;
  appgeo::TUNVGeoCanvas hoverCanvas(messages);
  for (int n : {1000, 10000, 100000}) {
    std::unique_ptr<Plate> plate = MakePlate(n);
    appgeo::TUNVGeoCanvas canvas(messages);
    canvas.Geometry = &plate->geometry;
    canvas.AutoFocus(kWidth, kHeight);
    float phase = 0;
    // One frame: advance the phase by the canvas speed, move the nodes, and repaint the whole
    // image through a fresh QPainter.
    auto tick = [&] {
      phase = geometry::NextAnimPhase(phase, canvas.Speed);
      geometry::DrawAnimation(plate->animation, phase, canvas.AnimScale);
      QPainter p(&image);
      graphs::QtPainter painter(p, &image);
      canvas.Paint(painter, kWidth, kHeight);
    };
    // Three untimed ticks warm up before the timed runs; the 100 000-node case gets fewer runs.
    for (int i = 0; i < 3; ++i) tick();
    const int runs = n >= 100000 ? 25 : 60;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      const auto start = Clock::now();
      tick();
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("geocanvas frame_us=%.0f nodes=%d\n", Median(times), n);
    std::fflush(stdout);
    // The hover canvas takes over the 100 000-node plate after its animation is reset, and paints
    // it once before any lookup.
    if (n == 100000) {
      geometry::ResetAnimation(plate->animation);
      largestPlate = std::move(plate);
      hoverCanvas.Geometry = &largestPlate->geometry;
      hoverCanvas.AutoFocus(kWidth, kHeight);
      QPainter p(&image);
      graphs::QtPainter painter(p, &image);
      hoverCanvas.Paint(painter, kWidth, kHeight);
    }
  }

  // Hover: lookups at random points of the view, one at a time.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(30, kHeight - 1);
  constexpr int kLookups = 20000;
  std::vector<std::pair<int, int>> points(kLookups);
  for (auto& p : points) p = {x(rng), y(rng)};
  std::string text;
  int hits = 0;
  std::vector<double> batches;
  // Five passes over the same 20 000 points. Each batch's time divided by kLookups gives the
  // microseconds per lookup, and the median batch is printed.
  for (int batch = 0; batch < 5; ++batch) {
    const auto start = Clock::now();
    for (const auto& [px, py] : points) hits += hoverCanvas.PointsOnMouseOver(px, py, text);
    batches.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                      kLookups);
  }
  // A run where no lookup ever hit a node would time only misses, so it fails instead.
  if (hits == 0) {
    std::fprintf(stderr, "geocanvas_bench: no hover lookup found a node\n");
    return 1;
  }
  std::printf("geocanvas hover_us=%.2f nodes=100000\n", Median(batches));
  return 0;
}
