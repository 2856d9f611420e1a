// Writing side of the CAN database manager: creates databases, edits them and writes DBC files.
#pragma once

#include <cstdint>

#include "candb_manager.hpp"

namespace candb {

class CANdbWriteManager : public CANdbManager {
 public:
  explicit CANdbWriteManager(int max_databases = 0);

  // Creates a database named after `name` (folder and extension dropped). With a template path
  // the database starts as the contents of that DBC file; null or "" starts it empty.
  CANdbError CreateDatabase(const char* name, char* name_out, const char* template_path);
  CANdbError WriteDatabase(const char* name, const char* path);

  // New message at `position` in the database (negative or past the end: appended), or null
  // when the database is not open.
  msgblk* CreateMessage(const char* database, int position);
  // New signal at `position` in the message, or null when the message is not from this manager.
  sigblk* CreateSignal(msgblk* message, int position);
  CANdbError DeleteMessage(msgblk* message, const char* database);
  CANdbError DeleteSignal(sigblk* signal, msgblk* message);

  CANdbError SetAttrValue(sigblk* signal, const char* name, can_db_attr_value_t value);
  CANdbError SetAttrValue(msgblk* message, const char* name, can_db_attr_value_t value);
  CANdbError SetAttrValue(const char* database, const char* name, can_db_attr_value_t value);
  CANdbError DefineAttribute(const char* database, const AttributeDefinition& definition);

  // Texts are copied; null or "" removes the comment.
  CANdbError SetComment(sigblk* signal, const char* text);
  CANdbError SetComment(msgblk* message, const char* text);
  CANdbError AddNode(const char* database, const char* node);
  CANdbError SetTransmitter(msgblk* message, const char* node);
  CANdbError AddReceiver(sigblk* signal, const char* node);
  CANdbError AddValueDescription(sigblk* signal, int64_t value, const char* text);

 private:
  Signal* SignalOf(const sigblk* signal) const;
  Message* MessageOf(const msgblk* message) const;
  CANdbError SetValue(Attributes& attributes, const Database& database, ObjectKind object,
                      const char* name, can_db_attr_value_t value);
};

}  // namespace candb
