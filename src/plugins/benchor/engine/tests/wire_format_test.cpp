// Result lines, AK values, 8-bit host texts, the rig's names and the AK code search.
#include <gtest/gtest.h>

#include "engine/ak_codes.hpp"
#include "engine/rig_names.hpp"
#include "engine/wire_text.hpp"

namespace benchor {
namespace {

struct LineCase {
  std::string name;  // Latin-1
  char endChar;
  double value;
  std::string line;
};

TEST(ResultLine, PadsCutsAndChecksums) {
  const LineCase cases[] = {
      // Short fields are padded with blanks to 8 characters.
      {"Speed", 'a', 12.5, "N01,Speeda  , 12.5    ,2B"},
      // A 12-character name field keeps its last 9, a long value its first 9 characters.
      {"Temperature", 'a', 123456789.5, "N01,peraturea, 123456789,F9"},
      // One byte per Latin-1 character: "Drück" + 'a' is 6 characters, padded to 8.
      {"Dr\xFC"
       "ck",
       'a', -0.25,
       "N01,Dr\xFC"
       "cka  , -0.25   ,C6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultLine(c.name, c.endChar, c.value), c.line) << c.name;
  }
  EXPECT_EQ(LineChecksum("N01,"), "DB");
  EXPECT_EQ(ResultLine("Speed", '\0', 1).substr(0, 14), "N01,Speed   , ");
}

TEST(AkValue, GeneralFormatWithSixDigits) {
  const std::pair<double, std::string> cases[] = {
      {7, "7"},           {0.5, "0.5"},
      {-12.25, "-12.25"}, {123456789.5, "1.23457E8"},
      {1E10, "1E10"},     {0.8164965809, "0.816497"},
      {0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(AkValue(value), text) << value;
  EXPECT_EQ(AkValue(kMissingValue), "1E10");
}

TEST(Latin1, HostTextsGoOutAsOneBytePerCharacter) {
  EXPECT_EQ(ToLatin1("Zyklenz\xC3\xA4hler"), "Zyklenz\xE4hler");
  EXPECT_EQ(ToLatin1("5 \xE2\x82\xAC"), "5 ?");  // the euro sign has no Latin-1 form
  EXPECT_EQ(ToLatin1("a\xFF"
                     "b"),
            "a?b");                  // not UTF-8
  EXPECT_EQ(ToLatin1("\xC3"), "?");  // cut sequence
  EXPECT_EQ(FromLatin1("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
}

TEST(RigNames, OnlyPlainRelativeNamesPass) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"run1", "run1"},
      {"sub\\run", "sub/run"},
      {"sub/run", "sub/run"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"a\\..\\..\\etc\\passwd", std::nullopt},
      {"a/./b", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share", std::nullopt},
      {"C:\\setups\\x", std::nullopt},
      {"C:x", std::nullopt},
      {"a//b", std::nullopt},
      {"a\\", std::nullopt},
      {"x\ty", std::nullopt},
      {std::string("x\0y", 3), std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(CheckedRigName(name), expected) << name;
}

TEST(RigNames, StampReplacesTheMarkerWithAPlainDateAndTime) {
  std::tm local{};
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 13;
  local.tm_hour = 10;
  local.tm_min = 15;
  local.tm_sec = 30;
  EXPECT_EQ(StampedName("ab_-1_-1_-1", local), "ab_2026-12-13_10-15-30");
  EXPECT_EQ(StampedName("run_-1_-1_-1tail", local), "run_2026-12-13_10-15-30");
  // The marker must start at the third character or later.
  EXPECT_EQ(StampedName("a_-1_-1_-1", local), "a_-1_-1_-1");
  EXPECT_EQ(StampedName("plain", local), "plain");
  EXPECT_TRUE(CheckedRigName(StampedName("ab_-1_-1_-1", local)).has_value());
}

TEST(AkCodes, EarliestCodeWinsSoNamesCannotCarryCommands) {
  const std::vector<std::string> codes = {"SREM", "SLSD", "AMES", "ESPC K0"};
  struct Case {
    std::string frame;
    int code;
    std::string argument;
  };
  const Case cases[] = {
      {"SLSD AMES", 1, "AMES"},
      {"SLSD mySREMsetup", 1, "mySREMsetup"},
      {"\x02"
       "ESPC K0 12",
       3, "12"},
      {"xxAMES", 2, ""},
      {"NOTHING", -1, ""},
  };
  for (const auto& c : cases) {
    const CodeMatch m = FindCode(c.frame, codes);
    EXPECT_EQ(m.code, c.code) << c.frame;
    EXPECT_EQ(CodeArgument(c.frame, m, codes), c.argument) << c.frame;
  }
}

}  // namespace
}  // namespace benchor
