/*
 * Reads the geometry datasets of a universal file into TUNVImport. The whole file is loaded as
 * text and split into line views. Three passes then each rewind to the top and pick out their
 * datasets by header number: coordinate systems first, nodes second, trace lines last. The order
 * matters, because nodes look up their displacement system among the systems already read, and
 * trace lines resolve labels through the node table already filled. NextLine copies each line into
 * CurLine, which all readers share, and each reader leaves CurLine on the line after what it
 * consumed.
 */
#include "modalyx/geometry/unv_import.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "modalyx/geometry/unv_text.hpp"

namespace geometry {

namespace {

constexpr std::string_view kCoordSystems = "2420";
constexpr std::string_view kNodes15 = "15";
constexpr std::string_view kNodes2411 = "2411";
constexpr std::string_view kTraceLines82 = "82";
constexpr std::string_view kTraceLines2416 = "2416";
// A header line holds one of these numbers alone, and it counts only right after a "-1" line; the
// trace-line search ends at the first 2431 header.
constexpr std::string_view kStopTraceSearch = "2431";

// Checked before StoreNode uses the value as a table index; the text itself is kept separately as
// the node's label.
std::int64_t ParseLabel(std::string_view text) {
  const std::int64_t label = ParseInt(text);
  if (label < 0 || label > kMaxNodeLabel) {
    throw UnvError("Node label " + std::string(TrimView(text)) + " is outside 0 … " +
                   std::to_string(kMaxNodeLabel));
  }
  return label;
}

}  // namespace

// out[j] sums p[i]·Matrix[i][j]; with rows {0,1,0}, {-1,0,0}, {0,0,1} the point (1,0,0) becomes
// (0,1,0).
Vec3 RotateMatrix(const TCoordinateSystem& cs, const Vec3& p) {
  Vec3 out{};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) out[j] += p[i] * cs.Matrix[i][j];
  }
  return out;
}

bool HoldsNodeDataset(const std::string& file) {
  std::string text;
  try {
    text = ReadFileText(file);
  } catch (const std::exception&) {
    return false;
  }
  const std::vector<std::string_view> lines = SplitLines(text);
  // Starts at the second line because a header must follow a delimiter line; any read failure, not
  // only a missing file, gives false.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view trimmed = TrimView(lines[i]);
    if ((trimmed == kNodes15 || trimmed == kNodes2411) && IsDelimiter(lines[i - 1])) return true;
  }
  return false;
}

TUNVImport::TUNVImport() { ClearGeometry(); }

void TUNVImport::Clear() {
  MaxX = MaxY = MaxZ = kInitialMax;
  MinX = MinY = MinZ = kInitialMin;
  Nodes.clear();
  MaxLabel = 0;
  TraceLines.clear();
  Arrows.clear();
  CoordSystems.clear();
}

// Node 0 fills slot 0, matching MaxLabel 0, so label 0 in a trace line resolves to the pen-lift
// node; a node 0 in the file replaces it through StoreNode.
void TUNVImport::ClearGeometry() {
  Clear();
  Loaded = true;
  auto origin = std::make_shared<TNode>();
  origin->Label = "0";
  Nodes.push_back(std::move(origin));
}

void TUNVImport::StartImport(const std::string& file) {
  ClearGeometry();
  // With no file, an empty one is created and the geometry keeps node 0 only.
  if (!std::filesystem::exists(file)) {
    std::ofstream create(file, std::ios::binary);
    if (!create) throw UnvError("Cannot create the file \"" + file + "\"");
    return;
  }
  text_ = ReadFileText(file);
  // lines_ holds views into text_, so text_ must stay alive while the passes run.
  lines_ = SplitLines(text_);
  try {
    SearchCoordSystems();
    SearchNodes();
    SearchTraceLines();
  } catch (...) {
    // The text is dropped before rethrowing, while the geometry read so far stays.
    ReleaseText();
    throw;
  }
  ReleaseText();
}

void TUNVImport::ReleaseText() {
  lines_ = {};
  text_ = {};
  next_ = 0;
}

void TUNVImport::AssignCoordSystem(TNode& node) const {
  node.CoordSystem = nullptr;
  for (const auto& cs : CoordSystems) {
    // With duplicate labels the first system read wins; with no match CoordSystem stays null.
    if (cs->Label == node.DispCS) {
      node.CoordSystem = cs;
      return;
    }
  }
}

void TUNVImport::AddArrow(std::int32_t node, std::int16_t direction, std::uint32_t colour) {
  Arrows.push_back({node, direction, colour});
}

TNode* TUNVImport::Node(std::int64_t label) const { return NodeRefAt(label).get(); }

