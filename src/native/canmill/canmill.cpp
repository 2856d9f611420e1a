/*
 * Exposes the candb read and write managers to C callers through void* handles and fixed-layout
 * records. A handle from eNewCANdbManager or eNewCANdbWriteManager is a CANdbManager pointer. Read
 * calls use it directly, and write calls first narrow it with dynamic_cast, so a plain manager is
 * refused. Listing a database flattens every message and signal pair into calloc'd SignalInfo or
 * SignalInfoEx nodes linked in reverse order. The caller owns that list and releases it with
 * eFreeSignalInfoList or eFreeSignalInfoExList. The write calls check sizes and ranges before
 * creating anything, then fill the new msgblk or sigblk themselves.
 */
#include "canmill.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "candb_manager.hpp"
#include "candb_write_manager.hpp"

namespace canmill {

// The documented offsets on a 32-bit build; the same order with 8-byte pointers on 64-bit.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SignalInfo) == 192 && sizeof(SignalInfoEx) == 208);
static_assert(sizeof(ValueDescription) == 44);
#else
// On 64-bit, next follows value_type at offset 192 after 4 bytes of padding, which gives 200. In
// SignalInfoEx, values, last_value, comment and next sit at 192, 200, 208 and 216, which gives
// 224.
static_assert(sizeof(SignalInfo) == 200 && sizeof(SignalInfoEx) == 224);
static_assert(sizeof(ValueDescription) == 48 && offsetof(SignalInfoEx, next) == 216);
#endif
// These offsets hold on both builds because they come before the first pointer field.
static_assert(offsetof(SignalInfo, factor) == 88 && offsetof(SignalInfo, start_value) == 136);
static_assert(offsetof(SignalInfo, value_type) == 184 &&
              offsetof(SignalInfoEx, value_count) == 188);

namespace {

using candb::CANdbManager;
using candb::CANdbWriteManager;

// Only valid for a handle made by the eNew functions, which store a CANdbManager* base pointer. A
// null handle stays null.
CANdbManager* Manager(void* handle) { return static_cast<CANdbManager*>(handle); }

CANdbWriteManager* WriteManager(void* handle) {
  // dynamic_cast yields null for a read-only manager, so each write entry point rejects it as it
  // would a null handle.
  return handle == nullptr ? nullptr : dynamic_cast<CANdbWriteManager*>(Manager(handle));
}

// Copies a possibly unterminated field into a zero-terminated one of `size` bytes.
void CopyText(char* target, size_t size, const char* source, size_t source_size) {
  // At most size - 1 bytes are copied, stopping earlier at a zero byte or at source_size. For
  // example, a 300-character warning reason passed with source_size 301 into 256 bytes keeps 255
  // characters. size must be at least 1.
  const size_t length = strnlen(source, source_size < size ? source_size : size - 1);
  std::memcpy(target, source, length);
  target[length] = '\0';
}

template <typename Record>
void FillRecord(Record& r, const msgblk& m, const sigblk& s) {
  // Flag bits become 0 or 1 fields. start_value is taken from the signal's linked object, or is
  // 0.0 when the signal has none.
  CopyText(r.message_name, sizeof r.message_name, m.name, sizeof m.name);
  CopyText(r.signal_name, sizeof r.signal_name, s.name, sizeof s.name);
  r.message_id = m.id;
  r.start_bit = s.start_bit;
  r.bit_length = s.bit_length;
  r.byte_order = (s.flags & CANDB_SIG_INTEL) ? 1 : 0;
  r.is_signed = (s.flags & CANDB_SIG_SIGNED) ? 1 : 0;
  r.factor = s.factor;
  r.offset = s.offset;
  r.minimum = s.minimum;
  r.maximum = s.maximum;
  r.is_multiplexor = (s.flags & CANDB_SIG_MULTIPLEXOR) ? 1 : 0;
  r.is_multiplexed = (s.flags & CANDB_SIG_MULTIPLEXED) ? 1 : 0;
  r.mux_value = s.mux_value;
  r.start_value = s.linked != nullptr ? s.linked->value : 0.0;
  CopyText(r.unit, sizeof r.unit, s.unit, sizeof s.unit);
  r.message_length = m.length;
  r.value_type = s.value_type;
}

// On a failed allocation it returns false with whatever it already attached still hanging off r.
// Flatten then releases that through FreeList.
bool FillExtended(SignalInfoEx& r, const sigblk& s) {
  if (s.comment != nullptr) {
    const size_t size = std::strlen(s.comment) + 1;
    r.comment = static_cast<char*>(std::malloc(size));
    if (r.comment == nullptr) return false;
    std::memcpy(r.comment, s.comment, size);
  }
  for (const vdblk* v = s.values; v != nullptr; v = v->next) {
    // Each node is put in front, so values ends up in reverse database order. last_value is
    // overwritten on each pass, so it ends equal to values.
    auto* node = static_cast<ValueDescription*>(std::calloc(1, sizeof(ValueDescription)));
    if (node == nullptr) return false;
    // Keeps the low 32 bits of the value, read as a signed number.
    node->value = static_cast<int32_t>(static_cast<uint32_t>(v->value));
    // The source size is the target's size, so at most 35 bytes of the text are kept.
    CopyText(node->text, sizeof node->text, v->text, sizeof node->text);
    node->next = r.values;
    r.values = node;
    r.last_value = node;
    ++r.value_count;
  }
  return true;
}

void FreeRecord(SignalInfo* record) { std::free(record); }

// Releases the value nodes and the comment before the record itself. A null comment is passed to
// free unchanged.
void FreeRecord(SignalInfoEx* record) {
  for (ValueDescription* v = record->values; v != nullptr;) {
    ValueDescription* next = v->next;
    std::free(v);
    v = next;
  }
  std::free(record->comment);
  std::free(record);
}

template <typename Record>
void FreeList(Record* list) {
  // The FreeRecord overload is picked by Record, so extended nodes also lose their values and
  // comment.
  while (list != nullptr) {
    Record* next = list->next;
    FreeRecord(list);
    list = next;
  }
}

// Plain records have nothing extra, so this lets Flatten compile for both record types.
bool FillExtended(SignalInfo&, const sigblk&) { return true; }

// One record per message-and-signal pair, each put in front: the last pair comes first.
template <typename Record>
Record* Flatten(void* handle, const char* database) {
  // A null handle, an allocation failure and a database that yields no signals all return null, so
  // callers cannot tell them apart.
  if (handle == nullptr) return nullptr;
  const CANdbManager& manager = *Manager(handle);
  Record* head = nullptr;
  candb::MessageIterator messages = manager.GetMessageIterator(database);
  while (const msgblk* message = messages.Next()) {
    candb::SignalIterator signals = manager.GetSignalIterator(message);
    while (const sigblk* signal = signals.Next()) {
      auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
      if (record == nullptr) {
        FreeList(head);
        return nullptr;
      }
      FillRecord(*record, *message, *signal);
      // The record is linked before FillExtended runs, so a failure there is released by FreeList
      // together with the rest of the list.
      record->next = head;
      head = record;
      if (!FillExtended(*record, *signal)) {
        FreeList(head);
        return nullptr;
      }
    }
  }
  return head;
}

bool FitsField(const char* text, size_t size) {
  // True only when the text fits with its terminator, so the later strcpy stays in the field. A
  // 33-character name is rejected in the tests.
  return text != nullptr && strnlen(text, size) < size;
}

}  // namespace

}  // namespace canmill

