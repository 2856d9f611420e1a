// Built with -m32 by the extra test script: the records keep their documented 32-bit offsets, and
// a flattened database puts each value at its offset. Plain main() because GoogleTest has no
// 32-bit build here.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "canmill.hpp"

// The offset and size checks below hold only for 4-byte pointers, so a 64-bit build stops here
// instead of failing on every field.
static_assert(sizeof(void*) == 4, "build this test with -m32");

// Fails the build with a message naming the type and field, such as "msgblk.id", when a field is
// not at its listed offset.
#define AT(type, field, offset) static_assert(offsetof(type, field) == offset, #type "." #field)

AT(msgblk, name, 0);
AT(msgblk, id, 36);
AT(msgblk, length, 40);
AT(sigblk, name, 0);
AT(sigblk, start_bit, 34);
AT(sigblk, bit_length, 36);
AT(sigblk, flags, 38);
AT(sigblk, mux_value, 40);
AT(sigblk, factor, 48);
AT(sigblk, offset, 56);
AT(sigblk, unit, 64);
AT(sigblk, minimum, 104);
AT(sigblk, maximum, 112);
AT(sigblk, comment, 132);
AT(sigblk, values, 140);
AT(sigblk, linked, 144);
AT(sigblk, value_type, 148);
AT(attrblk, value, 112);
static_assert(sizeof(can_db_attr_value_t) == 8);

// SignalInfoEx is 16 bytes longer than SignalInfo: its pointers at 192, 196, 200 and 204 follow
// the shared part, and its value_count at 188 sits where SignalInfo keeps its next pointer.
static_assert(sizeof(SignalInfo) == 192);
static_assert(sizeof(SignalInfoEx) == 208);
// A description is a 4-byte value at 0, inline text from 4 to 39 and the next pointer at 40, which
// makes 44 bytes.
static_assert(sizeof(ValueDescription) == 44);
AT(ValueDescription, text, 4);
AT(ValueDescription, next, 40);
AT(SignalInfoEx, value_count, 188);
AT(SignalInfoEx, values, 192);
AT(SignalInfoEx, last_value, 196);
AT(SignalInfoEx, comment, 200);
AT(SignalInfoEx, next, 204);

namespace {

// Failures are counted rather than aborting, so one run reports every mismatched field; main turns
// a non-zero count into exit code 1.
int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAIL %s\n", what);
    ++failures;
  }
}

// Reads through memcpy, so nothing depends on the alignment or declared type of whatever sits at
// that offset.
template <typename T>
T At(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

// Texts are stored inline in the record, so the string starts at the offset itself rather than
// behind a pointer.
const char* Text(const void* record, size_t offset) {
  return static_cast<const char*>(record) + offset;
}

// CabinTemp of the fixture: Motorola, signed, 12 bits at 7, start value 420.5, two receivers.
void CheckRecordBytes(const void* r, size_t next_offset) {
  Check(std::strcmp(Text(r, 0), "Climate") == 0, "message name at 0");
  // The signal name follows 33 bytes kept for the message name.
  Check(std::strcmp(Text(r, 33), "CabinTemp") == 0, "signal name at 33");
  Check(At<uint32_t>(r, 68) == 291, "identifier at 68");
  Check(At<uint32_t>(r, 72) == 7, "start bit at 72");
  Check(At<uint32_t>(r, 76) == 12, "bit length at 76");
  Check(At<uint32_t>(r, 80) == 0, "byte order at 80");
  Check(At<uint32_t>(r, 84) == 1, "value type at 84");
  Check(At<double>(r, 88) == 0.1, "factor at 88");
  Check(At<double>(r, 96) == -40.0, "offset at 96");
  Check(At<double>(r, 104) == -40.0, "minimum at 104");
  Check(At<double>(r, 112) == 100.0, "maximum at 112");
  Check(At<uint32_t>(r, 120) == 0 && At<uint32_t>(r, 124) == 0, "flag bits at 120, 124");
  Check(At<double>(r, 136) == 420.5, "linked double at 136");
  // The literal is split so the hex escape ends after b0; written as one piece, the C would be
  // read as one more hex digit.
  Check(std::strcmp(Text(r, 144),
                    "\xb0"
                    "C") == 0,
        "unit at 144");
  Check(At<uint32_t>(r, 180) == 8, "message length at 180");
  Check(At<int32_t>(r, 184) == 0, "value B at 184");
  // next_offset is 188 for the plain record and 204 for the extended one, where 188 holds the
  // value count instead.
  Check(At<const void*>(r, next_offset) == nullptr, "last record ends the list");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s <all_constructs.dbc>\n", argv[0]);
    return 2;
  }
  void* manager = eNewCANdbManager(0);
  char name[CANDB_DB_NAME_SIZE];
  if (eOpenDatabase(manager, argv[1], name, CANDB_OPEN_DEFAULT) != CANDB_OK) {
    std::printf("FAIL cannot open %s (line %d)\n", argv[1], eLastErrorLine(manager));
    return 1;
  }
  // CabinTemp is the last record of the fixture, so the list is walked to its tail before the byte
  // checks.
  SignalInfo* plain = eCANdbMessageIterator(manager, name);
  const SignalInfo* last = plain;
  while (last != nullptr && last->next != nullptr) last = last->next;
  Check(last != nullptr, "records");
  if (last != nullptr) CheckRecordBytes(last, 188);

  SignalInfoEx* extended = eCANdbEnumMessageIterator(manager, name);
  const SignalInfoEx* ext = extended;
  while (ext != nullptr && ext->next != nullptr) ext = ext->next;
  if (ext != nullptr) {
    CheckRecordBytes(ext, 204);
    // CabinTemp has no value descriptions, so its count is zero; the comment at 200 is a pointer
    // to a string, unlike the inline texts.
    Check(At<uint32_t>(ext, 188) == 0, "value count at 188");
    Check(std::strcmp(At<const char*>(ext, 200),
                      "Cabin temperature in \xb0"
                      "C") == 0,
          "comment copy at 200");
  }
  // FanLevel (second record from the end) has the value descriptions 0 "Off", 15 "Maximum".
  const SignalInfoEx* fan = extended;
  while (fan != nullptr && std::strcmp(fan->signal_name, "FanLevel") != 0) fan = fan->next;
  Check(fan != nullptr, "FanLevel record");
  if (fan != nullptr) {
    Check(At<uint32_t>(fan, 188) == 2, "FanLevel value count");
    // The list head is at 192. Descriptions come out in reverse of their order in the fixture, so
    // 15 "Maximum" is first and 0 "Off" second.
    const void* first = At<const void*>(fan, 192);
    Check(At<int32_t>(first, 0) == 15 && std::strcmp(Text(first, 4), "Maximum") == 0,
          "first description in reverse order");
    const void* second = At<const void*>(first, 40);
    Check(At<int32_t>(second, 0) == 0 && std::strcmp(Text(second, 4), "Off") == 0,
          "second description");
    Check(At<const void*>(second, 40) == nullptr, "description list ends");
    // The pointer at 196 must equal the list head, not the tail.
    Check(At<const void*>(fan, 196) == first, "working pointer at 196");
  }
  // Both lists are freed before the manager that produced them is deleted.
  eFreeSignalInfoList(plain);
  eFreeSignalInfoExList(extended);
  eDeleteCANdbManager(manager);
  std::printf("%s: 32-bit layout %s\n", argv[0], failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