NodeRef TUNVImport::NodeRefAt(std::int64_t label) const {
  // Null both for a label outside the table and for an empty slot left by SetMaxLabel growing the
  // table.
  if (label < 0 || label >= static_cast<std::int64_t>(Nodes.size())) return nullptr;
  return Nodes[static_cast<std::size_t>(label)];
}

void TUNVImport::SetMaxLabel(std::int64_t maxLabel) {
  if (maxLabel > kMaxNodeLabel) {
    throw UnvError("Node label " + std::to_string(maxLabel) + " is above the limit of " +
                   std::to_string(kMaxNodeLabel));
  }
  // maxLabel 7 gives 8 slots and MaxLabel 7; a negative value is clamped to 0, leaving one slot.
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(maxLabel, 0) + 1);
  Nodes.resize(size);
  MaxLabel = static_cast<std::int32_t>(size - 1);
}

void TUNVImport::StoreNode(std::int64_t label, NodeRef node) {
  if (label < 0) throw UnvError("Negative node label " + std::to_string(label));
  if (label > MaxLabel) SetMaxLabel(label);
  // A later node with the same label replaces the earlier one.
  Nodes[static_cast<std::size_t>(label)] = std::move(node);
}

void TUNVImport::ExtendBounds(double x, double y, double z) {
  // Bounds start inverted at ±1 000 000, so a first point inside that range sets both bounds of
  // each axis: x = 3 gives MaxX = MinX = 3.
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
  MaxX = std::max(MaxX, fx);
  MinX = std::min(MinX, fx);
  MaxY = std::max(MaxY, fy);
  MinY = std::min(MinY, fy);
  MaxZ = std::max(MaxZ, fz);
  MinZ = std::min(MinZ, fz);
}

Vec3 TUNVImport::Centre() const {
  // Summed in double; with no points added the initial bounds give 0 on each axis.
  return {(double(MaxX) + MinX) / 2, (double(MaxY) + MinY) / 2, (double(MaxZ) + MinZ) / 2};
}

void TUNVImport::Rewind() { next_ = 0; }

bool TUNVImport::NextLine() {
  if (next_ >= lines_.size()) return false;
  // Copied so CurLine outlives ReleaseText; next_ then points one past the current line.
  CurLine.assign(lines_[next_++]);
  return true;
}

void TUNVImport::RequireLine(std::string_view dataset) {
  if (!NextLine()) {
    throw UnvError("Unexpected end of file in dataset " + std::string(dataset));
  }
}

std::string_view TUNVImport::FindDataset(std::initializer_list<std::string_view> numbers) {
  while (NextLine()) {
    const std::string_view trimmed = TrimView(CurLine);
    // The current line is lines_[next_ - 1], so lines_[next_ - 2] is the one before it, and the
    // first line of the file is never a header. On return CurLine holds the header, so the
    // caller's first RequireLine reads the dataset's first record.
    if (next_ < 2 || !IsDelimiter(lines_[next_ - 2])) continue;
    for (const std::string_view number : numbers) {
      if (trimmed == number) return number;
    }
  }
  return {};
}

void TUNVImport::SearchCoordSystems() {
  Rewind();
  while (!FindDataset({kCoordSystems}).empty()) WriteCoordSystems2420();
}

// After the part number and name, each system is a label/type/colour line, a name line, three
// matrix rows and an origin row of 25-column numbers. The line after the origin either closes the
// dataset or is the next system's header, which the loop parses next.
void TUNVImport::WriteCoordSystems2420() {
  RequireLine(kCoordSystems);  // part number
  RequireLine(kCoordSystems);  // part name
  RequireLine(kCoordSystems);  // first system header
  for (;;) {
    const auto header = ReadFields(CurLine, {10, 10, 10});
    auto cs = std::make_shared<TCoordinateSystem>();
    cs->Label = ParseInt(header[0]);
    cs->Type = ParseInt(header[1]);
    cs->Colour = ParseInt(header[2]);
    RequireLine(kCoordSystems);
    cs->Name = Trim(CurLine);
    for (auto& row : cs->Matrix) {
      RequireLine(kCoordSystems);
      const auto values = ReadNumbers(CurLine, 3, 25);
      for (int j = 0; j < 3; ++j) row[j] = static_cast<float>(values[j]);
    }
    RequireLine(kCoordSystems);
    const auto origin = ReadNumbers(CurLine, 3, 25);
    for (int j = 0; j < 3; ++j) cs->Origin[j] = static_cast<float>(origin[j]);
    CoordSystems.push_back(std::move(cs));
    RequireLine(kCoordSystems);
    if (IsDelimiter(CurLine)) return;
  }
}