using canmill::Manager;
using canmill::WriteManager;

extern "C" {

// Exported data symbol that stays 0.
int nCanlink = 0;

int fnCanlink(void) { return 42; }

void* eNewCANdbManager(int max_databases) {
  // The object is converted to the base pointer before it becomes void*, so Manager() can
  // static_cast the handle back.
  return static_cast<candb::CANdbManager*>(new (std::nothrow) candb::CANdbManager(max_databases));
}

// Returns the handle it was given, which is now released, or null for null.
void* eDeleteCANdbManager(void* manager) {
  delete Manager(manager);
  return manager;
}

int eOpenDatabase(void* manager, const char* path, char* name_out, int flags) {
  // Only the handle is checked here; the other arguments go straight to the manager.
  if (manager == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  return Manager(manager)->OpenDatabase(path, name_out, flags);
}

int eCloseDatabase(void* manager, const char* database, int flags) {
  if (manager == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  return Manager(manager)->CloseDatabase(database, flags);
}

int eMessageCount(void* manager, const char* database) {
  // Returns -1 for a null handle.
  return manager == nullptr ? -1 : Manager(manager)->MessageCount(database);
}

SignalInfo* eCANdbMessageIterator(void* manager, const char* database) {
  return canmill::Flatten<SignalInfo>(manager, database);
}

SignalInfoEx* eCANdbEnumMessageIterator(void* manager, const char* database) {
  return canmill::Flatten<SignalInfoEx>(manager, database);
}

void* eNewCANdbWriteManager(int max_databases) {
  // Stored as the base pointer like a read manager, so the read calls accept it and WriteManager
  // can narrow it again.
  return static_cast<candb::CANdbManager*>(new (std::nothrow)
                                               candb::CANdbWriteManager(max_databases));
}

// Write managers are destroyed through the same base-pointer delete.
void* eDeleteCANdbWriteManager(void* manager) { return eDeleteCANdbManager(manager); }

int eCreateDatabase(void* manager, const char* name, char* name_out, const char* template_path) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  if (writer == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  return writer->CreateDatabase(name, name_out, template_path);
}

int eWriteDatabase(void* manager, const char* database, const char* path) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  if (writer == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  return writer->WriteDatabase(database, path);
}

msgblk* eCreateMessage(void* manager, const char* database, int position, const char* name,
                       uint32_t id, uint32_t length) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  // Everything is checked before CreateMessage, so bad input creates no message. length is limited
  // to 16 bits because msgblk::length is stored as uint16_t.
  if (writer == nullptr || !canmill::FitsField(name, CANDB_NAME_SIZE) || length > UINT16_MAX) {
    return nullptr;
  }
  msgblk* message = writer->CreateMessage(database, position);
  if (message == nullptr) return nullptr;
  std::strcpy(message->name, name);
  message->id = id;
  message->length = static_cast<uint16_t>(length);
  return message;
}

sigblk* eCreateSignal(void* manager, msgblk* message, int position, const char* name,
                      uint32_t start_bit, uint32_t bit_length, uint32_t byte_order,
                      uint32_t is_signed, double factor, double offset, double minimum,
                      double maximum, uint32_t is_multiplexor, uint32_t is_multiplexed,
                      int32_t mux_value, const char* unit, int32_t value_type,
                      const char* comment) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  // A null unit is allowed and stored as an empty string. Start bit and bit length above 65535 are
  // refused, as in the test's 70000.
  if (writer == nullptr || !canmill::FitsField(name, CANDB_NAME_SIZE) ||
      (unit != nullptr && !canmill::FitsField(unit, CANDB_UNIT_SIZE)) || start_bit > UINT16_MAX ||
      bit_length > UINT16_MAX) {
    return nullptr;
  }
  sigblk* signal = writer->CreateSignal(message, position);
  if (signal == nullptr) return nullptr;
  std::strcpy(signal->name, name);
  signal->start_bit = static_cast<uint16_t>(start_bit);
  signal->bit_length = static_cast<uint16_t>(bit_length);
  // Only the lowest bit of each boolean counts. For example, byte_order 3 sets CANDB_SIG_INTEL,
  // while is_signed 2 sets nothing.
  signal->flags = static_cast<uint16_t>((byte_order & 1u) * CANDB_SIG_INTEL |
                                        (is_signed & 1u) * CANDB_SIG_SIGNED |
                                        (is_multiplexor & 1u) * CANDB_SIG_MULTIPLEXOR |
                                        (is_multiplexed & 1u) * CANDB_SIG_MULTIPLEXED);
  signal->mux_value = mux_value;
  signal->factor = factor;
  signal->offset = offset;
  signal->minimum = minimum;
  signal->maximum = maximum;
  std::strcpy(signal->unit, unit == nullptr ? "" : unit);
  signal->value_type = value_type;
  // The comment is handed on as given, null included.
  writer->SetComment(signal, comment);
  return signal;
}

int eSetSigAttrValue(void* manager, sigblk* signal, const char* attribute,
                     can_db_attr_value_t value) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  // The overload of SetAttrValue is chosen by the object type: signal, message or database name.
  return writer == nullptr ? CANDB_ERR_INVALID_ARGUMENT
                           : writer->SetAttrValue(signal, attribute, value);
}

