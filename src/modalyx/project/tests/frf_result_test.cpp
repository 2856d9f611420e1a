/*
 * Checks the lookup from unit text to data type code and axis label, the point labels and UNV
 * directions of a result, and the cell texts, moving and deleting of a result list.
 */
#include "modalyx/project/frf_result.hpp"

#include <gtest/gtest.h>

#include "modalyx/project/data_types.hpp"

namespace project {
namespace {

TEST(DataTypes, TableInOrder) {
  struct Case {
    const char* units;
    bool excitation;
    int code;
    const char* label;
  } cases[] = {
      {"mm", false, 8, "Displacement"},
      {"MM", false, 1, "General"},
      {" m ", false, 8, "Displacement"},
      {"M/S", false, 11, "Velocity"},
      {"g", false, 12, "Acceleration"},
      {"m/s2", true, 12, "Acceleration"},
      {"m/s^2", false, 12, "Acceleration"},
      {"N", false, 9, "Reaction Force"},
      {"n", true, 13, "Excitation Force"},
      {"N_Exc", false, 13, "Excitation Force"},
      {"n_resp", true, 9, "Reaction Force"},
      {"BAR", false, 15, "Presure"},
      {"-", false, 1, "NONE"},
      {"V", true, 1, "General"},
  };
  // "N" depends on the excitation flag (13 or 9), while the suffixes _Exc and _resp decide on
  // their own whatever the flag; spaces around " m " are ignored, and "MM" falls back to General,
  // unlike "mm".
  for (const auto& c : cases) {
    EXPECT_EQ(GetSpecDataType(c.units, c.excitation), c.code) << c.units;
    EXPECT_EQ(GetAxisLabel(c.units, c.excitation), c.label) << c.units;
  }
}

TEST(TFRFResult, LabelsDirectionsAndUnits) {
  TFRFResult r;
  r.Excitation.point = 7;
  r.Excitation.direction = 'Y';
  r.Excitation.sign = '-';
  r.Response.point = 12;
  r.Response.direction = 'Z';
  // The sign defaults to '+' when unset, as "12Z+" shows; Y maps to UNV direction 2 and a minus
  // sign negates it.
  EXPECT_EQ(r.GetExcString(), "7Y-");
  EXPECT_EQ(r.GetRespString(), "12Z+");
  EXPECT_EQ(r.GetExcUnvDirection(), -2);
  EXPECT_EQ(r.GetRespUnvDirection(), 3);
  r.Response.SetChannel("Accelerometer 12", "-", false);
  // The entity name keeps the first 10 characters of the channel name.
  EXPECT_EQ(r.Response.entityName, "Accelerome");
  r.Excitation.SetChannel("Hammer", "N", true);
  EXPECT_EQ(r.Excitation.entityName, "Hammer");
  EXPECT_EQ(r.Excitation.dataType, 13);
  // The unit "-" becomes "NONE" for both unit and axis label.
  EXPECT_EQ(r.Response.unit, "NONE");
  EXPECT_EQ(r.Response.axisLabel, "NONE");
}

TEST(TFRFData, CellsMoveAndDelete) {
  TFRFData data;
  for (int i = 0; i < 3; ++i) {
    auto& r = data.AddItem();
    r.Excitation.point = 1;
    r.Response.point = i + 1;
  }
  data.GetFRFResult(1).Circle->Diameter = 0.123456f;
  data.GetFRFResult(1).Circle->ResPhase = -45.5f;
  // Row 0 holds headers and row i + 1 shows result i; column 0 is the response point, column 1 the
  // pair with directions defaulting to X+.
  EXPECT_EQ(data.DrawCell(1, 0).text, "Exc./Resp.");
  EXPECT_EQ(data.DrawCell(0, 2).text, "2");
  EXPECT_TRUE(data.DrawCell(0, 2).resultColour);
  EXPECT_EQ(data.DrawCell(1, 2).text, "1X+ / 2X+");
  // The diameter is rounded to five decimals and the phase is shown with one decimal and a degree
  // sign.
  EXPECT_EQ(data.DrawCell(2, 2).text, "0.12346");
  EXPECT_EQ(data.DrawCell(3, 2).text, "-45.5°");
  EXPECT_EQ(data.DrawCell(1, 9).text, "");

  // Moving result 2 to the front gives points 3, 1, 2; deleting index 1 then removes point 1.
  data.Move(2, 0);
  EXPECT_EQ(data.GetFRFResult(0).Response.point, 3);
  EXPECT_EQ(data.GetFRFResult(1).Response.point, 1);
  data.Delete(1);
  EXPECT_EQ(data.Count(), 2);
  EXPECT_THROW(data.GetFRFResult(2), std::out_of_range);
}

}  // namespace
}  // namespace project
