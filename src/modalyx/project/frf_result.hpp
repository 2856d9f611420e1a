// Measured FRFs kept in memory: one TFRFResult per excitation/response pair of a
// confirmed point, owned by a TFRFData list; they leave the program as universal files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modalyx/modal/circle_fit.hpp"

namespace project {

// One end of a measured function: the channel and its test-point label.
struct FunctionEnd {
  std::string name;        // channel name
  std::string entityName;  // first 10 characters of the name
  std::int32_t dataType = 1;
  std::string axisLabel;
  std::int32_t point = 0;
  char direction = 'X';
  char sign = '+';
  std::string text;  // the channel's note
  std::string unit;  // "-" is kept as "NONE"

  // Point + direction letter + sign, e.g. 7Y-.
  std::string Label() const;
  // 1, 2, 3 for X, Y, other; negative for '-'.
  std::int32_t UnvDirection() const;
  // Sets name, entity name, unit, data type and axis label from a channel's name and unit.
  void SetChannel(const std::string& channelName, const std::string& channelUnit,
                  bool isExcitation);
};

class TFRFResult {
 public:
  TFRFResult() : Circle(std::make_unique<modal::TModalCircle>()) {}

  std::int32_t Size = 0;
  FunctionEnd Response;
  FunctionEnd Excitation;
  std::unique_ptr<modal::TModalCircle> Circle;
  float FreqStep = 0;
  std::vector<float> Re;
  std::vector<float> Im;
  std::vector<float> Coherence;  // empty when the result has none

  std::string GetExcString() const { return Excitation.Label(); }
  std::string GetRespString() const { return Response.Label(); }
  std::int32_t GetExcUnvDirection() const { return Excitation.UnvDirection(); }
  std::int32_t GetRespUnvDirection() const { return Response.UnvDirection(); }
  bool HasCoherence() const { return !Coherence.empty(); }
  // Sizes the three arrays to `size` values.
  void SetSize(std::int32_t size, bool withCoherence);
};

// Cell texts of the results list of the analysis page.
struct ResultCell {
  std::string text;
  bool resultColour = false;  // drawn in the result's curve colour (index column)
};

class TFRFData {
 public:
  std::string DataFileName;
  std::string ProjectFileName;
  std::int32_t InsertIndex = -1;

  TFRFResult& AddItem();
  TFRFResult& GetFRFResult(std::int32_t index);
  const TFRFResult& GetFRFResult(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  void Clear() { items_.clear(); }
  void Delete(std::int32_t index);
  // Moves the result at `from` to `to`, shifting those between.
  void Move(std::int32_t from, std::int32_t to);

  // Column texts: "Index", "Exc./Resp.", then with a circle fit "Amplitude", "Phase".
  // Row 0 is the header; row r ≥ 1 shows result r − 1.
  ResultCell DrawCell(std::int32_t column, std::int32_t row) const;

 private:
  std::vector<std::unique_ptr<TFRFResult>> items_;
};

}  // namespace project