int eSetMsgAttrValue(void* manager, msgblk* message, const char* attribute,
                     can_db_attr_value_t value) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  return writer == nullptr ? CANDB_ERR_INVALID_ARGUMENT
                           : writer->SetAttrValue(message, attribute, value);
}

int eSetDbAttrValue(void* manager, const char* database, const char* attribute,
                    can_db_attr_value_t value) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  return writer == nullptr ? CANDB_ERR_INVALID_ARGUMENT
                           : writer->SetAttrValue(database, attribute, value);
}

int eDeleteMessage(void* manager, msgblk* message, const char* database) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  return writer == nullptr ? CANDB_ERR_INVALID_ARGUMENT : writer->DeleteMessage(message, database);
}

int eDeleteSignal(void* manager, sigblk* signal, msgblk* message) {
  candb::CANdbWriteManager* writer = WriteManager(manager);
  return writer == nullptr ? CANDB_ERR_INVALID_ARGUMENT : writer->DeleteSignal(signal, message);
}

int eLastErrorLine(void* manager) {
  // Returns 0 for a null handle.
  return manager == nullptr ? 0 : Manager(manager)->LastErrorLine();
}

int eWarningCount(void* manager) {
  return manager == nullptr ? -1 : static_cast<int>(Manager(manager)->Warnings().size());
}

