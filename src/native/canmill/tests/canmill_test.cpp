/*
 * Runs the C interface against fixture DBC files and a written round trip. Opened ties a read
 * manager's lifetime to a scope and keeps the database name that eOpenDatabase writes, which later
 * calls use as the key. Nodes turns a returned list into a vector, so records can be checked by
 * position. The position follows the list's reverse order: the last message's last signal comes
 * first. The last test loads the built library with dlopen to check which symbols are visible.
 */
#include "canmill.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = CANMILL_FIXTURE_DIR;

class Opened {
 public:
  explicit Opened(const char* file) : manager_(eNewCANdbManager(0)) {
    EXPECT_EQ(eOpenDatabase(manager_, (kFixtures + "/" + file).c_str(), name, 0), CANDB_OK);
  }
  ~Opened() { eDeleteCANdbManager(manager_); }
  void* manager() const { return manager_; }
  // Filled by eOpenDatabase, and passed as the database argument of later calls.
  char name[CANDB_DB_NAME_SIZE] = {};

 private:
  void* manager_;
};

template <typename Record>
std::vector<const Record*> Nodes(const Record* list) {
  std::vector<const Record*> nodes;
  // Follows next until null, keeping the list's own order.
  for (; list != nullptr; list = list->next) nodes.push_back(list);
  return nodes;
}

// Two messages with three signals each give six records. The rows run from VehicleSpeed's last
// signal back to EngineStatus's first.
TEST(CanmillLists, TwoMessagesOfThreeSignalsGiveSixRecordsLastSignalFirst) {
  Opened db("simple_2x3.dbc");
  SignalInfo* list = eCANdbMessageIterator(db.manager(), db.name);
  const auto records = Nodes(list);
  ASSERT_EQ(records.size(), 6u);
  struct Row {
    const char* message;
    const char* signal;
    uint32_t id, start, length;
    double factor, offset, minimum, maximum;
    const char* unit;
    uint32_t message_length;
  } rows[] = {
      {"VehicleSpeed", "SpeedValid", 512, 28, 1, 1, 0, 0, 1, "", 4},
      {"VehicleSpeed", "Odometer", 512, 16, 12, 1, 0, 0, 4095, "km", 4},
      {"VehicleSpeed", "Speed", 512, 0, 16, 0.01, 0, 0, 655.35, "km/h", 4},
      {"EngineStatus", "ThrottlePosition", 256, 24, 8, 0.4, 0, 0, 100, "%", 8},
      {"EngineStatus", "CoolantTemp", 256, 16, 8, 1, -40, -40, 215, "degC", 8},
      {"EngineStatus", "EngineSpeed", 256, 0, 16, 0.25, 0, 0, 16383.75, "rpm", 8},
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const SignalInfo& r = *records[i];
    const Row& row = rows[i];
    SCOPED_TRACE(row.signal);
    EXPECT_STREQ(r.message_name, row.message);
    EXPECT_STREQ(r.signal_name, row.signal);
    EXPECT_EQ(r.message_id, row.id);
    EXPECT_EQ(r.start_bit, row.start);
    EXPECT_EQ(r.bit_length, row.length);
    EXPECT_EQ(r.byte_order, 1u);
    EXPECT_EQ(r.is_signed, 0u);
    EXPECT_DOUBLE_EQ(r.factor, row.factor);
    EXPECT_DOUBLE_EQ(r.offset, row.offset);
    EXPECT_DOUBLE_EQ(r.minimum, row.minimum);
    EXPECT_DOUBLE_EQ(r.maximum, row.maximum);
    EXPECT_STREQ(r.unit, row.unit);
    EXPECT_EQ(r.message_length, row.message_length);
    EXPECT_EQ(r.start_value, 0.0);  // no linked object
    // These four fields are checked together as one sum.
    EXPECT_EQ(r.is_multiplexor + r.is_multiplexed + r.mux_value + r.value_type, 0);
  }
  eFreeSignalInfoList(list);
}

