/*
 * Tests that read DBC fixture files through CANdbManager or ReadDbc and check the resulting
 * Database field by field: nodes, messages, signals with their scaling, comments, value
 * descriptions, multiplexing flags and attributes. The Open helper loads a fixture and looks the
 * database up under the name the manager wrote back, and ExpectSignal compares one parsed signal
 * against one table row. The later tests cover how the manager names repeated opens of one file,
 * how its iterators walk messages and signals, how closing works, and how ReadDbc treats
 * statements it does not model in default and strict mode.
 */
#include "dbc_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "candb_manager.hpp"
#include "fixture_files.hpp"

namespace candb {
namespace {


// Keeps the manager and the database pointer it handed out in one object, so a test holding an
// Opened keeps the manager alive for as long as it uses the pointer.
struct Opened {
  CANdbManager manager;
  Database* db = nullptr;
};

// Opens a fixture from kFixtures, putting the error line and text into the failure message if the
// read fails, then resolves the database through the name that OpenDatabase wrote into the local
// buffer.
void Open(Opened& opened, const std::string& file) {
  // Zero-filled so the buffer holds an empty string even if OpenDatabase writes nothing.
  char name[CANDB_DB_NAME_SIZE] = {};
  ASSERT_EQ(opened.manager.OpenDatabase((kFixtures + "/" + file).c_str(), name, 0), CANDB_OK)
      << opened.manager.LastErrorLine() << ": " << opened.manager.LastErrorText();
  opened.db = opened.manager.FindDatabase(name);
  ASSERT_NE(opened.db, nullptr);
}

// One expected signal, with fields in the order ExpectSignal compares them; flags is a bitwise OR
// of CANDB_SIG_* values.
struct SignalRow {
  const char* name;
  uint16_t start, length, flags;
  double factor, offset, minimum, maximum;
  const char* unit;
  std::vector<std::string> receivers;
};

// SCOPED_TRACE tags every failure below with the signal name, so a failing row in a loop can be
// identified.
void ExpectSignal(const Signal& s, const SignalRow& row) {
  SCOPED_TRACE(row.name);
  EXPECT_STREQ(s.blk.name, row.name);
  EXPECT_EQ(s.blk.start_bit, row.start);
  EXPECT_EQ(s.blk.bit_length, row.length);
  EXPECT_EQ(s.blk.flags, row.flags);
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so decimal values parsed from text,
  // such as 0.25 or 655.35, match the literals in the rows.
  EXPECT_DOUBLE_EQ(s.blk.factor, row.factor);
  EXPECT_DOUBLE_EQ(s.blk.offset, row.offset);
  EXPECT_DOUBLE_EQ(s.blk.minimum, row.minimum);
  EXPECT_DOUBLE_EQ(s.blk.maximum, row.maximum);
  EXPECT_STREQ(s.blk.unit, row.unit);
  // Receivers are compared as whole vectors, so both their order and their count must match the
  // file.
  EXPECT_EQ(s.receivers, row.receivers);
}

TEST(DbcReader, ThirdPartyTwoMessageDatabaseReadsAsWritten) {
  Opened o;
  Open(o, "simple_2x3.dbc");
  const Database& db = *o.db;
  ASSERT_EQ(db.nodes.size(), 2u);
  EXPECT_EQ(db.nodes[0].name, "Engine");
  EXPECT_EQ(db.nodes[1].name, "Dashboard");
  ASSERT_EQ(db.messages.size(), 2u);
  const Message& status = *db.messages[0];
  EXPECT_STREQ(status.blk.name, "EngineStatus");
  EXPECT_EQ(status.blk.id, 256u);
  EXPECT_EQ(status.blk.length, 8);
  EXPECT_EQ(status.transmitter, "Engine");
  const std::vector<std::string> dash{"Dashboard"};
  const uint16_t intel = CANDB_SIG_INTEL;
  // The first three rows belong to EngineStatus and the last three to VehicleSpeed; the loop below
  // pairs row i with the first message and row 3 + i with the second.
  const SignalRow rows[] = {
      {"EngineSpeed", 0, 16, intel, 0.25, 0, 0, 16383.75, "rpm", dash},
      {"CoolantTemp", 16, 8, intel, 1, -40, -40, 215, "degC", dash},
      {"ThrottlePosition", 24, 8, intel, 0.4, 0, 0, 100, "%", dash},
      {"Speed", 0, 16, intel, 0.01, 0, 0, 655.35, "km/h", dash},
      {"Odometer", 16, 12, intel, 1, 0, 0, 4095, "km", dash},
      {"SpeedValid", 28, 1, intel, 1, 0, 0, 1, "", dash},
  };
  const Message& speed = *db.messages[1];
  EXPECT_STREQ(speed.blk.name, "VehicleSpeed");
  EXPECT_EQ(speed.blk.id, 512u);
  EXPECT_EQ(speed.blk.length, 4);
  ASSERT_EQ(status.signals.size(), 3u);
  ASSERT_EQ(speed.signals.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ExpectSignal(*status.signals[i], rows[i]);
    ExpectSignal(*speed.signals[i], rows[3 + i]);
    // Each signal's blk.message must point back at the block of the message that holds it.
    EXPECT_EQ(status.signals[i]->blk.message, &status.blk);
  }
}

TEST(DbcReader, CommentsKeepLinesEscapedQuotesAndLatin1Bytes) {
  Opened o;
  Open(o, "comments.dbc");
  const Database& db = *o.db;
  // The semicolon inside the quoted comment must not end the CM_ statement early.
  EXPECT_EQ(db.comment, "Demo network for comment handling; this sentence contains a semicolon.");
  ASSERT_EQ(db.messages.size(), 2u);
  const Message& status = *db.messages[0];
  const Message& request = *db.messages[1];
  // The escaped bytes must come through as the same single bytes, with no change of character
  // encoding; the literal is split so the escape sequence ends before the next letter.
  EXPECT_EQ(status.comment,
            "Periodic status frame, sent every 100 ms. Gr\xfc\xdf"
            "e aus M\xfcnchen.");
  // Line breaks inside a quoted comment stay in the text as newline characters.
  EXPECT_EQ(request.comment,
            "Request frame.\nSecond line of the message comment.\nThird line: ends here");
  ASSERT_EQ(status.signals.size(), 3u);
  EXPECT_EQ(status.signals[0]->comment, "Operating mode:\n0 = off\n1 = standby\n2 = run");
  // A backslash-escaped quote in the file becomes a plain quote character in the stored comment.
  EXPECT_EQ(status.signals[1]->comment, "Set to \"1\" when a fault is latched");
  EXPECT_EQ(status.signals[2]->comment, "Fill level, 100 % means \"full\"");
  // The C-string comment in the signal block must carry the same text as the std::string comment.
  EXPECT_STREQ(status.signals[2]->blk.comment, "Fill level, 100 % means \"full\"");
  EXPECT_EQ(request.signals[0]->comment, "Command byte (see \"Cmd table\"); 255 = \"no request\"");

  ASSERT_EQ(db.nodes.size(), 2u);
  EXPECT_EQ(db.nodes[0].name, "Gateway");
  EXPECT_EQ(db.nodes[1].name, "Cluster");
  EXPECT_EQ(status.blk.id, 100u);
  EXPECT_EQ(status.blk.length, 2);
  EXPECT_EQ(status.transmitter, "Gateway");
  EXPECT_EQ(request.blk.id, 101u);
  EXPECT_EQ(request.blk.length, 1);
  EXPECT_EQ(request.transmitter, "Cluster");
  const uint16_t intel = CANDB_SIG_INTEL;
  const std::vector<std::string> cluster{"Cluster"};
  ExpectSignal(*status.signals[0], {"Mode", 0, 4, intel, 1, 0, 0, 15, "", cluster});
  ExpectSignal(*status.signals[1], {"Fault", 4, 1, intel, 1, 0, 0, 1, "", cluster});
  ExpectSignal(*status.signals[2], {"Level", 8, 8, intel, 0.5, 0, 0, 127.5, "%", cluster});
  ExpectSignal(*request.signals[0], {"Cmd", 0, 8, intel, 1, 0, 0, 255, "", {"Gateway"}});
}

TEST(DbcReader, EveryConstructReadsFieldByField) {
  Opened o;
  Open(o, "all_constructs.dbc");
  const Database& db = *o.db;
  EXPECT_EQ(db.version, "1.4 bench");
  EXPECT_EQ(db.comment, "Every construct the reader models; bench database.");
  ASSERT_EQ(db.nodes.size(), 3u);
  EXPECT_EQ(db.nodes[0].comment, "Body controller,\nfront left");
  ASSERT_EQ(db.value_tables.size(), 2u);
  EXPECT_EQ(db.value_tables[1].name, "Gear");
  // Value table entries keep their file order, and negative values such as -1 are allowed.
  EXPECT_EQ(db.value_tables[1].entries, (ValueList{{-1, "Reverse"}, {0, "Neutral"}, {1, "First"}}));

  ASSERT_EQ(db.messages.size(), 2u);
  const Message& climate = *db.messages[0];
  EXPECT_EQ(climate.comment, "Climate frame with \"quoted\" text");
  const uint16_t intel = CANDB_SIG_INTEL, sign = CANDB_SIG_SIGNED;
  ASSERT_EQ(climate.signals.size(), 3u);
  // Motorola signal: the start bit stays the DBC one (most significant bit, sawtooth numbering).
  ExpectSignal(*climate.signals[0], {"CabinTemp",
                                     7,
                                     12,
                                     sign,
                                     0.1,
                                     -40,
                                     -40,
                                     100,
                                     "\xb0"
                                     "C",
                                     {"Chassis", "Logger"}});
  ExpectSignal(*climate.signals[1], {"FanLevel", 8, 4, intel, 1, 0, 0, 15, "", {"Logger"}});
  ExpectSignal(*climate.signals[2],
               {"Power", 32, 32, uint16_t(intel | sign), 1, 0, -1e6, 1e6, "W", {}});
  EXPECT_EQ(climate.signals[0]->comment,
            "Cabin temperature in \xb0"
            "C");
  EXPECT_EQ(climate.signals[1]->values, (ValueList{{0, "Off"}, {15, "Maximum"}}));
  // blk.values is a singly linked list in the same order as the values vector, ending in a null
  // next pointer after the second entry.
  const vdblk* first = climate.signals[1]->blk.values;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->value, 15);
  EXPECT_STREQ(first->next->text, "Maximum");
  EXPECT_EQ(first->next->next, nullptr);

