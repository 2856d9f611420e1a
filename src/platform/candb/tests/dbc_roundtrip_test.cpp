/*
 * Round-trip tests for the DBC writer and for CANdbWriteManager. Parsed fixtures are written with
 * WriteDbc, read back and compared with ExpectSameDatabase, and a second write must give the same
 * text. A fixture class builds a database through the write manager, with two nodes and four
 * attribute definitions, and adds messages and signals through small helpers. The tests check that
 * the written file reads back the same, that attribute values are checked against their
 * definitions, that an invalid database never replaces the target file, that deleting objects and
 * using objects from outside the manager fail, and that a template file is copied or creates
 * nothing when it is broken.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "candb_write_manager.hpp"
#include "database_compare.hpp"
#include "dbc_reader.hpp"
#include "dbc_writer.hpp"
#include "fixture_files.hpp"

namespace candb {
namespace {


// Uses EXPECT rather than ASSERT so the database is still returned after a failed read, with the
// line and message in the failure output.
Database Read(const std::string& text) {
  Database db;
  const ReadResult result = ReadDbc(text, db, CANDB_OPEN_DEFAULT);
  EXPECT_EQ(result.code, CANDB_OK) << result.line << ": " << result.message;
  return db;
}

TEST(DbcRoundTrip, WrittenHandMadeDatabaseReadsBackTheSame) {
  // For each fixture the text is read, written, read again and compared, then written once more;
  // equal text from both writes shows that writer output is stable after one pass.
  for (const char* file : {"all_constructs.dbc", "comments.dbc", "simple_2x3.dbc"}) {
    SCOPED_TRACE(file);
    const Database original = Read(ReadFile(kFixtures + "/" + file));
    std::string written;
    ASSERT_EQ(WriteDbc(original, written).code, CANDB_OK);
    const Database reread = Read(written);
    ExpectSameDatabase(original, reread);
    std::string again;
    ASSERT_EQ(WriteDbc(reread, again).code, CANDB_OK);
    EXPECT_EQ(written, again);
  }
}

TEST(DbcRoundTrip, NumbersAndTextSurviveExactly) {
  const Database db = Read(ReadFile(kFixtures + "/all_constructs.dbc"));
  std::string written;
  ASSERT_EQ(WriteDbc(db, written).code, CANDB_OK);
  // The Motorola signed signal is written as "@0-", and the split literal keeps the escaped byte
  // followed by a plain "C".
  EXPECT_NE(written.find(" SG_ CabinTemp : 7|12@0- (0.1,-40) [-40|100] \"\xb0"
                         "C\" Chassis,Logger\n"),
            std::string::npos);
  // "m2M" marks a signal selected by switch value 2 that is also a switch itself.
  EXPECT_NE(written.find(" SG_ SubMode m2M : 24|4@1+"), std::string::npos);
  // Quotes inside a comment are written back with backslash escapes.
  EXPECT_NE(written.find("CM_ BO_ 291 \"Climate frame with \\\"quoted\\\" text\";"),
            std::string::npos);
  // An ENUM default is written as its text, not as its index.
  EXPECT_NE(written.find("BA_DEF_DEF_  \"GenMsgSendType\" \"Cyclic\";"), std::string::npos);
  EXPECT_NE(written.find("SIG_VALTYPE_ 2566834709 Ratio : 1;"), std::string::npos);
  // A signal without receivers is written with Vector__XXX, and the limits come out as whole
  // numbers rather than in exponent form.
  EXPECT_NE(written.find(" SG_ Power : 32|32@1- (1,0) [-1000000|1000000] \"W\" Vector__XXX"),
            std::string::npos);
}

// Every definition made here gets int_max 10000, which the attribute checks rely on when a value
// of 10001 is rejected.
AttributeDefinition Define(const char* name, ObjectKind object, CANdbAttrType type) {
  AttributeDefinition definition;
  definition.name = name;
  definition.object = object;
  definition.type = type;
  definition.int_max = 10000;
  return definition;
}

class WriteManagerRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database name is taken from the file stem of the path; null means no template, so the
    // database starts empty.
    ASSERT_EQ(writer.CreateDatabase("/some/folder/vehicle.dbc", name, nullptr), CANDB_OK);
    ASSERT_STREQ(name, "vehicle");
    ASSERT_EQ(writer.AddNode(name, "Gateway"), CANDB_OK);
    ASSERT_EQ(writer.AddNode(name, "Display"), CANDB_OK);
    const AttributeDefinition cycle =
        Define("GenMsgCycleTime", ObjectKind::kMessage, CANDB_ATTR_INT);
    AttributeDefinition start = Define("GenSigStartValue", ObjectKind::kSignal, CANDB_ATTR_FLOAT);
    start.float_min = -100;
    start.float_max = 100;
    const AttributeDefinition kind = Define("BusType", ObjectKind::kDatabase, CANDB_ATTR_STRING);
    AttributeDefinition mode = Define("SendMode", ObjectKind::kSignal, CANDB_ATTR_ENUM);
    mode.enum_values = {"Cyclic", "OnChange"};
    // The enum default is an empty AttrValue marked as ENUM.
    mode.default_value = AttrValue{};
    mode.default_value->type = CANDB_ATTR_ENUM;
    for (const auto& d : {cycle, start, kind, mode}) ASSERT_EQ(writer.DefineAttribute(name, d), 0);
  }

  // Adds a message at the given position, where -1 appends and 0 puts it in front, and fills in
  // name, identifier and length.
  msgblk* Message(int position, const char* text, uint32_t id, uint16_t length) {
    msgblk* m = writer.CreateMessage(name, position);
    EXPECT_NE(m, nullptr);
    std::strcpy(m->name, text);
    m->id = id;
    m->length = length;
    return m;
  }

  // Appends a signal to the message with the given layout and flags; all signals get the same
  // scaling, limits and unit.
  sigblk* Signal(msgblk* m, const char* text, uint16_t start, uint16_t length, uint16_t flags) {
    sigblk* s = writer.CreateSignal(m, -1);
    EXPECT_NE(s, nullptr);
    std::strcpy(s->name, text);
    s->start_bit = start;
    s->bit_length = length;
    s->flags = flags;
    s->factor = 0.1;
    s->offset = -5;
    s->minimum = -5;
    s->maximum = 20.5;
    std::strcpy(s->unit,
                "\xb0"
                "C");
    return s;
  }

  CANdbWriteManager writer;
  char name[CANDB_DB_NAME_SIZE] = {};
};

TEST_F(WriteManagerRoundTrip, ReadingTheWrittenFileGivesTheSameDatabase) {
  // Bit 31 is set in this identifier, the bit the reader tests treat as marking an extended
  // identifier.
  msgblk* second = Message(-1, "Second", 0x80001234u, 8);
  msgblk* first = Message(0, "First", 0x100, 2);  // inserted in front of Second
  ASSERT_EQ(writer.SetTransmitter(first, "Gateway"), CANDB_OK);
  sigblk* a = Signal(first, "Alpha", 7, 12, CANDB_SIG_SIGNED);
  sigblk* b = Signal(second, "Selector", 0, 4, CANDB_SIG_INTEL | CANDB_SIG_MULTIPLEXOR);
  sigblk* c = Signal(second, "Beta", 8, 16, CANDB_SIG_INTEL | CANDB_SIG_MULTIPLEXED);
  c->mux_value = 3;
  c->value_type = CANDB_VALTYPE_INTEGER;
  ASSERT_EQ(writer.AddReceiver(a, "Display"), CANDB_OK);
  ASSERT_EQ(writer.AddReceiver(a, "Gateway"), CANDB_OK);
  // The comment mixes a newline, quotes and backslashes, including a trailing one, to check that
  // escaping on write matches unescaping on read.
  ASSERT_EQ(writer.SetComment(a, "first line\nsecond \"quoted\" line \\\"x\\\" C:\\"), CANDB_OK);
  ASSERT_EQ(writer.SetComment(second, "Multiplexed frame"), CANDB_OK);
  ASSERT_EQ(writer.AddValueDescription(b, 0, "Idle"), CANDB_OK);
  ASSERT_EQ(writer.AddValueDescription(b, 3, "Beta active"), CANDB_OK);

  // One value struct is reused, and each call sets the member that matches the attribute's type.
  can_db_attr_value_t v{};
  v.int_value = 20;
  EXPECT_EQ(writer.SetAttrValue(first, "GenMsgCycleTime", v), CANDB_OK);
  v.float_value = 12.25;
  EXPECT_EQ(writer.SetAttrValue(a, "GenSigStartValue", v), CANDB_OK);
  // Setting GenSigStartValue on a signal also fills its linked value.
  ASSERT_NE(a->linked, nullptr);
  EXPECT_EQ(a->linked->value, 12.25);
  v.enum_index = 1;
  EXPECT_EQ(writer.SetAttrValue(c, "SendMode", v), CANDB_OK);
  v.string_value = "CAN FD";
  // Passing the database name instead of an object sets a database-level attribute.
  EXPECT_EQ(writer.SetAttrValue(name, "BusType", v), CANDB_OK);

  const std::string path = ::testing::TempDir() + "/vehicle_roundtrip.dbc";
  ASSERT_EQ(writer.WriteDatabase(name, path.c_str()), CANDB_OK) << writer.LastErrorText();

  CANdbManager reader;
  char read_name[CANDB_DB_NAME_SIZE];
  ASSERT_EQ(reader.OpenDatabase(path.c_str(), read_name, 0), CANDB_OK)
      << reader.LastErrorLine() << ": " << reader.LastErrorText();
  ExpectSameDatabase(*writer.FindDatabase(name), *reader.FindDatabase(read_name));
  // The message created at position 0 must come first in the file as well.
  EXPECT_STREQ(reader.FindDatabase(read_name)->messages[0]->blk.name, "First");
}

TEST_F(WriteManagerRoundTrip, AttributeValuesAreCheckedAgainstTheirDefinitions) {
  msgblk* m = Message(-1, "Frame", 1, 8);
  sigblk* s = Signal(m, "Sig", 0, 8, CANDB_SIG_INTEL);
  can_db_attr_value_t v{};
  // One above the int_max of 10000 given by Define.
  v.int_value = 10001;
  EXPECT_EQ(writer.SetAttrValue(m, "GenMsgCycleTime", v), CANDB_ERR_ATTR_VALUE);
  // Index 2 is outside the two entries "Cyclic" and "OnChange".
  v.enum_index = 2;
  EXPECT_EQ(writer.SetAttrValue(s, "SendMode", v), CANDB_ERR_ATTR_VALUE);
  // GenMsgCycleTime is defined for messages, so setting it on a signal is refused.
  EXPECT_EQ(writer.SetAttrValue(s, "GenMsgCycleTime", v), CANDB_ERR_ATTR_VALUE);
  EXPECT_EQ(writer.SetAttrValue(s, "Unknown", v), CANDB_ERR_UNDEFINED);
  v.string_value = nullptr;
  EXPECT_EQ(writer.SetAttrValue(name, "BusType", v), CANDB_ERR_INVALID_ARGUMENT);
  // None of the refused calls left an attribute behind or set the signal's linked value.
  EXPECT_TRUE(writer.FindDatabase(name)->messages[0]->attributes.empty());
  EXPECT_EQ(s->linked, nullptr);
}

TEST_F(WriteManagerRoundTrip, InvalidDatabaseIsNotWrittenAndTheOldFileStays) {
  const std::string path = ::testing::TempDir() + "/vehicle_kept.dbc";
  // The file gets known contents first so each failed write can be shown to leave it untouched.
  std::ofstream(path) << "previous contents";
  struct Breakage {
    const char* what;
    void (*apply)(msgblk* m, sigblk* s);
    CANdbError code;
  } cases[] = {
      {"space in name", [](msgblk* m, sigblk*) { std::strcpy(m->name, "Bad name"); },
       CANDB_ERR_INVALID_NAME},
      {"empty signal name", [](msgblk*, sigblk* s) { s->name[0] = '\0'; }, CANDB_ERR_INVALID_NAME},
      {"unterminated name", [](msgblk* m, sigblk*) { std::memset(m->name, 'x', sizeof m->name); },
       CANDB_ERR_INVALID_NAME},
      {"bit length 0", [](msgblk*, sigblk* s) { s->bit_length = 0; }, CANDB_ERR_RANGE},
      {"value type 7", [](msgblk*, sigblk* s) { s->value_type = 7; }, CANDB_ERR_RANGE},
      {"length 65", [](msgblk* m, sigblk*) { m->length = 65; }, CANDB_ERR_RANGE},
      {"unterminated unit", [](msgblk*, sigblk* s) { std::memset(s->unit, 'u', sizeof s->unit); },
       CANDB_ERR_TOO_LONG},
  };
  // Each case builds a fresh message and signal, breaks one field, expects the write to fail with
  // that case's code and the file unchanged, then deletes the message so the next case starts from
  // a valid database.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    msgblk* m = Message(-1, "Frame", 1, 8);
    sigblk* s = Signal(m, "Sig", 0, 8, CANDB_SIG_INTEL);
    c.apply(m, s);
    EXPECT_EQ(writer.WriteDatabase(name, path.c_str()), c.code);
    EXPECT_EQ(ReadFile(path), "previous contents");
    ASSERT_EQ(writer.DeleteMessage(m, name), CANDB_OK);
  }
  msgblk* one = Message(-1, "One", 5, 8);
  msgblk* two = Message(-1, "Two", 5, 8);
  // Two messages with the same identifier 5 make the write fail; giving the second one 6 lets it
  // succeed.
  EXPECT_EQ(writer.WriteDatabase(name, path.c_str()), CANDB_ERR_DUPLICATE);
  two->id = 6;
  EXPECT_EQ(writer.WriteDatabase(name, path.c_str()), CANDB_OK);
  // A message without a transmitter is written with Vector__XXX.
  EXPECT_NE(ReadFile(path).find("BO_ 6 Two: 8 Vector__XXX"), std::string::npos);
  EXPECT_EQ(writer.WriteDatabase(name, "/nonexistent-folder/x.dbc"), CANDB_ERR_FILE_WRITE);
  // Deleting a message under a database name that does not exist fails before the message is
  // looked at.
  EXPECT_EQ(writer.DeleteMessage(one, "other"), CANDB_ERR_NO_DATABASE);
}

TEST_F(WriteManagerRoundTrip, DeletionAndForeignObjects) {
  msgblk* m = Message(-1, "Frame", 1, 8);
  sigblk* s1 = Signal(m, "S1", 0, 8, CANDB_SIG_INTEL);
  sigblk* s2 = Signal(m, "S2", 8, 8, CANDB_SIG_INTEL);
  msgblk* other = Message(-1, "Other", 2, 8);
  // A signal can only be deleted through the message that holds it, and a second delete of the
  // same signal fails.
  EXPECT_EQ(writer.DeleteSignal(s1, other), CANDB_ERR_UNKNOWN_OBJECT);
  EXPECT_EQ(writer.DeleteSignal(s1, m), CANDB_OK);
  EXPECT_EQ(writer.DeleteSignal(s1, m), CANDB_ERR_UNKNOWN_OBJECT);
  // A message block the manager did not create is not accepted as the parent of a new signal.
  msgblk stranger{};
  EXPECT_EQ(writer.CreateSignal(&stranger, 0), nullptr);
  EXPECT_EQ(writer.CreateMessage("nothing", 0), nullptr);
  const Database& db = *writer.FindDatabase(name);
  ASSERT_EQ(db.messages[0]->signals.size(), 1u);
  // The remaining signal is still the same block s2, not a copy.
  EXPECT_EQ(&db.messages[0]->signals[0]->blk, s2);
  EXPECT_EQ(writer.DeleteMessage(m, name), CANDB_OK);
  EXPECT_EQ(writer.MessageCount(name), 1);
  // After its message is deleted, s2 is no longer known to the manager.
  EXPECT_EQ(writer.SetComment(s2, "gone"), CANDB_ERR_UNKNOWN_OBJECT);
}

TEST(WriteManagerTemplate, CreateFromTemplateCopiesItAndBadTemplateCreatesNothing) {
  CANdbWriteManager writer;
  char name[CANDB_DB_NAME_SIZE] = {};
  // With a template path the new database is filled from that file, so it must equal the same
  // fixture opened with the reader.
  ASSERT_EQ(writer.CreateDatabase("copy", name, (kFixtures + "/all_constructs.dbc").c_str()),
            CANDB_OK);
  CANdbManager reader;
  char read_name[CANDB_DB_NAME_SIZE];
  ASSERT_EQ(reader.OpenDatabase((kFixtures + "/all_constructs.dbc").c_str(), read_name, 0), 0);
  ExpectSameDatabase(*writer.FindDatabase(name), *reader.FindDatabase(read_name));

  const std::string bad = ::testing::TempDir() + "/bad_template.dbc";
  std::ofstream(bad) << "BO_ 1 M: 8 A\n SG_ S : 0|8@1+ (1,0) [0|1] \"unit\n";
  EXPECT_EQ(writer.CreateDatabase("second", name, bad.c_str()), CANDB_ERR_SYNTAX);
  EXPECT_EQ(writer.LastErrorLine(), 2);
  // A failed template read leaves no database named "second" behind.
  EXPECT_EQ(writer.FindDatabase("second"), nullptr);
}

}  // namespace
}  // namespace candb
