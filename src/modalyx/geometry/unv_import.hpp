// The test geometry and its reader: nodes indexed by label, trace lines, coordinate systems
// and measurement arrows, read from the geometry datasets of a universal file (2420
// coordinate systems, 15 and 2411 nodes, 82 and 2416 trace lines).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace geometry {

// Node labels index the node table; larger labels are refused instead of growing the table.
inline constexpr std::int32_t kMaxNodeLabel = 10'000'000;
inline constexpr float kInitialMax = -1'000'000.0f;
inline constexpr float kInitialMin = 1'000'000.0f;

using Vec3 = std::array<double, 3>;

struct TCoordinateSystem {
  std::string Name;
  std::int32_t Label = 0;
  std::int32_t Type = 0;
  std::int32_t Colour = 0;
  float Matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float Origin[3] = {0, 0, 0};
};

// Turns a point from the system's axes into global axes (row vector times the matrix); the
// origin is not added.
Vec3 RotateMatrix(const TCoordinateSystem& cs, const Vec3& p);

struct TNode {
  std::string Label;  // the label as read; "0" marks a pen lift in trace lines
  std::int32_t DefCS = 0;
  std::int32_t DispCS = 0;
  double X = 0;
  double Y = 0;
  double Z = 0;
  std::int16_t Colour = 0;
  std::shared_ptr<TCoordinateSystem> CoordSystem;  // displacement system, may be null
  std::int32_t ScreenX = 0;                        // written by the canvas at every paint
  std::int32_t ScreenY = 0;

  bool IsPenLift() const { return Label == "0"; }
};

using NodeRef = std::shared_ptr<TNode>;

struct TTraceLine {
  std::int32_t Number = 0;
  std::int32_t NodeCount = 0;  // as declared in the file
  std::vector<NodeRef> Nodes;  // drawing order; null where a label is unknown
  std::string Name;
  std::int16_t Colour = 0;
};

struct TArrow {
  std::int32_t Node = 0;
  std::int16_t Direction = 0;  // ±1, ±2, ±3 for ±X, ±Y, ±Z
  std::uint32_t Colour = 0;
};

// True when a universal file holds a node dataset (15 or 2411): only then does reading its
// geometry give anything. A missing or unreadable file holds none.
bool HoldsNodeDataset(const std::string& file);

class TUNVImport {
 public:
  TUNVImport();

  // Clear, then node 0 is created and Loaded is set.
  void ClearGeometry();
  // Bounds reset, all nodes, trace lines, coordinate systems and arrows dropped, MaxLabel 0.
  void Clear();
  // Reads the geometry of a universal file; a missing file is created empty. A malformed
  // number raises common::ConversionError, a bad structure UnvError; what was read before
  // stays in the geometry.
  void StartImport(const std::string& file);

  void AssignCoordSystem(TNode& node) const;
  void AddArrow(std::int32_t node, std::int16_t direction, std::uint32_t colour);

  // The node stored under `label`, or null.
  TNode* Node(std::int64_t label) const;
  NodeRef NodeRefAt(std::int64_t label) const;
  // Sizes the node table to maxLabel + 1 slots; raises UnvError above kMaxNodeLabel.
  void SetMaxLabel(std::int64_t maxLabel);
  // Stores a node under `label`, growing the table when the label is above MaxLabel.
  void StoreNode(std::int64_t label, NodeRef node);
  // Extends the bounds by a point (values at or beyond a bound replace it).
  void ExtendBounds(double x, double y, double z);
  Vec3 Centre() const;

  std::string CurLine;
  bool Dataset15 = false;
  TTraceLine CurTraceLine;
  bool Loaded = false;
  std::vector<TTraceLine> TraceLines;
  std::vector<TArrow> Arrows;
  std::vector<std::shared_ptr<TCoordinateSystem>> CoordSystems;
  std::vector<NodeRef> Nodes;
  float MaxX = kInitialMax, MaxY = kInitialMax, MaxZ = kInitialMax;
  float MinX = kInitialMin, MinY = kInitialMin, MinZ = kInitialMin;
  std::int32_t MaxLabel = 0;

 private:
  void SearchCoordSystems();
  void SearchNodes();
  void SearchTraceLines();
  void WriteCoordSystems2420();
  void WriteNodes();
  void WriteTraceLines82();
  void WriteTraceLines2416();
  void WriteTraceLine(bool named);
  void ReadTraceLineNodes(std::string_view line);

  void Rewind();
  void ReleaseText();
  bool NextLine();
  // Reads the next line; raises UnvError at the end of the file.
  void RequireLine(std::string_view dataset);
  // Moves to the line after the next dataset header among `numbers`; returns its number, or
  // an empty view at the end of the file.
  std::string_view FindDataset(std::initializer_list<std::string_view> numbers);

  std::string text_;
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
};

}  // namespace geometry