  const Message& engine = *db.messages[1];
  EXPECT_EQ(engine.blk.id, 2566834709u);  // bit 31: extended identifier
  EXPECT_EQ(engine.transmitter, "Chassis");
  ASSERT_EQ(engine.signals.size(), 5u);
  // Expected flags and mux_value for the five signals of the engine message: the switch signal,
  // two signals selected by switch values 0 and 1, one signal that is both selected (value 2) and
  // itself a switch, and one plain signal.
  struct MuxRow {
    uint16_t flags;
    int32_t value;
  } mux[] = {{CANDB_SIG_MULTIPLEXOR | intel, 0},
             {CANDB_SIG_MULTIPLEXED | intel, 0},
             {CANDB_SIG_MULTIPLEXED | intel | sign, 1},
             {CANDB_SIG_MULTIPLEXED | CANDB_SIG_MULTIPLEXOR | intel, 2},
             {intel, 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(engine.signals[i]->blk.flags, mux[i].flags) << i;
    EXPECT_EQ(engine.signals[i]->blk.mux_value, mux[i].value) << i;
  }
  // The last signal must have picked up its float value type from a SIG_VALTYPE_ statement.
  EXPECT_EQ(engine.signals[4]->blk.value_type, CANDB_VALTYPE_FLOAT);
  EXPECT_EQ(engine.signals[1]->receivers, (std::vector<std::string>{"Body", "Logger"}));
}

TEST(DbcReader, AttributesOfEveryObjectAndType) {
  Opened o;
  Open(o, "all_constructs.dbc");
  const Database& db = *o.db;
  // Definitions are indexed by their order in the file; the checks below pick out the second,
  // third, fourth and fifth.
  ASSERT_EQ(db.definitions.size(), 6u);
  const AttributeDefinition& address = db.definitions[1];
  EXPECT_EQ(address.object, ObjectKind::kNode);
  EXPECT_EQ(address.type, CANDB_ATTR_HEX);
  EXPECT_EQ(address.int_max, 255);
  const AttributeDefinition& send = db.definitions[3];
  EXPECT_EQ(send.type, CANDB_ATTR_ENUM);
  EXPECT_EQ(send.enum_values, (std::vector<std::string>{"Cyclic", "Event", "IfActive"}));
  // An ENUM default is held as an integer index into enum_values, so 0 stands for the first entry,
  // "Cyclic".
  ASSERT_TRUE(send.default_value.has_value());
  EXPECT_EQ(send.default_value->integer, 0);
  EXPECT_EQ(db.definitions[4].float_min, -1000.0);
  EXPECT_EQ(db.definitions[2].default_value->integer, 100);

  EXPECT_EQ(FindAttribute(db.attributes, "DBName")->text, "Bench");
  EXPECT_EQ(FindAttribute(db.nodes[1].attributes, "NodeAddress")->integer, 18);
  EXPECT_EQ(FindAttribute(db.messages[0]->attributes, "GenMsgCycleTime")->integer, 250);
  EXPECT_EQ(FindAttribute(db.messages[1]->attributes, "GenMsgSendType")->integer, 1);
  const Signal& cabin = *db.messages[0]->signals[0];
  // A signal's GenSigStartValue attribute is also mirrored into blk.linked, which must hold the
  // same number; FanLevel has no such attribute, so its link stays null.
  EXPECT_EQ(FindAttribute(cabin.attributes, "GenSigStartValue")->number, 420.5);
  ASSERT_NE(cabin.blk.linked, nullptr);
  EXPECT_EQ(cabin.blk.linked->value, 420.5);
  EXPECT_EQ(db.messages[0]->signals[1]->blk.linked, nullptr);
  EXPECT_EQ(FindAttribute(db.messages[1]->signals[1]->attributes, "SigQuality")->integer, 1);
}

// Opening the same file twice gives two distinct databases, the second under the file stem with
// "#2" appended.
TEST(DbcReader, IteratorsWalkInFileOrderAndNameClashesGetSuffixes) {
  CANdbManager manager;
  char first[CANDB_DB_NAME_SIZE], second[CANDB_DB_NAME_SIZE];
  const std::string path = kFixtures + "/simple_2x3.dbc";
  ASSERT_EQ(manager.OpenDatabase(path.c_str(), first, 0), CANDB_OK);
  ASSERT_EQ(manager.OpenDatabase(path.c_str(), second, 0), CANDB_OK);
  EXPECT_STREQ(first, "simple_2x3");
  EXPECT_STREQ(second, "simple_2x3#2");
  EXPECT_EQ(manager.MessageCount(first), 2);
  // MessageCount returns -1 for a name that matches no open database.
  EXPECT_EQ(manager.MessageCount("nothing"), -1);

  std::string walked;
  // Messages are walked from the second database, which must hold the same content in file order;
  // Next returns null once the end is reached.
  MessageIterator messages = manager.GetMessageIterator(second);
  while (msgblk* message = messages.Next()) {
    SignalIterator signals = manager.GetSignalIterator(message);
    while (sigblk* signal = signals.Next()) walked += std::string(signal->name) + " ";
  }
  EXPECT_EQ(walked, "EngineSpeed CoolantTemp ThrottlePosition Speed Odometer SpeedValid ");

  EXPECT_EQ(manager.CloseDatabase(first, CANDB_CLOSE_ONE), CANDB_OK);
  // A second close of the same name fails, and the other database stays open.
  EXPECT_EQ(manager.CloseDatabase(first, CANDB_CLOSE_ONE), CANDB_ERR_NO_DATABASE);
  EXPECT_EQ(manager.MessageCount(second), 2);
  // With CANDB_CLOSE_ALL the name is passed as null and every open database is closed.
  EXPECT_EQ(manager.CloseDatabase(nullptr, CANDB_CLOSE_ALL), CANDB_OK);
  EXPECT_EQ(manager.MessageCount(second), -1);
}

TEST(DbcReader, LongFileNamesGiveDistinctNamesThatFitTheBuffer) {
  // A 40-character stem, longer than the database name may be.
  const std::string stem(40, 'L');
  const std::string path = ::testing::TempDir() + "/" + stem + ".dbc";
  std::ofstream(path) << "BU_: A\n";
  CANdbManager manager;
  // The buffers are larger than CANDB_DB_NAME_SIZE and prefilled with '?', so a write past the
  // name size would show as a changed byte.
  char first[CANDB_DB_NAME_SIZE + 8], second[CANDB_DB_NAME_SIZE + 8];
  std::memset(first, '?', sizeof first);
  std::memset(second, '?', sizeof second);
  ASSERT_EQ(manager.OpenDatabase(path.c_str(), first, 0), CANDB_OK);
  ASSERT_EQ(manager.OpenDatabase(path.c_str(), second, 0), CANDB_OK);
  // The first name is cut to 32 characters; the second keeps only 30 so that "#2" brings it back
  // to 32.
  EXPECT_EQ(std::string(first), stem.substr(0, 32));
  EXPECT_EQ(std::string(second), stem.substr(0, 30) + "#2");
  EXPECT_EQ(first[CANDB_DB_NAME_SIZE], '?');
  EXPECT_EQ(second[CANDB_DB_NAME_SIZE], '?');
}

TEST(DbcReader, StatementsOutsideTheModelAreSkippedUnlessStrict) {
  const std::string text =
      "BU_: A\nBO_ 1 M: 1 A\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" A\n"
      "EV_ Env: 0 [0|1] \"\" 0 1 DUMMY_NODE_VECTOR0 A;\nBO_TX_BU_ 1 : A;\n"
      "SIG_GROUP_ 1 G 1 : S;\nCM_ SG_ 1 S \"kept\";\n";
  Database lenient;
  // In default mode the three unmodelled statements are skipped and the comment after them is
  // still read.
  EXPECT_EQ(ReadDbc(text, lenient, CANDB_OPEN_DEFAULT).code, CANDB_OK);
  EXPECT_EQ(lenient.messages[0]->signals[0]->comment, "kept");
  Database strict;
  const ReadResult result = ReadDbc(text, strict, CANDB_OPEN_STRICT);
  EXPECT_EQ(result.code, CANDB_ERR_SYNTAX);
  EXPECT_EQ(result.line, 4);
  Database flags;
  // An unrecognised flag value is refused before any reading.
  EXPECT_EQ(ReadDbc(text, flags, 0x100).code, CANDB_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace candb