void TUNVImport::SearchNodes() {
  Rewind();
  for (std::string_view found = FindDataset({kNodes15, kNodes2411}); !found.empty();
       found = FindDataset({kNodes15, kNodes2411})) {
    // Set per dataset, so a file mixing 15 and 2411 reads each in its own layout.
    Dataset15 = found == kNodes15;
    WriteNodes();
  }
}

// Dataset 15 holds a node on one line with 13-column coordinates; 2411 spreads it over an integer
// line and a line of 25-column coordinates. The loop ends on the "-1" line.
void TUNVImport::WriteNodes() {
  const std::string_view dataset = Dataset15 ? kNodes15 : kNodes2411;
  RequireLine(dataset);
  while (!IsDelimiter(CurLine)) {
    std::vector<std::string> fields;
    std::vector<double> xyz;
    if (Dataset15) {
      fields = ReadFields(CurLine, {10, 10, 10, 10, 13, 13, 13});
      for (std::size_t i = 4; i < 7; ++i) xyz.push_back(PointToFloatingpoint(fields[i]));
    } else {
      fields = ReadFields(CurLine, {10, 10, 10, 10});
      RequireLine(dataset);
      xyz = ReadNumbers(CurLine, 3, 25);
    }
    auto node = std::make_shared<TNode>();
    node->Label = fields[0];
    const std::int64_t label = ParseLabel(fields[0]);
    node->DefCS = ParseInt(fields[1]);
    node->DispCS = ParseInt(fields[2]);
    AssignCoordSystem(*node);
    node->Colour = static_cast<std::int16_t>(ParseInt(fields[3]));
    node->X = xyz[0];
    node->Y = xyz[1];
    node->Z = xyz[2];
    ExtendBounds(node->X, node->Y, node->Z);
    StoreNode(label, std::move(node));
    RequireLine(dataset);
  }
}

void TUNVImport::SearchTraceLines() {
  Rewind();
  for (;;) {
    const std::string_view found = FindDataset({kTraceLines82, kTraceLines2416, kStopTraceSearch});
    // Trace-line datasets after the first 2431 header are not read.
    if (found.empty() || found == kStopTraceSearch) return;
    if (found == kTraceLines82) {
      WriteTraceLines82();
    } else {
      WriteTraceLines2416();
    }
  }
}

void TUNVImport::WriteTraceLines82() {
  RequireLine(kTraceLines82);
  while (!IsDelimiter(CurLine)) WriteTraceLine(true);
}

void TUNVImport::WriteTraceLines2416() {
  RequireLine(kTraceLines2416);
  while (!IsDelimiter(CurLine)) WriteTraceLine(false);
}

// Header: number, declared node count, colour. Only dataset 82 carries a name line; 2416 gets
// "Traceline N", where N counts all trace lines read so far from either dataset, plus one.
void TUNVImport::WriteTraceLine(bool named) {
  const std::string_view dataset = named ? kTraceLines82 : kTraceLines2416;
  const auto header = ReadFields(CurLine, {10, 10, 10});
  CurTraceLine = TTraceLine{};
  CurTraceLine.Number = ParseInt(header[0]);
  CurTraceLine.NodeCount = ParseInt(header[1]);
  CurTraceLine.Colour = static_cast<std::int16_t>(ParseInt(header[2]));
  if (named) {
    RequireLine(dataset);
    CurTraceLine.Name = Trim(CurLine);
  } else {
    CurTraceLine.Name = "Traceline " + std::to_string(TraceLines.size() + 1);
  }
  // Node lines are read until the declared count is reached or a delimiter appears, and a line may
  // add more labels than remain. The final NextLine leaves CurLine on the next header or the
  // delimiter for the caller; with a count of 0 the line read here stays in CurLine unparsed.
  RequireLine(dataset);
  bool more = true;
  while (more && !IsDelimiter(CurLine) &&
         static_cast<std::int64_t>(CurTraceLine.Nodes.size()) < CurTraceLine.NodeCount) {
    ReadTraceLineNodes(CurLine);
    more = NextLine();
  }
  // The partial trace line is kept before raising at the end of the file.
  TraceLines.push_back(std::move(CurTraceLine));
  CurTraceLine = TTraceLine{};
  if (!more) throw UnvError("Unexpected end of file in dataset " + std::string(dataset));
}

void TUNVImport::ReadTraceLineNodes(std::string_view line) {
  for (const std::string& label : SplitColumns(line, 10)) {
    // An unknown, negative or too-large label adds a null entry; label 0 resolves to the pen-lift
    // node.
    CurTraceLine.Nodes.push_back(NodeRefAt(ParseInt(label)));
  }
}

}  // namespace geometry