TEST(CanmillLists, ExtendedRecordsCopyCommentsAndReverseValueDescriptions) {
  Opened db("all_constructs.dbc");
  SignalInfoEx* list = eCANdbEnumMessageIterator(db.manager(), db.name);
  const auto records = Nodes(list);
  // Records are indexed from the end of the file: Ratio is the last signal and CabinTemp at index
  // 7 the first.
  ASSERT_EQ(records.size(), 8u);
  const SignalInfoEx& ratio = *records[0];
  EXPECT_STREQ(ratio.signal_name, "Ratio");
  EXPECT_EQ(ratio.value_type, CANDB_VALTYPE_FLOAT);
  EXPECT_EQ(ratio.comment, nullptr);
  EXPECT_EQ(ratio.value_count, 0u);
  EXPECT_EQ(ratio.values, nullptr);

  const SignalInfoEx& submode = *records[1];
  EXPECT_EQ(submode.is_multiplexor, 1u);
  EXPECT_EQ(submode.is_multiplexed, 1u);
  EXPECT_EQ(submode.mux_value, 2);
  const SignalInfoEx& torque = *records[2];
  EXPECT_EQ(torque.is_multiplexor, 0u);
  EXPECT_EQ(torque.is_multiplexed, 1u);
  EXPECT_EQ(torque.mux_value, 1);
  EXPECT_EQ(torque.is_signed, 1u);
  // The value is above 2^31, so bit 31, which marks an extended identifier, is set.
  EXPECT_EQ(torque.message_id, 2566834709u);

  const SignalInfoEx& rpm = *records[3];
  ASSERT_NE(rpm.comment, nullptr);
  EXPECT_STREQ(rpm.comment, "Engine speed");

  const SignalInfoEx& mode = *records[4];
  EXPECT_EQ(mode.is_multiplexor, 1u);
  ASSERT_EQ(mode.value_count, 3u);
  std::vector<std::pair<int32_t, std::string>> values;
  for (const ValueDescription* v = mode.values; v != nullptr; v = v->next) {
    values.emplace_back(v->value, v->text);
  }
  // The descriptions come out reversed: 2, 1, 0.
  EXPECT_EQ(values,
            (std::vector<std::pair<int32_t, std::string>>{{2, "Sub"}, {1, "Load"}, {0, "Speed"}}));
  // The node created last is the head, because each new node is put in front.
  EXPECT_EQ(mode.last_value, mode.values);

  const SignalInfoEx& cabin = *records[7];
  EXPECT_STREQ(cabin.signal_name, "CabinTemp");
  EXPECT_EQ(cabin.byte_order, 0u);  // Motorola
  EXPECT_EQ(cabin.start_bit, 7u);
  // Taken from the signal's linked object, unlike the 0.0 of the simple fixture.
  EXPECT_EQ(cabin.start_value, 420.5);
  EXPECT_STREQ(cabin.unit,
               "\xb0"
               "C");
  EXPECT_STREQ(cabin.comment,
               "Cabin temperature in \xb0"
               "C");
  eFreeSignalInfoExList(list);
}

// An unknown name, a null manager and a closed database all give a null list.
TEST(CanmillLists, UnknownDatabaseOrManagerGivesNone) {
  Opened db("simple_2x3.dbc");
  EXPECT_EQ(eCANdbMessageIterator(db.manager(), "nothing"), nullptr);
  EXPECT_EQ(eCANdbEnumMessageIterator(nullptr, db.name), nullptr);
  EXPECT_EQ(eMessageCount(db.manager(), db.name), 2);
  EXPECT_EQ(eMessageCount(nullptr, db.name), -1);
  EXPECT_EQ(eDeleteCANdbManager(nullptr), nullptr);
  EXPECT_EQ(eCloseDatabase(db.manager(), db.name, CANDB_CLOSE_ONE), CANDB_OK);
  EXPECT_EQ(eCANdbMessageIterator(db.manager(), db.name), nullptr);
}

TEST(CanmillLists, FailedOpenReportsLine) {
  void* manager = eNewCANdbManager(0);
  const std::string bad = ::testing::TempDir() + "/canmill_bad.dbc";
  FILE* file = std::fopen(bad.c_str(), "wb");
  std::fputs("VERSION \"\"\n\nBO_ 1 M: 8 A\n SG_ S : 0|8@1+ (1,0) [0|1x] \"\" A\n", file);
  std::fclose(file);
  char name[CANDB_DB_NAME_SIZE];
  EXPECT_EQ(eOpenDatabase(manager, bad.c_str(), name, 0), CANDB_ERR_SYNTAX);
  EXPECT_EQ(eLastErrorLine(manager), 4);
  // The flags value 0x80 is refused with CANDB_ERR_INVALID_ARGUMENT.
  EXPECT_EQ(eOpenDatabase(manager, bad.c_str(), name, 0x80), CANDB_ERR_INVALID_ARGUMENT);
  eDeleteCANdbManager(manager);
}

