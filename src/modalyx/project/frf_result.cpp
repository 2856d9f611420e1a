/*
 * Builds a function end's label and universal-file direction code, sizes a result's arrays, and
 * keeps TFRFData, the list that owns results through unique pointers. Every index-taking method
 * throws std::out_of_range outside 0 … Count() − 1. DrawCell turns the list into grid texts, with
 * row 0 as the header.
 */
#include "modalyx/project/frf_result.hpp"

#include <stdexcept>

#include "common/number_format.hpp"
#include "modalyx/project/data_types.hpp"

namespace project {

std::string FunctionEnd::Label() const { return std::to_string(point) + direction + sign; }

std::int32_t FunctionEnd::UnvDirection() const {
  // Any direction other than 'X' or 'Y' gives 3, and only '-' negates the code, so 'Y' with '-'
  // gives −2.
  const std::int32_t code = direction == 'X' ? 1 : direction == 'Y' ? 2 : 3;
  return sign == '-' ? -code : code;
}

void FunctionEnd::SetChannel(const std::string& channelName, const std::string& channelUnit,
                             bool isExcitation) {
  name = channelName;
  // substr clips to the name's length, so shorter names are kept whole.
  entityName = channelName.substr(0, 10);
  unit = channelUnit == "-" ? "NONE" : channelUnit;
  dataType = GetSpecDataType(channelUnit, isExcitation);
  axisLabel = GetAxisLabel(channelUnit, isExcitation);
}

void TFRFResult::SetSize(std::int32_t size, bool withCoherence) {
  Size = size;
  // A negative size leaves all arrays empty while Size still holds the negative value.
  const auto n = static_cast<std::size_t>(std::max(size, 0));
  Re.assign(n, 0.0f);
  Im.assign(n, 0.0f);
  // Without coherence the array stays empty, which is what HasCoherence tests.
  Coherence.assign(withCoherence ? n : 0, 0.0f);
}

TFRFResult& TFRFData::AddItem() {
  items_.push_back(std::make_unique<TFRFResult>());
  return *items_.back();
}

TFRFResult& TFRFData::GetFRFResult(std::int32_t index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Result index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

const TFRFResult& TFRFData::GetFRFResult(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("Result index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

void TFRFData::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Result index out of range");
  items_.erase(items_.begin() + index);
}

void TFRFData::Move(std::int32_t from, std::int32_t to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) {
    throw std::out_of_range("Result index out of range");
  }
  // The item is taken out before erasing, so `to` counts positions after the removal; with 4
  // items, Move(0, 3) puts the first item last.
  auto item = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
}

ResultCell TFRFData::DrawCell(std::int32_t column, std::int32_t row) const {
  static const char* const kHeaders[] = {"Index", "Exc./Resp.", "Amplitude", "Phase"};
  // Columns outside 0 … 3 and rows past the last result give an empty cell.
  if (column < 0 || column > 3) return {};
  if (row == 0) return {kHeaders[column]};
  if (row - 1 >= Count()) return {};
  const TFRFResult& r = GetFRFResult(row - 1);
  switch (column) {
    case 0:
      // The index column is drawn in the result's curve colour.
      return {std::to_string(row), true};
    case 1:
      return {r.GetExcString() + " / " + r.GetRespString()};
    case 2:
      // Amplitude and phase come from the result's circle fit, formatted with precision 5.
      return {common::FormatGeneral(r.Circle->Diameter, 5)};
    default:
      return {common::FormatGeneral(r.Circle->ResPhase, 5) + "°"};
  }
}

}  // namespace project
