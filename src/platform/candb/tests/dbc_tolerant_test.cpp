// The default mode reads the loose files that DBC tools and vehicles produce, one warning per
// looseness; the strict mode refuses each of them at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "candb_manager.hpp"
#include "database_compare.hpp"
#include "dbc_reader.hpp"
#include "dbc_writer.hpp"
#include "fixture_files.hpp"

namespace candb {
namespace {


// Formats each warning as "line statement: reason" on its own line, for printing in failure
// messages.
std::string Warnings(const ReadResult& result) {
  std::string text;
  for (const auto& w : result.warnings) {
    text += std::to_string(w.line) + " " + w.statement + ": " + w.reason + "\n";
  }
  return text;
}

struct LooseFile {
  const char* file;
  int line;               // of the warning in the default mode and the error in the strict one
  const char* statement;  // of the warning
  CANdbError strict_code;
  std::function<void(const Database&)> check;
};

// Lets gtest print a parameter by its file name.
void PrintTo(const LooseFile& c, std::ostream* os) { *os << c.file; }

class LooseFixture : public ::testing::TestWithParam<LooseFile> {};

// Each loose file must read in default mode with exactly one warning at the expected line, fail in
// strict mode with the expected code at that same line, and then write out text that strict mode
// reads without warnings into an equal database.
TEST_P(LooseFixture, DefaultModeReadsItWithOneWarningStrictModeRefusesItAtTheLine) {
  const LooseFile& c = GetParam();
  const std::string text = ReadFile(kFixtures + "/" + c.file);
  ASSERT_FALSE(text.empty());

  Database db;
  const ReadResult result = ReadDbc(text, db, CANDB_OPEN_DEFAULT);
  ASSERT_EQ(result.code, CANDB_OK) << result.line << ": " << result.message;
  ASSERT_EQ(result.warnings.size(), 1u) << Warnings(result);
  EXPECT_EQ(result.warnings[0].line, c.line);
  EXPECT_EQ(result.warnings[0].statement, c.statement);
  EXPECT_FALSE(result.warnings[0].reason.empty());
  c.check(db);

  Database strict;
  const ReadResult refused = ReadDbc(text, strict, CANDB_OPEN_STRICT);
  EXPECT_EQ(refused.code, c.strict_code) << refused.message;
  EXPECT_EQ(refused.line, c.line) << refused.message;

  // What was read writes as a file that the strict reader takes back unchanged.
  std::string written;
  ASSERT_EQ(WriteDbc(db, written).code, CANDB_OK);
  Database reread;
  const ReadResult again = ReadDbc(written, reread, CANDB_OPEN_STRICT);
  ASSERT_EQ(again.code, CANDB_OK) << again.line << ": " << again.message << "\n" << written;
  EXPECT_TRUE(again.warnings.empty()) << Warnings(again);
  ExpectSameDatabase(db, reread);
}

// Uses at() so an index past the end throws, which gtest reports as a failure, instead of reading
// past the vectors.
const Signal& SignalAt(const Database& db, size_t message, size_t signal) {
  return *db.messages.at(message)->signals.at(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, LooseFixture,
    ::testing::Values(
        LooseFile{"loose_1_float_limits.dbc", 8, "BA_DEF_", CANDB_ERR_SYNTAX,
                  [](const Database& db) {
                    ASSERT_EQ(db.definitions.size(), 1u);
                    // The limits in the file are written as floating point numbers, yet they are
                    // stored as the integers 0 and 1000000000.
                    EXPECT_EQ(db.definitions[0].int_min, 0);
                    EXPECT_EQ(db.definitions[0].int_max, 1000000000);
                    EXPECT_EQ(db.definitions[0].default_value->integer, 100);
                    EXPECT_EQ(FindAttribute(db.messages[0]->attributes, "GenMsgCycleTime")->integer,
                              20);
                  }},
        LooseFile{"loose_2_duplicate_node.dbc", 3, "BU_", CANDB_ERR_DUPLICATE,
                  [](const Database& db) {
                    // The node listed twice is kept once, and the nodes keep their first order.
                    ASSERT_EQ(db.nodes.size(), 2u);
                    EXPECT_EQ(db.nodes[0].name, "Gateway");
                    EXPECT_EQ(db.nodes[1].name, "Cluster");
                    EXPECT_EQ(db.messages[0]->transmitter, "Gateway");
                  }},
        LooseFile{"loose_3_unknown_object.dbc", 9, "CM_", CANDB_ERR_UNDEFINED,
                  [](const Database& db) {
                    const Signal& open = SignalAt(db, 0, 0);
                    EXPECT_EQ(open.comment, "Door open; latched");
                    EXPECT_EQ(open.values, (ValueList{{0, "Shut"}, {1, "Open"}}));
                    EXPECT_EQ(db.messages[0]->signals.size(), 1u);
                  }},
        LooseFile{"loose_4_attribute_default.dbc", 10, "BA_DEF_DEF_", CANDB_ERR_UNDEFINED,
                  [](const Database& db) {
                    ASSERT_EQ(db.definitions.size(), 1u);
                    EXPECT_EQ(db.definitions[0].default_value->integer, 1);
                    EXPECT_EQ(FindAttribute(db.messages[0]->attributes, "GenMsgSendType")->integer,
                              0);
                  }},
        LooseFile{"loose_5_digit_name.dbc", 6, "SG_", CANDB_ERR_SYNTAX,
                  [](const Database& db) {
                    const Signal& counter = SignalAt(db, 0, 0);
                    // A signal name beginning with a digit is kept as written in the full Name and
                    // in the block.
                    EXPECT_STREQ(counter.blk.name, "0_COUNTER");
                    EXPECT_EQ(counter.blk.bit_length, 4);
                    EXPECT_EQ(counter.comment, "Rolling counter");
                    EXPECT_EQ(counter.values, (ValueList{{15, "Invalid"}}));
                    EXPECT_STREQ(SignalAt(db, 0, 1).blk.name, "Checksum");
                  }},
        LooseFile{"loose_6_long_names.dbc", 5, "BO_", CANDB_ERR_TOO_LONG,
                  [](const Database& db) {
                    const Message& frame = *db.messages[0];
                    // Name holds the full name, while blk.name keeps only its first 32 characters.
                    EXPECT_EQ(frame.Name(), "BatteryManagementSystemStatusFrame01");
                    EXPECT_STREQ(frame.blk.name, "BatteryManagementSystemStatusFra");
                    ASSERT_EQ(frame.signals.size(), 2u);
                    // Equal in their first 32 characters, still two signals.
                    EXPECT_EQ(frame.signals[0]->Name(), "CellVoltageMinimumOfAllModulesInPackA");
                    EXPECT_EQ(frame.signals[1]->Name(), "CellVoltageMinimumOfAllModulesInPackB");
                    EXPECT_STREQ(frame.signals[0]->blk.name, "CellVoltageMinimumOfAllModulesIn");
                    EXPECT_STREQ(frame.signals[1]->blk.name, "CellVoltageMinimumOfAllModulesIn");
                    EXPECT_EQ(frame.signals[1]->values, (ValueList{{65535, "Invalid"}}));
                    // The long names are kept without any long-name attribute or definition being
                    // added to the database.
                    EXPECT_TRUE(frame.signals[0]->attributes.empty());
                    EXPECT_TRUE(db.definitions.empty());
                  }},
        LooseFile{"loose_7_comment_line.dbc", 4, "//", CANDB_ERR_SYNTAX,
                  [](const Database& db) {
                    // The comment line is skipped, and statements on both sides of it are still
                    // read.
                    ASSERT_EQ(db.messages.size(), 2u);
                    EXPECT_EQ(db.messages[0]->comment, "First frame");
                    EXPECT_EQ(db.value_tables.size(), 1u);
                    EXPECT_EQ(FindAttribute(db.messages[0]->attributes, "GenMsgCycleTime")->integer,
                              10);
                    EXPECT_STREQ(SignalAt(db, 1, 0).blk.name, "Beta");
                  }},
        LooseFile{"loose_8_bare_m.dbc", 7, "SG_", CANDB_ERR_SYNTAX,
                  [](const Database& db) {
                    const Signal& zero = SignalAt(db, 0, 1);
                    // The bare "m" marks the signal as selected by switch value 0, and the next
                    // signal keeps its own value 1.
                    EXPECT_EQ(zero.blk.flags, CANDB_SIG_INTEL | CANDB_SIG_MULTIPLEXED);
                    EXPECT_EQ(zero.blk.mux_value, 0);
                    EXPECT_EQ(SignalAt(db, 0, 2).blk.mux_value, 1);
                  }}),
    [](const auto& info) {
      // Test names are taken from the file name before its first dot.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// Further forms of the constructs, each one looseness in a small text.
struct LooseText {
  const char* what;
  std::string text;
  int line;
  CANdbError strict_code;
};

void PrintTo(const LooseText& c, std::ostream* os) { *os << c.what; }

const std::string kHead =
    "BU_: A\nBO_ 10 M: 8 A\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" A\n SG_ T : 8|8@1+ (1,0) [0|1] \"\" "
    "A\nBA_DEF_ SG_ \"Q\" INT 0 9;\n";  // lines 1-5

class LooseVariant : public ::testing::TestWithParam<LooseText> {};

// Only the warning line, the strict error code and the strict error line are checked here, not the
// content that was read.
TEST_P(LooseVariant, OneWarningInTheDefaultModeAndTheErrorInTheStrictOne) {
  const LooseText& c = GetParam();
  Database db;
  const ReadResult result = ReadDbc(c.text, db, CANDB_OPEN_DEFAULT);
  ASSERT_EQ(result.code, CANDB_OK) << result.line << ": " << result.message;
  ASSERT_EQ(result.warnings.size(), 1u) << Warnings(result);
  EXPECT_EQ(result.warnings[0].line, c.line) << Warnings(result);
  Database strict;
  const ReadResult refused = ReadDbc(c.text, strict, CANDB_OPEN_STRICT);
  EXPECT_EQ(refused.code, c.strict_code) << refused.message;
  EXPECT_EQ(refused.line, c.line) << refused.message;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LooseVariant,
    ::testing::Values(
        LooseText{"limits beyond 64 bits",
                  "BA_DEF_ \"Big\" HEX -9.22337203685478E+018 1.84467440737096E+019;\n", 1,
                  CANDB_ERR_SYNTAX},
        LooseText{"BA_ for an unknown signal", kHead + "BA_ \"Q\" SG_ 10 U 1;\n", 6,
                  CANDB_ERR_UNDEFINED},
        LooseText{"BA_ without the signal name", kHead + "BA_ \"Q\" SG_ 10 1;\n", 6,
                  CANDB_ERR_SYNTAX},
        LooseText{"BA_ for an unknown message", kHead + "BA_ \"Q\" SG_ 11 S 1;\n", 6,
                  CANDB_ERR_UNDEFINED},
        LooseText{"VAL_ for an unknown signal", kHead + "VAL_ 10 U 0 \"a\" ;\n", 6,
                  CANDB_ERR_UNDEFINED},
        LooseText{"VAL_ without the signal name", kHead + "VAL_ 10 0 \"a\" 1 \"b\" ;\n", 6,
                  CANDB_ERR_SYNTAX},
        LooseText{"SIG_VALTYPE_ for an unknown message", kHead + "SIG_VALTYPE_ 12 S : 1;\n", 6,
                  CANDB_ERR_UNDEFINED},
        LooseText{"CM_ without the message", kHead + "CM_ BO_ \"x;y\";\n", 6, CANDB_ERR_SYNTAX},
        LooseText{"CM_ for an unknown node", kHead + "CM_ BU_ B \"x\";\n", 6, CANDB_ERR_UNDEFINED},
        LooseText{"empty ENUM default",
                  "BA_DEF_ \"E\" ENUM \"a\",\"b\";\nBA_DEF_DEF_ \"E\" \"\";\n", 2,
                  CANDB_ERR_ATTR_VALUE},
        LooseText{"ENUM default not in the list",
                  "BA_DEF_ \"E\" ENUM \"a\",\"b\";\nBA_DEF_DEF_ \"E\" \"c\";\n", 2,
                  CANDB_ERR_ATTR_VALUE},
        LooseText{"ENUM default index outside the list",
                  "BA_DEF_ \"E\" ENUM \"a\",\"b\";\nBA_DEF_DEF_ \"E\" 2;\n", 2, CANDB_ERR_RANGE},
        LooseText{"message name beginning with a digit", "BU_: A\nBO_ 10 2017_5: 8 A\n", 2,
                  CANDB_ERR_SYNTAX},
        LooseText{"signal name of 33 characters",
                  kHead + "BO_ 11 N: 8 A\n SG_ " + std::string(33, 'x') +
                      " : 0|8@1+ (1,0) [0|1] "
                      "\"\" A\n",
                  7, CANDB_ERR_TOO_LONG},
        LooseText{"signal after a statement between message and signals",
                  kHead + "BO_ 11 N: 8 A\nCM_ BO_ 11 \"n\";\n SG_ U : 0|8@1+ (1,0) [0|1] \"\" A\n",
                  8, CANDB_ERR_SYNTAX},
        LooseText{"comment line with leading blanks", kHead + "  // note\n", 6, CANDB_ERR_SYNTAX},
        LooseText{"comment before the message it describes",
                  kHead + "CM_ BO_ 11 \"n\";\nBO_ 11 N: 8 A\n", 6, CANDB_ERR_UNDEFINED},
        LooseText{"attribute value before its definition",
                  kHead + "BA_ \"R\" BO_ 10 3;\nBA_DEF_ BO_ \"R\" INT 0 9;\n", 6,
                  CANDB_ERR_UNDEFINED},
        LooseText{"SG_MUL_VAL_ over several switch values",
                  kHead + "SG_MUL_VAL_ 10 T S 2-4, 7-7;\n", 6, CANDB_ERR_SYNTAX}),
    [](const auto& info) {
      // Each character that is not a letter or digit becomes '_', so the text can serve as a test
      // name; the cast to unsigned char keeps isalnum defined for bytes above 127.
      std::string name = info.param.what;
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// A comment placed before its message and an attribute value placed before its definition are both
// applied once the later lines are read.
TEST(LooseDbc, ForwardReferencesAndExtendedMultiplexingReadTheirContent) {
  const std::string text = kHead +
                           "CM_ BO_ 11 \"comment placed first\";\n"
                           "BA_ \"R\" BO_ 10 3;\n"
                           "BO_ 11 N: 8 A\n SG_ U : 0|8@1+ (1,0) [0|1] \"\" A\n"
                           "BA_DEF_ BO_ \"R\" INT 0 9;\n"
                           "SG_MUL_VAL_ 10 T S 5-5;\n";
  Database db;
  const ReadResult result = ReadDbc(text, db, CANDB_OPEN_DEFAULT);
  ASSERT_EQ(result.code, CANDB_OK) << result.line << ": " << result.message;
  EXPECT_EQ(db.messages[1]->comment, "comment placed first");
  EXPECT_EQ(FindAttribute(db.messages[0]->attributes, "R")->integer, 3);
  // A single switch value fits the records: taken over without a warning.
  const sigblk& t = db.messages[0]->signals[1]->blk;
  EXPECT_TRUE(t.flags & CANDB_SIG_MULTIPLEXED);
  EXPECT_EQ(t.mux_value, 5);
  // Only the two forward references warn; a single-value SG_MUL_VAL_ adds no warning.
  EXPECT_EQ(result.warnings.size(), 2u) << Warnings(result);
}

// Each case must fail with the same code at the same line in both default and strict mode.
TEST(LooseDbc, WhatStaysAnErrorInBothModes) {
  const struct {
    const char* what;
    std::string text;
    CANdbError code;
    int line;
  } cases[] = {
      {"truncated reference statement", kHead + "CM_ SG_ 10", CANDB_ERR_SYNTAX, 6},
      {"value of an attribute never defined", kHead + "BA_ \"Nope\" BO_ 10 1;\n",
       CANDB_ERR_UNDEFINED, 6},
      {"digits and letters as a node name", "BU_: A 2B\n", CANDB_ERR_SYNTAX, 1},
      {"digits and letters as a keyword", "2BO_ 1 M: 8 A\n", CANDB_ERR_SYNTAX, 1},
      {"node name of 33 characters", "BU_: " + std::string(33, 'n') + "\n", CANDB_ERR_TOO_LONG, 1},
      {"comment mark inside a line", kHead + "BO_ 11 N: 8 A // x\n", CANDB_ERR_SYNTAX, 6},
      {"unterminated string holding a comment mark", "BU_: A\nCM_ \"open;\n// no comment\n",
       CANDB_ERR_SYNTAX, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int flags : {CANDB_OPEN_DEFAULT, CANDB_OPEN_STRICT}) {
      Database db;
      const ReadResult result = ReadDbc(c.text, db, flags);
      EXPECT_EQ(result.code, c.code) << flags << " " << result.message;
      EXPECT_EQ(result.line, c.line) << flags << " " << result.message;
    }
  }
}

TEST(LooseDbc, CombinedFileWritesAsAStrictFileThatReadsBackTheSame) {
  const std::string text = ReadFile(kFixtures + "/loose_combined.dbc");
  Database db;
  const ReadResult result = ReadDbc(text, db, CANDB_OPEN_DEFAULT);
  ASSERT_EQ(result.code, CANDB_OK) << result.line << ": " << result.message;
  // The combined file holds 20 loose constructs; warnings must come in line order, each with a
  // line of at least 1 and a statement keyword.
  EXPECT_EQ(result.warnings.size(), 20u) << Warnings(result);
  EXPECT_TRUE(
      std::is_sorted(result.warnings.begin(), result.warnings.end(),
                     [](const ReadWarning& a, const ReadWarning& b) { return a.line < b.line; }));
  for (const auto& w : result.warnings) {
    EXPECT_GE(w.line, 1);
    EXPECT_FALSE(w.statement.empty());
  }
  EXPECT_EQ(ReadDbc(text, *std::make_unique<Database>(), CANDB_OPEN_STRICT).line, 2);

  ASSERT_EQ(db.nodes.size(), 3u);
  ASSERT_EQ(db.messages.size(), 3u);
  const Message& digits = *db.messages[0];
  EXPECT_EQ(digits.Name(), "2017_5");
  EXPECT_EQ(digits.comment, "Frame whose name begins with a digit");
  ASSERT_EQ(digits.signals.size(), 5u);
  EXPECT_EQ(digits.signals[0]->comment, "Rolling counter");
  EXPECT_EQ(digits.signals[2]->blk.flags, CANDB_SIG_INTEL | CANDB_SIG_MULTIPLEXED);
  EXPECT_EQ(digits.signals[4]->blk.mux_value, 2);
  EXPECT_EQ(digits.signals[1]->values.size(), 3u);
  const Message& battery = *db.messages[1];
  EXPECT_EQ(battery.comment, "Placed before the message it describes");
  EXPECT_EQ(battery.signals[1]->comment, "Second pack");
  EXPECT_EQ(battery.signals[0]->Name(), "CellVoltageMinimumOfAllModulesInPackA");
  EXPECT_EQ(battery.signals[2]->Name(), "CellVoltageMinimumOfAllModulesIn");
  ASSERT_NE(battery.signals[3]->blk.linked, nullptr);
  EXPECT_EQ(battery.signals[3]->blk.linked->value, 20.0);
  // Limits beyond the 64-bit range are clamped to the smallest and largest int64_t values.
  EXPECT_EQ(db.definitions[1].int_min, INT64_MIN);
  EXPECT_EQ(db.definitions[1].int_max, INT64_MAX);
  EXPECT_FALSE(db.definitions[2].default_value.has_value());

  std::string written;
  ASSERT_EQ(WriteDbc(db, written).code, CANDB_OK);
  // Long and digit-first names go out the way DBC tools write them.
  for (const char* line : {
           "BO_ 900 _2017_5: 8 Gateway\n",
           " SG_ _0_COUNTER : 0|4@1+",
           "BO_ 901 BatteryManagementSystemStatusFra: 8 Bms\n",
           " SG_ CellVoltageMinimumOfAllModu_0000 : 0|16@1+",
           " SG_ CellVoltageMinimumOfAllModu_0001 : 16|16@1+",
           " SG_ CellVoltageMinimumOfAllModulesIn : 32|16@1+",
           "BA_DEF_ SG_  \"SystemSignalLongSymbol\" STRING ;\n",
           "BA_DEF_ BO_  \"SystemMessageLongSymbol\" STRING ;\n",
           "BA_ \"SystemMessageLongSymbol\" BO_ 900 \"2017_5\";\n",
           "BA_ \"SystemSignalLongSymbol\" SG_ 901 CellVoltageMinimumOfAllModu_0001 "
           "\"CellVoltageMinimumOfAllModulesInPackB\";\n",
           "CM_ SG_ 901 CellVoltageMinimumOfAllModu_0001 \"Second pack\";\n",
       }) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
  // The strict reader must take the written file without warnings, give an equal database, and
  // writing that database again must reproduce the same text.
  Database reread;
  const ReadResult again = ReadDbc(written, reread, CANDB_OPEN_STRICT);
  ASSERT_EQ(again.code, CANDB_OK) << again.line << ": " << again.message << "\n" << written;
  EXPECT_TRUE(again.warnings.empty()) << Warnings(again);
  ExpectSameDatabase(db, reread);
  std::string rewritten;
  ASSERT_EQ(WriteDbc(reread, rewritten).code, CANDB_OK);
  EXPECT_EQ(rewritten, written);
}

TEST(LooseDbc, ManagerKeepsTheWarningsOfTheLastRead) {
  CANdbManager manager;
  char name[CANDB_DB_NAME_SIZE];
  ASSERT_EQ(manager.OpenDatabase((kFixtures + "/loose_2_duplicate_node.dbc").c_str(), name, 0),
            CANDB_OK);
  // The warning of the read is kept by the manager with its line, statement keyword and reason
  // text.
  ASSERT_EQ(manager.Warnings().size(), 1u);
  EXPECT_EQ(manager.Warnings()[0], (ReadWarning{3, "BU_", "node Gateway listed twice; read once"}));

  // A failed read reports what it tolerated before the error.
  const std::string bad = ::testing::TempDir() + "/loose_then_bad.dbc";
  std::ofstream(bad) << "BU_: A A\nBO_ 1 M: 8\n";
  EXPECT_EQ(manager.OpenDatabase(bad.c_str(), name, 0), CANDB_ERR_SYNTAX);
  ASSERT_EQ(manager.Warnings().size(), 1u);
  EXPECT_EQ(manager.Warnings()[0].line, 1);

  EXPECT_EQ(manager.OpenDatabase((kFixtures + "/loose_2_duplicate_node.dbc").c_str(), name,
                                 CANDB_OPEN_STRICT),
            CANDB_ERR_DUPLICATE);
  // A strict read that fails leaves no warnings, and so does a later clean read.
  EXPECT_TRUE(manager.Warnings().empty());
  ASSERT_EQ(manager.OpenDatabase((kFixtures + "/simple_2x3.dbc").c_str(), name, 0), CANDB_OK);
  EXPECT_TRUE(manager.Warnings().empty());
}

}  // namespace
}  // namespace candb