TEST(CanmillWarnings, LooseFileReadsWithWarningsAndRecordsCarryTheFirst32Characters) {
  void* manager = eNewCANdbManager(0);
  char name[CANDB_DB_NAME_SIZE];
  const std::string path = kFixtures + "/loose_names.dbc";
  ASSERT_EQ(eOpenDatabase(manager, path.c_str(), name, CANDB_OPEN_STRICT), CANDB_ERR_DUPLICATE);
  EXPECT_EQ(eLastErrorLine(manager), 3);
  ASSERT_EQ(eOpenDatabase(manager, path.c_str(), name, CANDB_OPEN_DEFAULT), CANDB_OK);
  ASSERT_EQ(eWarningCount(manager), 6);

  int line = 0;
  char statement[CANMILL_WARNING_STATEMENT_SIZE];
  char reason[CANMILL_WARNING_REASON_SIZE];
  ASSERT_EQ(eGetWarning(manager, 0, &line, statement, reason), CANDB_OK);
  EXPECT_EQ(line, 3);
  EXPECT_STREQ(statement, "BU_");
  EXPECT_STREQ(reason, "node Bms listed twice; read once");
  ASSERT_EQ(eGetWarning(manager, 4, &line, statement, reason), CANDB_OK);
  EXPECT_EQ(line, 8);
  EXPECT_STREQ(statement, "SG_");
  // The reason is longer than the buffer, so 255 characters remain.
  EXPECT_EQ(std::strlen(reason), CANMILL_WARNING_REASON_SIZE - 1u);  // cut to fit
  EXPECT_EQ(std::string(reason).rfind("signal name VeryLongLong", 0), 0u);
  ASSERT_EQ(eGetWarning(manager, 5, &line, statement, reason), CANDB_OK);
  EXPECT_EQ(line, 9);

  // Sentinel values show that out-of-range calls write neither line nor reason.
  line = -7;
  std::strcpy(reason, "untouched");
  EXPECT_EQ(eGetWarning(manager, 6, &line, statement, reason), CANDB_ERR_RANGE);
  EXPECT_EQ(eGetWarning(manager, -1, &line, statement, reason), CANDB_ERR_RANGE);
  EXPECT_EQ(line, -7);
  EXPECT_STREQ(reason, "untouched");
  EXPECT_EQ(eGetWarning(manager, 0, nullptr, statement, reason), CANDB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(eGetWarning(manager, 0, &line, statement, nullptr), CANDB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(eGetWarning(nullptr, 0, &line, statement, reason), CANDB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(eWarningCount(nullptr), -1);

  SignalInfo* list = eCANdbMessageIterator(manager, name);
  const auto records = Nodes(list);
  // Both long signal names are cut to 32 characters in the records. They stay two records, told
  // apart here by start bits 16 and 0.
  ASSERT_EQ(records.size(), 4u);  // two names equal in their first 32 characters stay two
  EXPECT_STREQ(records[0]->signal_name, "0_COUNTER");
  EXPECT_STREQ(records[1]->signal_name, "VeryLongLongLongLongLongLongLong");
  EXPECT_STREQ(records[2]->signal_name, "CellVoltageMinimumOfAllModulesIn");
  EXPECT_STREQ(records[3]->signal_name, "CellVoltageMinimumOfAllModulesIn");
  EXPECT_EQ(records[2]->start_bit, 16u);
  EXPECT_EQ(records[3]->start_bit, 0u);
  EXPECT_STREQ(records[0]->message_name, "BatteryManagementSystemStatusFra");
  eFreeSignalInfoList(list);

  // Reading another file resets the warning list, so the count drops to 0.
  ASSERT_EQ(eOpenDatabase(manager, (kFixtures + "/simple_2x3.dbc").c_str(), name, 0), CANDB_OK);
  EXPECT_EQ(eWarningCount(manager), 0);
  eDeleteCANdbManager(manager);
}

class CanmillWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    writer = eNewCANdbWriteManager(0);
    ASSERT_NE(writer, nullptr);
    // The template brings the nodes and attribute definitions.
    ASSERT_EQ(eCreateDatabase(writer, "bus", name, (kFixtures + "/template.dbc").c_str()), 0);
    ASSERT_EQ(eMessageCount(writer, name), 0);
  }
  void TearDown() override { eDeleteCANdbWriteManager(writer); }

  void* writer = nullptr;
  char name[CANDB_DB_NAME_SIZE] = {};
};

TEST_F(CanmillWrite, CreatedSignalsReadBackThroughTheExports) {
  // Bit 31 of the id is set, and it reads back unchanged.
  msgblk* m = eCreateMessage(writer, name, -1, "Gearbox", 0x80000400u, 6);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "Gearbox");
  sigblk* s = eCreateSignal(writer, m, -1, "GearSel", 15, 4, 0, 1, 0.5, -2, -2, 5.5, 0, 1, 3,
                            "\xb0", CANDB_VALTYPE_INTEGER, "Selected gear");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, CANDB_SIG_SIGNED | CANDB_SIG_MULTIPLEXED);
  sigblk* sel = eCreateSignal(writer, m, 0, "Sel", 0, 2, 3, 2, 1, 0, 0, 3, 1, 0, 0, "", 0, nullptr);
  ASSERT_NE(sel, nullptr);
  // Arguments 3 and 2 keep only their lowest bit: byte order gives Intel and signedness gives
  // nothing.
  EXPECT_EQ(sel->flags, CANDB_SIG_INTEL | CANDB_SIG_MULTIPLEXOR);  // flags keep their lowest bit
  // A message without signals adds no record, so the read-back has two.
  eCreateMessage(writer, name, -1, "Empty", 0x401, 0);             // no signals: no records

  // Only the member matching the attribute's type is set before each call.
  can_db_attr_value_t v{};
  v.float_value = 2.5;
  EXPECT_EQ(eSetSigAttrValue(writer, s, "GenSigStartValue", v), CANDB_OK);
  v.int_value = 40;
  EXPECT_EQ(eSetMsgAttrValue(writer, m, "GenMsgCycleTime", v), CANDB_OK);
  v.string_value = "Rig";
  EXPECT_EQ(eSetDbAttrValue(writer, name, "DBName", v), CANDB_OK);
  v.int_value = 1;
  EXPECT_EQ(eSetDbAttrValue(writer, name, "NoSuchAttribute", v), CANDB_ERR_UNDEFINED);

  const std::string path = ::testing::TempDir() + "/canmill_written.dbc";
  // The database is written to disk and read back by a fresh read manager through the same list
  // call.
  ASSERT_EQ(eWriteDatabase(writer, name, path.c_str()), CANDB_OK);
  void* reader = eNewCANdbManager(0);
  char read_name[CANDB_DB_NAME_SIZE];
  ASSERT_EQ(eOpenDatabase(reader, path.c_str(), read_name, 0), CANDB_OK);
  SignalInfoEx* list = eCANdbEnumMessageIterator(reader, read_name);
  const auto records = Nodes(list);
  // The read-back lists GearSel before Sel.
  ASSERT_EQ(records.size(), 2u);
  const SignalInfoEx& gear = *records[0];
  EXPECT_STREQ(gear.message_name, "Gearbox");
  EXPECT_STREQ(gear.signal_name, "GearSel");
  EXPECT_EQ(gear.message_id, 0x80000400u);
  EXPECT_EQ(gear.message_length, 6u);
  EXPECT_EQ(gear.start_bit, 15u);
  EXPECT_EQ(gear.bit_length, 4u);
  EXPECT_EQ(gear.byte_order, 0u);
  EXPECT_EQ(gear.is_signed, 1u);
  EXPECT_EQ(gear.factor, 0.5);
  EXPECT_EQ(gear.offset, -2.0);
  EXPECT_EQ(gear.minimum, -2.0);
  EXPECT_EQ(gear.maximum, 5.5);
  EXPECT_EQ(gear.is_multiplexed, 1u);
  EXPECT_EQ(gear.mux_value, 3);
  EXPECT_STREQ(gear.unit, "\xb0");
  EXPECT_EQ(gear.start_value, 2.5);
  EXPECT_STREQ(gear.comment, "Selected gear");
  EXPECT_STREQ(records[1]->signal_name, "Sel");
  EXPECT_EQ(records[1]->is_multiplexor, 1u);
  EXPECT_EQ(records[1]->comment, nullptr);
  eFreeSignalInfoExList(list);
  eDeleteCANdbManager(reader);
}