int eGetWarning(void* manager, int index, int* line, char* statement_out, char* reason_out) {
  if (manager == nullptr || line == nullptr || statement_out == nullptr || reason_out == nullptr) {
    return CANDB_ERR_INVALID_ARGUMENT;
  }
  const auto& warnings = Manager(manager)->Warnings();
  // The sign is checked before the cast, so -1 cannot wrap into a large index. Nothing is written
  // on any error return.
  if (index < 0 || static_cast<size_t>(index) >= warnings.size()) return CANDB_ERR_RANGE;
  const candb::ReadWarning& warning = warnings[static_cast<size_t>(index)];
  *line = warning.line;
  // Passing size() + 1 covers the whole string with its terminator, so only the output buffer size
  // cuts it.
  canmill::CopyText(statement_out, CANMILL_WARNING_STATEMENT_SIZE, warning.statement.c_str(),
                    warning.statement.size() + 1);
  canmill::CopyText(reason_out, CANMILL_WARNING_REASON_SIZE, warning.reason.c_str(),
                    warning.reason.size() + 1);
  return CANDB_OK;
}

void eFreeSignalInfoList(SignalInfo* list) { canmill::FreeList(list); }

void eFreeSignalInfoExList(SignalInfoEx* list) { canmill::FreeList(list); }

}  // extern "C"

// word_ is the only state and starts at 0. Assignment copies just that word.
CCanlink::CCanlink() : word_(0) {}

CCanlink& CCanlink::operator=(const CCanlink& other) {
  word_ = other.word_;
  return *this;
}
