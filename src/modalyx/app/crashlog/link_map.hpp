#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace crashlog {

// Addresses in the map are offsets within the code segment ("map addresses").
using MapAddress = std::uint64_t;

struct UnitRecord {
  std::string name;
  MapAddress start = 0;
  MapAddress end = 0;  // start + length; the look-up treats it as inclusive
};

struct ProcRecord {
  MapAddress address = 0;
  std::string name;
};

struct LineRecord {
  std::string unit;
  std::string line;
  MapAddress address = 0;
};

// The three tables read from a detailed link map text (lines ended by CR LF).
class LinkMap {
 public:
  static constexpr std::size_t kChunkSize = 2048;

  // Reads the map text in chunks of kChunkSize bytes and appends its records.
  void Parse(std::istream& text);
  void Parse(std::string_view text);
  void Clear();

  // True when units, procedures and line numbers are all present.
  bool Loaded() const;

  std::string GetModuleNameFromAddress(MapAddress m) const;
  std::string GetProcNameFromAddress(MapAddress m) const;
  std::string GetLineNumberFromAddress(MapAddress m) const;

  const std::vector<UnitRecord>& Units() const { return units_; }
  const std::vector<ProcRecord>& Procs() const { return procs_; }
  const std::vector<LineRecord>& Lines() const { return lines_; }

 private:
  enum class Section { kNone = -1, kSegments, kDetailed, kByName, kByValue, kLines, kResources };

  void ParseLine(std::string_view line);
  bool ParseHeading(std::string_view line);
  void ParseUnit(std::string_view line);
  void ParseProc(std::string_view line);
  void ParseLineNumbers(std::string_view line);

  Section section_ = Section::kNone;
  std::string current_unit_;
  std::vector<UnitRecord> units_;
  std::vector<ProcRecord> procs_;
  std::vector<LineRecord> lines_;
  std::unordered_map<std::string, std::vector<std::size_t>> lines_by_unit_;
};

}  // namespace crashlog
