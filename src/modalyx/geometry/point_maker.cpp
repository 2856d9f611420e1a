/*
 * Edits the geometry held in Geometry from text fields and generators: single nodes, circles,
 * grids with an optional trace line, node and trace-line deletion, and export. Nodes sit in
 * Geometry's table at the index of their label. New circle and grid nodes take the labels right
 * after MaxLabel, which is raised before they are stored. Trace lines hold node references, with
 * node 0 as the pen lift. Bad input is reported through Warn. SetTempGeometry and
 * RestoreTempGeometry snapshot and bring back the table, labels, trace lines and bounds.
 */
#include "modalyx/geometry/point_maker.hpp"

#include <cmath>
#include <optional>

#include "common/atomic_file.hpp"
#include "common/number_format.hpp"
#include "modalyx/geometry/geometry_export.hpp"
#include "modalyx/geometry/unv_text.hpp"

namespace geometry {

namespace {

constexpr long double kTwoPi = 6.283185307179586477L;
constexpr long double kPi = 3.1415926535897932385L;

// Only a conversion error becomes nullopt; other exceptions pass through.
std::optional<std::int64_t> ToInt(std::string_view text) {
  try {
    return common::StrToInt64(text);
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

// Throws on text that does not convert, which EditNodes relies on.
double ToFloat(std::string_view text) { return common::StrToFloatP(TrimView(text)); }

// Splits at the first ";" into (before, after); false without a ";".
bool SplitAt(std::string_view& rest, std::string_view& piece) {
  const auto semicolon = rest.find(';');
  if (semicolon == std::string_view::npos) return false;
  piece = TrimView(rest.substr(0, semicolon));
  rest = rest.substr(semicolon + 1);
  return true;
}

struct Rotation3 {
  long double cX, sX, cY, sY, cZ, sZ;
};

// Angles are in degrees and are rounded to single precision before conversion to radians.
Rotation3 PrepareRotation(const TGridAxes& axes) {
  auto radians = [](long double angle) {
    return static_cast<long double>(static_cast<float>(angle)) * kPi / 180;
  };
  const long double x = radians(axes[0].Angle), y = radians(axes[1].Angle),
                    z = radians(axes[2].Angle);
  return {std::cos(x), std::sin(x), std::cos(y), std::sin(y), std::cos(z), std::sin(z)};
}

}  // namespace

void TUNVPointMaker::Warn(const std::string& text) {
  messages_.Show(common::MessageKind::kWarning, text, common::MessageButtons::kOk);
}

NodeRef TUNVPointMaker::NewNode(std::int64_t label, double x, double y, double z) const {
  auto node = std::make_shared<TNode>();
  node->Label = std::to_string(label);
  node->X = x;
  node->Y = y;
  node->Z = z;
  return node;
}

// Expects "label;x;y;z", for example "5; 1; 2; 3.5" for node 5 at (1, 2, 3.5). Malformed text, or
// a label outside 0 to kMaxNodeLabel, warns and returns true; an existing label warns and returns
// false.
bool TUNVPointMaker::CreateNodes(std::string_view text) {
  if (!Geometry) return false;
  std::string_view rest = text, label, x, y;
  std::int64_t number = -1;
  double vx = 0, vy = 0, vz = 0;
  try {
    // The empty UnvError only routes a missing field into the same warning as a bad number.
    if (!SplitAt(rest, label) || !SplitAt(rest, x) || !SplitAt(rest, y)) throw UnvError("");
    number = common::StrToInt64(label);
    vx = ToFloat(x);
    vy = ToFloat(y);
    vz = ToFloat(rest);
    if (number < 0 || number > kMaxNodeLabel) throw UnvError("");
  } catch (const std::exception&) {
    Warn("Wrong input!");
    return true;
  }
  if (Geometry->Node(number)) {
    Warn("Node already exists!");
    return false;
  }
  NodeRef node = NewNode(number, vx, vy, vz);
  // The node keeps the label as typed: "05" stays "05", not the "5" that NewNode wrote.
  node->Label = std::string(label);
  Geometry->StoreNode(number, std::move(node));
  return true;
}

bool TUNVPointMaker::CreateTraceLine(std::string_view name, std::string_view list) {
  if (!Geometry) return false;
  TTraceLine line;
  line.Name = Trim(name);
  std::vector<std::int64_t> labels;
  // Only entries followed by a comma are read: "1,2,3" parses 1 and 2, which is why
  // AddTraceLineCommand appends a trailing comma. A bad entry drops the whole line.
  for (auto comma = list.find(','); comma != std::string_view::npos; comma = list.find(',')) {
    const auto label = ToInt(list.substr(0, comma));
    if (!label) {
      Warn("Wrong input!");
      return false;
    }
    labels.push_back(*label);
    list.remove_prefix(comma + 1);
  }
  // Unknown labels are warned about and left out, but the line is still added.
  for (const std::int64_t label : labels) {
    if (NodeRef node = Geometry->NodeRefAt(label)) {
      line.Nodes.push_back(std::move(node));
    } else {
      Warn("Node number " + std::to_string(label) + " does not exist!");
    }
  }
  line.NodeCount = static_cast<std::int32_t>(line.Nodes.size());
  Geometry->TraceLines.push_back(std::move(line));
  return true;
}

void TUNVPointMaker::DeleteAllNodes() {
  if (Geometry) Geometry->ClearGeometry();
}

bool TUNVPointMaker::DeleteNodes(std::string_view label) {
  if (!Geometry) return true;
  const auto number = ToInt(label);
  // Node 0 is the pen lift of every trace line and always stays.
  if (!number || *number <= 0 || *number > Geometry->MaxLabel) return true;
  const NodeRef removed = Geometry->NodeRefAt(*number);
  if (!removed) return true;
  // Clearing the slot leaves the node object alive in any trace line that holds it.
  Geometry->Nodes[static_cast<std::size_t>(*number)] = nullptr;
  // MaxLabel drops by only one, even when the labels below it are empty too.
  if (*number == Geometry->MaxLabel) Geometry->SetMaxLabel(Geometry->MaxLabel - 1);
  // The bounds hold the coordinates rounded to single precision; compare them that way.
  const auto f = [](double v) { return static_cast<float>(v); };
  const TUNVImport& g = *Geometry;
  // The bounds are rebuilt only when the removed node lay on one of them.
  if (g.MaxX == f(removed->X) || g.MinX == f(removed->X) || g.MaxY == f(removed->Y) ||
      g.MinY == f(removed->Y) || g.MaxZ == f(removed->Z) || g.MinZ == f(removed->Z)) {
    GetMaxMin();
  }
  // Trace lines that still hold the node now export it as label "0", a pen lift.
  removed->Label = "0";
  return true;
}

void TUNVPointMaker::GetMaxMin() {
  TUNVImport& g = *Geometry;
  // Starts from kInitialMax and kInitialMin and extends by every non-null node, node 0 included.
  g.MaxX = g.MaxY = g.MaxZ = kInitialMax;
  g.MinX = g.MinY = g.MinZ = kInitialMin;
  for (const NodeRef& node : g.Nodes) {
    if (node) g.ExtendBounds(node->X, node->Y, node->Z);
  }
}

// An out-of-range index is ignored, and the result is false in every case.
bool TUNVPointMaker::DeleteTraceLine(std::string_view, std::int32_t index) {
  if (!Geometry) return false;
  auto& lines = Geometry->TraceLines;
  if (index >= 0 && index < static_cast<std::int32_t>(lines.size())) {
    lines.erase(lines.begin() + index);
  }
  return false;
}

bool TUNVPointMaker::EditCircle(std::int32_t count, std::string_view plane, double offset,
                                double radius) {
  if (!Geometry) return false;
  if (count < 1) return true;
  try {
    // MaxLabel is raised before storing, which reserves the labels first to first + count − 1.
    const std::int64_t first = std::int64_t{Geometry->MaxLabel} + 1;
    Geometry->SetMaxLabel(first + count - 1);
    for (std::int32_t i = 1; i <= count; ++i) {
      // i runs from 1, so the first node is at 2π/count and the last at 2π. Count 4 and radius 1
      // in XY give (0,1), (−1,0), (0,−1) and (1,0), all at z = offset.
      const long double theta = kTwoPi * i / count;
      const double c = static_cast<double>(radius * std::cos(theta));
      const double s = static_cast<double>(radius * std::sin(theta));
      double x = c, y = s, z = offset;
      // "XZ" and "ZY" put the circle in those planes; any other text gives XY.
      if (plane == "XZ") {
        x = c, y = offset, z = s;
      } else if (plane == "ZY") {
        x = offset, y = c, z = s;
      }
      Geometry->ExtendBounds(x, y, z);
      Geometry->StoreNode(first + i - 1, NewNode(first + i - 1, x, y, z));
    }
    return true;
  } catch (const std::exception&) {
    Warn("PointMaker.EditCirlce");
    return false;
  }
}

bool TUNVPointMaker::EditGrid(const TGridAxes& axes) {
  if (!Geometry) return false;
  const std::int64_t nx = axes[0].Count, ny = axes[1].Count, nz = axes[2].Count;
  if (nx < 1 || ny < 1 || nz < 1) return true;
  try {
    const Rotation3 r = PrepareRotation(axes);
    const std::int64_t first = std::int64_t{Geometry->MaxLabel} + 1;
    // Dividing first keeps the count check from overflowing before nx · ny · nz is formed.
    if (nx > kMaxNodeLabel / ny || nx * ny > kMaxNodeLabel / nz) {
      throw UnvError("The grid has more nodes than labels can hold");
    }
    Geometry->SetMaxLabel(first + nx * ny * nz - 1);
    auto point = [&](std::int64_t i, std::int64_t j, std::int64_t k) {
      return std::array<long double, 3>{i * axes[0].Delta + axes[0].Offset,
                                        j * axes[1].Delta + axes[1].Offset,
                                        k * axes[2].Delta + axes[2].Offset};
    };
    // The bounds are widened by the unrotated points, and the centre is taken from those bounds,
    // existing nodes included.
    for (std::int64_t i = 0; i < nx; ++i)
      for (std::int64_t j = 0; j < ny; ++j)
        for (std::int64_t k = 0; k < nz; ++k) {
          const auto p = point(i, j, k);
          Geometry->ExtendBounds(double(p[0]), double(p[1]), double(p[2]));
        }
    const Vec3 c = Geometry->Centre();
    for (std::int64_t i = 0; i < nx; ++i)
      for (std::int64_t j = 0; j < ny; ++j)
        for (std::int64_t k = 0; k < nz; ++k) {
          const auto p = point(i, j, k);
          const long double dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
          // Each point is turned around that centre using the sines and cosines of the three axis
          // angles.
          const long double x = (dx * r.cZ - dy * r.sZ) * r.cY - dz * r.sY;
          const long double y = (dx * r.sZ + dy * r.cZ) * r.cX - dz * r.sX;
          const long double z = (dz * r.cX + dy * r.sX) * r.cY + dx * r.sY;
          // k varies fastest: with ny = 3, nz = 1 and first = 1, node (i = 1, j = 2) gets label 1
          // + 0 + 1·(2 + 3) = 6.
          const std::int64_t label = first + k + nz * (j + i * ny);
          Geometry->StoreNode(label,
                              NewNode(label, double(x + c[0]), double(y + c[1]), double(z + c[2])));
        }
    if (GridTraceLines) BuildGridTraceLine(axes, static_cast<std::int32_t>(first));
    return true;
  } catch (const std::exception&) {
    Warn("PointMaker.EditGrid");
    return false;
  }
}

// Builds one trace line of straight runs, along k, then j, then i. Each run is followed by a pen
// lift, and the line starts with one. An axis with count 1 adds no runs, so a 2 × 2 × 1 grid gives
// four runs of two nodes, 1 + 4·3 = 13 entries. The label formula must match EditGrid's.
void TUNVPointMaker::BuildGridTraceLine(const TGridAxes& axes, std::int32_t first) {
  const std::int32_t nx = axes[0].Count, ny = axes[1].Count, nz = axes[2].Count;
  TTraceLine line;
  line.Name = Trim(GridTraceLineName);
  line.Number = static_cast<std::int32_t>(Geometry->TraceLines.size()) + 1;
  // Node 0 may be absent; a null entry is still written as label "0".
  const NodeRef penLift = Geometry->NodeRefAt(0);
  line.Nodes.push_back(penLift);
  auto node = [&](std::int32_t i, std::int32_t j, std::int32_t k) {
    return Geometry->NodeRefAt(first + k + nz * (j + i * ny));
  };
  if (nz != 1) {
    for (std::int32_t i = 0; i < nx; ++i)
      for (std::int32_t j = 0; j < ny; ++j) {
        for (std::int32_t k = 0; k < nz; ++k) line.Nodes.push_back(node(i, j, k));
        line.Nodes.push_back(penLift);
      }
  }
  if (ny != 1) {
    for (std::int32_t i = 0; i < nx; ++i)
      for (std::int32_t k = 0; k < nz; ++k) {
        for (std::int32_t j = 0; j < ny; ++j) line.Nodes.push_back(node(i, j, k));
        line.Nodes.push_back(penLift);
      }
  }
  if (nx != 1) {
    for (std::int32_t k = 0; k < nz; ++k)
      for (std::int32_t j = 0; j < ny; ++j) {
        for (std::int32_t i = 0; i < nx; ++i) line.Nodes.push_back(node(i, j, k));
        line.Nodes.push_back(penLift);
      }
  }
  line.NodeCount = static_cast<std::int32_t>(line.Nodes.size());
  Geometry->TraceLines.push_back(std::move(line));
}

bool TUNVPointMaker::EditNodes(std::string_view label, std::string_view x, std::string_view y,
                               std::string_view z) {
  if (!Geometry) return false;
  const auto number = ToInt(label);
  // A label that does not parse, or has no node, warns and changes nothing.
  TNode* node = number ? Geometry->Node(*number) : nullptr;
  if (!node) {
    Warn("UnvPointMaker.editnodes");
    return false;
  }
  // An unreadable coordinate becomes 0 rather than refusing the edit.
  auto value = [](std::string_view text) {
    try {
      return ToFloat(text);
    } catch (const common::ConversionError&) {
      return 0.0;
    }
  };
  // Resets the label to its plain decimal form.
  node->Label = std::to_string(*number);
  node->X = value(x);
  node->Y = value(y);
  node->Z = value(z);
  return true;
}

bool TUNVPointMaker::GeoExport(const std::string& file) {
  if (!Geometry) return false;
  std::string text;
  try {
    text = WriteNodes(*Geometry);
  } catch (const std::exception&) {
    Warn("UnvPointMaker.Geoexport.WriteNodes");
    return false;
  }
  // Node and trace-line failures get different warnings, and the file is written only once all the
  // text is built.
  try {
    text += WriteTracelines(*Geometry);
    common::WriteFileAtomically(file, text);
    return true;
  } catch (const std::exception&) {
    Warn("UnvPointMaker.Geoexport");
    return false;
  }
}

bool TUNVPointMaker::AddTraceLineCommand(std::string_view list, std::string_view name) {
  // A blank name is refused before any parsing.
  if (TrimView(name).empty()) return false;
  // The list is trimmed and given a trailing comma, so "1,2,3" becomes "1,2,3," and
  // CreateTraceLine reads all three.
  std::string completed(TrimView(list));
  if (completed.empty() || completed.back() != ',') completed += ',';
  return CreateTraceLine(name, completed);
}

bool TUNVPointMaker::DeleteTraceLineByName(std::string_view name) {
  if (!Geometry) return false;
  const auto& lines = Geometry->TraceLines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The name must match exactly, and only the first matching line is removed.
    if (lines[i].Name == name) {
      DeleteTraceLine(name, static_cast<std::int32_t>(i));
      return true;
    }
  }
  return false;
}

TTempGeometry TUNVPointMaker::SetTempGeometry() const {
  const TUNVImport& g = *Geometry;
  TTempGeometry t{
      g.MaxLabel, g.Nodes, {}, g.TraceLines, {g.MaxX, g.MinX, g.MaxY, g.MinY, g.MaxZ, g.MinZ}};
  // Labels are recorded beside the nodes because DeleteNodes rewrites a node object's label to
  // "0", and the restore puts it back. An empty slot records an empty string.
  for (const NodeRef& node : g.Nodes) t.Labels.push_back(node ? node->Label : std::string());
  return t;
}

void TUNVPointMaker::RestoreTempGeometry(const TTempGeometry& t) {
  TUNVImport& g = *Geometry;
  g.Nodes = t.Nodes;
  g.MaxLabel = t.MaxLabel;
  // Labels is parallel to Nodes by index.
  for (std::size_t i = 0; i < g.Nodes.size(); ++i) {
    if (g.Nodes[i]) g.Nodes[i]->Label = t.Labels[i];
  }
  g.TraceLines = t.TraceLines;
  // The bounds order is MaxX, MinX, MaxY, MinY, MaxZ, MinZ, as SetTempGeometry wrote them.
  g.MaxX = t.Bounds[0], g.MinX = t.Bounds[1], g.MaxY = t.Bounds[2];
  g.MinY = t.Bounds[3], g.MaxZ = t.Bounds[4], g.MinZ = t.Bounds[5];
}

}  // namespace geometry