TEST_F(CanmillWrite, BadArgumentsGiveNoneOrAnError) {
  // One character longer than the 32 a name may hold.
  const std::string long_name(33, 'n');
  EXPECT_EQ(eCreateMessage(writer, name, -1, long_name.c_str(), 1, 8), nullptr);
  EXPECT_EQ(eCreateMessage(writer, name, -1, nullptr, 1, 8), nullptr);
  EXPECT_EQ(eCreateMessage(writer, "nothing", -1, "M", 1, 8), nullptr);
  msgblk* m = eCreateMessage(writer, name, -1, "M", 1, 8);
  ASSERT_NE(m, nullptr);
  const std::string long_unit(36, 'u');
  EXPECT_EQ(eCreateSignal(writer, m, -1, "S", 0, 8, 1, 0, 1, 0, 0, 1, 0, 0, 0, long_unit.c_str(), 0,
                          nullptr),
            nullptr);
  EXPECT_EQ(eCreateSignal(writer, m, -1, "S", 70000, 8, 1, 0, 1, 0, 0, 1, 0, 0, 0, "", 0, nullptr),
            nullptr);
  // A message that belongs to no database is refused.
  msgblk stranger{};
  EXPECT_EQ(
      eCreateSignal(writer, &stranger, -1, "S", 0, 8, 1, 0, 1, 0, 0, 1, 0, 0, 0, "", 0, nullptr),
      nullptr);
  void* reader = eNewCANdbManager(0);
  // A read-only manager is refused by every write call.
  EXPECT_EQ(eCreateDatabase(reader, "x", name, nullptr), CANDB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(eCreateMessage(reader, name, -1, "M", 1, 8), nullptr);
  eDeleteCANdbManager(reader);
  // A null signal is reported as an unknown object.
  EXPECT_EQ(eDeleteSignal(writer, nullptr, m), CANDB_ERR_UNKNOWN_OBJECT);
}

TEST(CanmillLibrary, ExportsResolveByNameFromTheSharedLibrary) {
  // Loads the built library itself, so only the exported symbols can be found.
  void* library = dlopen(CANMILL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* symbol : {"eNewCANdbManager",
                             "eDeleteCANdbManager",
                             "eOpenDatabase",
                             "eCloseDatabase",
                             "eMessageCount",
                             "eCANdbMessageIterator",
                             "eCANdbEnumMessageIterator",
                             "eNewCANdbWriteManager",
                             "eDeleteCANdbWriteManager",
                             "eCreateDatabase",
                             "eWriteDatabase",
                             "eCreateMessage",
                             "eCreateSignal",
                             "eSetSigAttrValue",
                             "eSetMsgAttrValue",
                             "eSetDbAttrValue",
                             "eDeleteMessage",
                             "eDeleteSignal",
                             "eLastErrorLine",
                             "eFreeSignalInfoList",
                             "eFreeSignalInfoExList",
                             "eWarningCount",
                             "eGetWarning",
                             "nCanlink",
                             "_ZN8CCanlinkC1Ev",
                             "_ZN8CCanlinkaSERKS_"}) {
    // The list includes the CCanlink constructor and copy assignment as C++ symbols.
    EXPECT_NE(dlsym(library, symbol), nullptr) << symbol;
  }
  // The internal candb manager method must not be visible from the library.
  EXPECT_EQ(dlsym(library, "_ZN5candb12CANdbManager12OpenDatabaseEPKcPci"), nullptr);
  auto* fn = reinterpret_cast<int (*)()>(dlsym(library, "fnCanlink"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  // The exported variable reads 0, and fnCanlink returns 42.
  EXPECT_EQ(*static_cast<int*>(dlsym(library, "nCanlink")), 0);
  dlclose(library);
}

}  // namespace
