// Draws the plate fixture on the geometry canvas into a PNG file, the mode shape frozen at
// its largest deflection, with node labels and measurement arrows (trace-line names too when
// "names" follows the file):
//   geocanvas-preview <file.png> [names]   (run again with QT_SCALE_FACTOR=2 for ratio 2)
#include <QApplication>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"
#include "modalyx/geometry/animation_shapes.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: geocanvas-preview <file.png>\n");
    return 2;
  }
  geometry::TUNVImport plate;
  plate.StartImport(std::string(GEOMETRY_FIXTURES) + "/plate_2411_82.unv");
  // Arrows of a roving test: the response at node 13 and hammer hits in Z.
  plate.AddArrow(13, 3, 0x0000FF);
  plate.AddArrow(7, -3, 0x00A5FF);
  plate.AddArrow(19, 1, 0x00FF00);

  // A bending shape: Z in proportion to X, with a phase lag growing with Y.
  geometry::TAnimation animation;
  double largest = 0;
  for (std::size_t label = 1; label < plate.Nodes.size(); ++label) {
    const geometry::NodeRef& n = plate.Nodes[label];
    if (!n) continue;
    geometry::TAnim a;
    a.Point = static_cast<std::int32_t>(label);
    a.Direction = 'Z';
    a.Node = n;
    a.X = n->X;
    a.Y = n->Y;
    a.Z = n->Z;
    a.Re = static_cast<float>(n->X);
    a.Im = static_cast<float>(n->X * n->Y * 4);
    if (std::hypot(a.Re, a.Im) > largest) {
      largest = std::hypot(a.Re, a.Im);
      animation.MaxShapePhase = std::atan2(a.Re, a.Im);
    }
    animation.Anims.push_back(a);
  }
  animation.AnimScaleFactor = static_cast<float>((plate.MaxX - plate.MinX) / largest);

  common::ScriptedMessageService messages;
  appgeo::GeoCanvasWidget window(messages);
  window.resize(720, 480);
  appgeo::TUNVGeoCanvas& canvas = window.Canvas();
  canvas.Geometry = &plate;
  canvas.ShowLabels = true;
  canvas.ShowTraceNames = argc > 2 && std::string(argv[2]) == "names";
  canvas.AnimScale = 2.0f;
  canvas.Speed = 1.5f;
  canvas.ResetView();
  canvas.AutoFocus(window.width(), window.height());
  geometry::DrawAnimation(animation, animation.MaxShapePhase, canvas.AnimScale);
  window.Refresh();
  const bool saved = window.Picture().save(QString::fromLocal8Bit(argv[1]));
  geometry::ResetAnimation(animation);
  if (!saved) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s %dx%d\n", argv[1], window.Picture().width(), window.Picture().height());
  return 0;
}
