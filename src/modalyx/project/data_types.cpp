/*
 * Maps a channel's unit text to a universal-file data-type code and axis label; both public
 * functions read the same table, so a code and its label always agree.
 */
#include "modalyx/project/data_types.hpp"


#include "common/text.hpp"

namespace project {

namespace {

struct DataType {
  std::int32_t code;
  const char* label;
};

using common::SameText;

// The blanks the C library counts as white space.
std::string_view Trim(std::string_view s) { return common::Trim(s, " \t\n\v\f\r"); }

// Only "mm" and "-" must match exactly; the other units ignore case. "N" depends on isExcitation,
// "-" gives code 1 "NONE", and any unknown unit gives code 1 "General".
DataType Lookup(std::string_view rawUnits, bool isExcitation) {
  const std::string_view u = Trim(rawUnits);
  if (u == "mm" || SameText(u, "m")) return {8, "Displacement"};
  if (SameText(u, "m/s")) return {11, "Velocity"};
  if (SameText(u, "g") || SameText(u, "m/s2") || SameText(u, "m/s^2")) return {12, "Acceleration"};
  if (SameText(u, "N"))
    return isExcitation ? DataType{13, "Excitation Force"} : DataType{9, "Reaction Force"};
  if (SameText(u, "N_Exc")) return {13, "Excitation Force"};
  if (SameText(u, "N_Resp")) return {9, "Reaction Force"};
  if (SameText(u, "bar")) return {15, "Presure"};
  if (u == "-") return {1, "NONE"};
  return {1, "General"};
}

}  // namespace

std::int32_t GetSpecDataType(std::string_view units, bool isExcitation) {
  return Lookup(units, isExcitation).code;
}

std::string GetAxisLabel(std::string_view units, bool isExcitation) {
  return Lookup(units, isExcitation).label;
}

}  // namespace project
