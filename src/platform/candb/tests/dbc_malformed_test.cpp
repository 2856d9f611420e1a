/*
 * Feeds malformed DBC text to ReadDbc in both modes and checks the error code and line each mode
 * reports. Each BadCase is read in strict mode first. A case marked strict_only must then read in
 * the default mode with exactly one warning on the same line; every other case must fail there
 * with the same code and line. Further tests read every prefix of a full fixture, and check that a
 * failed open in CANdbManager leaves earlier databases and the caller's name buffer as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "candb_manager.hpp"
#include "dbc_reader.hpp"
#include "fixture_files.hpp"

namespace candb {
namespace {

const std::string kHeader = "VERSION \"\"\nBU_: A\n";
const std::string kMessage = "BO_ 10 M: 8 A\n";

struct BadCase {
  const char* what;
  std::string text;
  CANdbError code;
  // This is the expected line of the error, or 0 for errors without a line, such as an empty file.
  int line;
  // Loose input that real DBC tools write: an error of the strict mode only; the default mode
  // reads it with one warning at the line.
  bool strict_only = false;
};

// Lets gtest print a failing case by its description instead of its raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class MalformedDbc : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedDbc, FailsWithCodeAndLine) {
  const BadCase& c = GetParam();
  Database strict;
  const ReadResult refused = ReadDbc(c.text, strict, CANDB_OPEN_STRICT);
  EXPECT_EQ(refused.code, c.code) << refused.message;
  EXPECT_EQ(refused.line, c.line) << refused.message;

  Database db;
  const ReadResult result = ReadDbc(c.text, db, CANDB_OPEN_DEFAULT);
  // Strict mode must still have refused such a case with the code and line checked above.
  if (c.strict_only) {
    EXPECT_EQ(result.code, CANDB_OK) << result.message;
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].line, c.line);
    return;
  }
  EXPECT_EQ(result.code, c.code) << result.message;
  EXPECT_EQ(result.line, c.line) << result.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDbc,
    ::testing::Values(
        BadCase{"empty", "", CANDB_ERR_EMPTY_FILE, 0},
        BadCase{"blank", " \r\n\t\n", CANDB_ERR_EMPTY_FILE, 0},
        BadCase{"truncated message", kHeader + "BO_ 10 M: 8", CANDB_ERR_SYNTAX, 3},
        BadCase{"truncated signal", kHeader + kMessage + " SG_ S : 0|8@1+ (1,0) [0|",
                CANDB_ERR_SYNTAX, 4},
        BadCase{"non-numeric id", kHeader + "BO_ ten M: 8 A\n", CANDB_ERR_SYNTAX, 3},
        BadCase{"non-numeric factor", kHeader + kMessage + " SG_ S : 0|8@1+ (x,0) [0|1] \"\" A\n",
                CANDB_ERR_SYNTAX, 4},
        BadCase{"fractional length", kHeader + "BO_ 10 M: 8.5 A\n", CANDB_ERR_SYNTAX, 3},
        BadCase{"malformed number", kHeader + kMessage + " SG_ S : 0|8@1+ (1.2.3,0) [0|1] \"\" A\n",
                CANDB_ERR_SYNTAX, 4},
        BadCase{"unterminated string", kHeader + "CM_ \"never closed;\n\n", CANDB_ERR_SYNTAX, 3},
        BadCase{"unterminated skipped statement", kHeader + "BO_TX_BU_ 10 : A", CANDB_ERR_SYNTAX,
                3},
        BadCase{"absurd message length", kHeader + "BO_ 10 M: 99999999999999999999 A\n",
                CANDB_ERR_RANGE, 3},
        BadCase{"message longer than a frame", kHeader + "BO_ 10 M: 65 A\n", CANDB_ERR_RANGE, 3},
        BadCase{"identifier beyond 32 bits", kHeader + "BO_ 4294967296 M: 8 A\n", CANDB_ERR_RANGE,
                3},
        BadCase{"bit length 0", kHeader + kMessage + " SG_ S : 0|0@1+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_RANGE, 4},
        BadCase{"bit length 65", kHeader + kMessage + " SG_ S : 0|65@1+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_RANGE, 4},
        BadCase{"start bit 70000", kHeader + kMessage + " SG_ S : 70000|8@1+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_RANGE, 4},
        BadCase{"byte order 2", kHeader + kMessage + " SG_ S : 0|8@2+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_RANGE, 4},
        BadCase{"name of 33 characters",
                kHeader + "BO_ 10 M123456789012345678901234567890123: 8 A\n", CANDB_ERR_TOO_LONG, 3,
                true},
        BadCase{
            "unit of 36 bytes",
            kHeader + kMessage + " SG_ S : 0|8@1+ (1,0) [0|1] \"" + std::string(36, 'u') + "\" A\n",
            CANDB_ERR_TOO_LONG, 4},
        BadCase{"binary garbage",
                std::string("\x7f"
                            "ELF\x02\x01\x01\x00\xff",
                            9),
                CANDB_ERR_SYNTAX, 1},
        BadCase{"NUL inside statement", kHeader + std::string("BO_ 10\0 M: 8 A\n", 15),
                CANDB_ERR_SYNTAX, 3},
        BadCase{"signal without message", kHeader + " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_SYNTAX, 3},
        BadCase{"bad multiplexer", kHeader + kMessage + " SG_ S mX : 0|8@1+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_SYNTAX, 4},
        BadCase{"duplicate identifier", kHeader + kMessage + "BO_ 10 N: 8 A\n", CANDB_ERR_DUPLICATE,
                4},
        BadCase{"duplicate signal",
                kHeader + kMessage + " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n" +
                    " SG_ S : 8|8@1+ (1,0) [0|1] \"\" A\n",
                CANDB_ERR_DUPLICATE, 5},
        BadCase{"comment for unknown message", kHeader + "CM_ BO_ 99 \"x\";\n", CANDB_ERR_UNDEFINED,
                3, true},
        BadCase{"value of undefined attribute", kHeader + "BA_ \"Nope\" 1;\n", CANDB_ERR_UNDEFINED,
                3},
        BadCase{"enum index out of range",
                kHeader + "BA_DEF_ \"E\" ENUM \"a\",\"b\";\nBA_ \"E\" 2;\n", CANDB_ERR_RANGE, 4},
        BadCase{"string for an INT attribute",
                kHeader + "BA_DEF_ \"I\" INT 0 9;\nBA_ \"I\" \"x\";\n", CANDB_ERR_SYNTAX, 4},
        BadCase{"attribute for another object",
                kHeader + "BA_DEF_ BO_ \"I\" INT 0 9;\nBA_ \"I\" 1;\n", CANDB_ERR_ATTR_VALUE, 4},
        BadCase{"value type 3",
                kHeader + kMessage + " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n" +
                    "SIG_VALTYPE_ 10 S : 3;\n",
                CANDB_ERR_RANGE, 5}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and '_', so every other character of
      // the description becomes '_'.
      std::string name = info.param.what;
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// Every prefix of a full database either reads or fails with a line inside the text.
TEST(MalformedDbcTruncation, EveryPrefixReadsOrFailsWithALine) {
  // Cutting the text after every byte ends statements, strings and numbers at each possible point.
  // A prefix may read without error, but a failure must name a line inside the text and carry a
  // message.
  const std::string text = ReadFile(kFixtures + "/all_constructs.dbc");
  ASSERT_GT(text.size(), 1000u);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (size_t length = 1; length <= text.size(); ++length) {
    Database db;
    const ReadResult result = ReadDbc(std::string_view(text).substr(0, length), db, 0);
    if (result.code == CANDB_OK) continue;
    ASSERT_GE(result.line, 1) << length;
    ASSERT_LE(result.line, lines) << length;
    ASSERT_FALSE(result.message.empty()) << length;
  }
}

// OpenDatabase fills the name buffer only on success: other keeps "untouched" after the syntax
// error, and the first database still reports 2 messages.
TEST(MalformedDbcManager, FailedOpenKeepsOpenDatabasesAndReportsTheLine) {
  CANdbManager manager;
  char name[CANDB_DB_NAME_SIZE];
  ASSERT_EQ(manager.OpenDatabase((kFixtures + "/simple_2x3.dbc").c_str(), name, 0), CANDB_OK);
  const std::string bad = ::testing::TempDir() + "/bad.dbc";
  std::ofstream(bad) << kHeader << kMessage << " SG_ S : 0|8@1+ (one,0) [0|1] \"\" A\n";
  char other[CANDB_DB_NAME_SIZE] = "untouched";
  EXPECT_EQ(manager.OpenDatabase(bad.c_str(), other, 0), CANDB_ERR_SYNTAX);
  EXPECT_EQ(manager.LastErrorLine(), 4);
  EXPECT_STREQ(other, "untouched");
  EXPECT_EQ(manager.FindDatabase("bad"), nullptr);
  EXPECT_EQ(manager.MessageCount(name), 2);
  EXPECT_EQ(manager.OpenDatabase((kFixtures + "/missing.dbc").c_str(), other, 0),
            CANDB_ERR_FILE_OPEN);
  // A directory path fails to open in the same way as a missing file.
  EXPECT_EQ(manager.OpenDatabase(kFixtures.c_str(), other, 0), CANDB_ERR_FILE_OPEN);
  EXPECT_EQ(manager.OpenDatabase(nullptr, other, 0), CANDB_ERR_INVALID_ARGUMENT);
}

// The constructor argument caps the open databases at 1; the refused second open leaves name
// holding the first database's name.
TEST(MalformedDbcManager, DatabaseLimitFromTheConstructor) {
  CANdbManager manager(1);
  char name[CANDB_DB_NAME_SIZE];
  const std::string path = kFixtures + "/simple_2x3.dbc";
  ASSERT_EQ(manager.OpenDatabase(path.c_str(), name, 0), CANDB_OK);
  EXPECT_EQ(manager.OpenDatabase(path.c_str(), name, 0), CANDB_ERR_TOO_MANY_DATABASES);
  EXPECT_STREQ(name, "simple_2x3");
}

}  // namespace
}  // namespace candb
