#include "modalyx/project/data_types.hpp"

#include <algorithm>
#include <cctype>

namespace project {

namespace {

struct DataType {
  std::int32_t code;
  const char* label;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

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
