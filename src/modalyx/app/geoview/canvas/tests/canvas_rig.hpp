// What the canvas tests share: the application object, the plate fixture, small geometries,
// the projection worked out on its own from the drawing rules (not through TGeoProjection),
// and an image with a guard band around it that shows writes outside the picture.
#pragma once

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modalyx/geometry/unv_import.hpp"

namespace appgeo::testing {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_geocanvas_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

// A member that makes sure of the application object before the widgets after it.
struct AppInstance {
  AppInstance() { EnsureApp(); }
};

inline std::string Fixture(const std::string& name) {
  return std::string(GEOMETRY_FIXTURES) + "/" + name;
}

// The plate: nodes 1 … 9, 110, 11 … 19 and 100020 on a 0.4 × 0.3 grid, trace lines "Outline",
// "Inner grid" and "Diagonal + stub".
inline void LoadPlate(geometry::TUNVImport& g) { g.StartImport(Fixture("plate_2411_82.unv")); }

inline void AddNode(geometry::TUNVImport& g, std::int32_t label, double x, double y, double z) {
  auto node = std::make_shared<geometry::TNode>();
  node->Label = std::to_string(label);
  node->X = x;
  node->Y = y;
  node->Z = z;
  g.StoreNode(label, node);
  g.ExtendBounds(x, y, z);
}

inline void AddTraceLine(geometry::TUNVImport& g, const std::string& name,
                         std::initializer_list<std::int32_t> labels) {
  geometry::TTraceLine line;
  line.Name = name;
  for (std::int32_t label : labels) line.Nodes.push_back(g.NodeRefAt(label));
  line.NodeCount = static_cast<std::int32_t>(line.Nodes.size());
  g.TraceLines.push_back(std::move(line));
}

struct ViewSetting {
  int alpha = 45, beta = 0, gamma = 45;
  int offsetX = 0, offsetY = 0;
  int viewWidth = 0, viewHeight = 0;
  float zoom = 0;  // 0: the automatic zoom from the bounds
};

struct Pixel {
  int x = 0, y = 0;
};

// The screen point of a geometry point by the drawing rules: centre of the bounds taken off,
// the three angles (cosines and sines kept as 32-bit floats), the zoom, the centre of the view
// and the pan added, truncated towards zero.
inline Pixel ExpectedScreen(const geometry::TUNVImport& g, const ViewSetting& v, double x, double y,
                            double z) {
  const long double pi = 3.1415926535897932385L;
  auto cosf_ = [&](int degrees) { return static_cast<float>(std::cos(degrees * pi / 180)); };
  auto sinf_ = [&](int degrees) { return static_cast<float>(std::sin(degrees * pi / 180)); };
  const long double c1 = cosf_(v.alpha), s1 = sinf_(v.alpha);
  const long double c2 = cosf_(v.beta), s2 = sinf_(v.beta);
  const long double c3 = cosf_(v.gamma), s3 = sinf_(v.gamma);
  const long double px = x - ((long double)g.MaxX + g.MinX) / 2;
  const long double py = y - ((long double)g.MaxY + g.MinY) / 2;
  const long double pz = z - ((long double)g.MaxZ + g.MinZ) / 2;
  const long double rx = (px * c3 - py * s3) * c2 - pz * s2;
  const long double ry = (px * s3 + py * c3) * c1 - pz * s1;
  float zoom = v.zoom;
  if (zoom == 0) {
    const long double spanX = (long double)g.MaxX - g.MinX, spanY = (long double)g.MaxY - g.MinY;
    zoom = static_cast<float>(spanY > spanX ? v.viewHeight / spanY / 3 : v.viewWidth / spanX / 3);
  }
  const long double sx = rx * zoom + v.viewWidth / 2.0L + v.offsetX;
  const long double sy = ry * zoom + v.viewHeight / 2.0L + v.offsetY;
  return {static_cast<int>(std::trunc(sx)), static_cast<int>(std::trunc(sy))};
}

// An image of w × h pixels inside a larger buffer whose guard band is filled with a mark, so
// that a write beyond the image's edges shows up in the band.
class GuardedImage {
 public:
  static constexpr std::uint32_t kMark = 0xFF123456u;
  GuardedImage(int w, int h, int guard = 16, qreal dpr = 1.0)
      : w_(w),
        h_(h),
        guard_(guard),
        stride_(w + 2 * guard),
        buffer_(static_cast<std::size_t>(stride_) * (h + 2 * guard), kMark),
        image_(
            reinterpret_cast<uchar*>(&buffer_[static_cast<std::size_t>(guard) * stride_ + guard]),
            w, h, stride_ * 4, QImage::Format_RGB32) {
    image_.setDevicePixelRatio(dpr);
    image_.fill(Qt::black);
  }
  QImage& Image() { return image_; }
  // Pixels of the band that were written.
  int TouchedGuardPixels() const {
    int touched = 0;
    for (int y = 0; y < h_ + 2 * guard_; ++y)
      for (int x = 0; x < stride_; ++x) {
        const bool inside = x >= guard_ && x < guard_ + w_ && y >= guard_ && y < guard_ + h_;
        if (!inside && buffer_[static_cast<std::size_t>(y) * stride_ + x] != kMark) ++touched;
      }
    return touched;
  }

 private:
  int w_, h_, guard_, stride_;
  std::vector<std::uint32_t> buffer_;
  QImage image_;
};

inline std::uint32_t Rgb(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFFu;
  return image.pixel(x, y) & 0xFFFFFFu;
}

// 0x00BBGGRR of the drawing → the 0xRRGGBB of a QImage pixel.
constexpr std::uint32_t FromBgr(std::uint32_t bgr) {
  return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

}  // namespace appgeo::testing
