/*
 * Edits CAN databases held by the base manager, writes them out as DBC files, and creates new
 * ones, empty or from a template file. Callers name objects by the C blocks they were given
 * (msgblk, sigblk) or by database name. Each edit first maps that handle back to its owning
 * Database and the C++ Message or Signal, then changes that object. Signal edits that touch what
 * the block exposes (attributes, comment, value descriptions) end with SyncBlock so the block
 * points at the new contents. Attribute values all go through SetValue, which types and checks
 * them against a definition already stored in the same database.
 */
#include "candb_write_manager.hpp"

#include <filesystem>

#include "dbc_reader.hpp"
#include "dbc_writer.hpp"

namespace candb {

CANdbWriteManager::CANdbWriteManager(int max_databases) : CANdbManager(max_databases) {}

CANdbError CANdbWriteManager::CreateDatabase(const char* name, char* name_out,
                                             const char* template_path) {
  if (name == nullptr || name_out == nullptr) {
    return Report(CANDB_ERR_INVALID_ARGUMENT, 0, "missing argument");
  }
  ClearWarnings();
  auto database = std::make_unique<Database>();
  if (template_path != nullptr && *template_path != '\0') {
    std::error_code error;
    // The error_code overload does not throw: a missing path, or a directory, yields false and is
    // reported as an open failure before ReadFile runs.
    if (!std::filesystem::is_regular_file(template_path, error)) {
      return Report(CANDB_ERR_FILE_OPEN, 0, std::string("cannot read ") + template_path);
    }
    ReadResult result = ReadFile(template_path, *database, CANDB_OPEN_DEFAULT);
    // On failure the half-filled database is dropped with its unique_ptr, so nothing is registered
    // under the name.
    if (result.code != CANDB_OK) return Report(result.code, result.line, result.message);
  }
  // Only the stem names the database, so "dir/engine.dbc" becomes "engine"; Adopt takes ownership
  // of the database and is passed name_out.
  return Adopt(std::move(database), std::filesystem::path(name).stem().string(), name_out);
}

CANdbError CANdbWriteManager::WriteDatabase(const char* name, const char* path) {
  const Database* database = FindDatabase(name);
  // The database is looked up first, so an unknown name reports CANDB_ERR_NO_DATABASE even when
  // the path is also empty.
  if (database == nullptr) return CANDB_ERR_NO_DATABASE;
  if (path == nullptr || *path == '\0') return CANDB_ERR_INVALID_ARGUMENT;
  WriteResult result = WriteDbcFile(*database, path);
  return Report(result.code, 0, result.message);
}

Message* CANdbWriteManager::MessageOf(const msgblk* message) const {
  // DatabaseOf finds which open database the block belongs to; that database's message index then
  // maps the block to its Message.
  const Database* database = DatabaseOf(message);
  return database == nullptr ? nullptr : database->Owner(message);
}

Signal* CANdbWriteManager::SignalOf(const sigblk* signal) const {
  const Database* database = DatabaseOf(signal);
  if (database == nullptr) return nullptr;
  // The owning message is found through the database's signal index, then its signals are scanned
  // for the one whose embedded block has this address.
  for (const auto& candidate : database->Owner(signal)->signals) {
    if (&candidate->blk == signal) return candidate.get();
  }
  return nullptr;
}

msgblk* CANdbWriteManager::CreateMessage(const char* database, int position) {
  Database* db = FindDatabase(database);
  // The message's position follows InsertAt: a negative or too large position appends.
  return db == nullptr ? nullptr : &db->InsertMessage(position)->blk;
}

sigblk* CANdbWriteManager::CreateSignal(msgblk* message, int position) {
  Database* db = DatabaseOf(message);
  if (db == nullptr) return nullptr;
  Signal* signal = db->InsertSignal(*db->Owner(message), position);
  // The new block starts zeroed; this gives it a length of one bit and a factor of 1 instead of 0.
  signal->blk.bit_length = 1;
  signal->blk.factor = 1.0;
  return &signal->blk;
}

CANdbError CANdbWriteManager::DeleteMessage(msgblk* message, const char* database) {
  Database* db = FindDatabase(database);
  if (db == nullptr) return CANDB_ERR_NO_DATABASE;
  // RemoveMessage fails when the block is not a message of this named database, even if another
  // open database holds it.
  return db->RemoveMessage(message) ? CANDB_OK : CANDB_ERR_UNKNOWN_OBJECT;
}

CANdbError CANdbWriteManager::DeleteSignal(sigblk* signal, msgblk* message) {
  Database* db = DatabaseOf(message);
  // The database comes from the message block, so a message from no open database is an unknown
  // object here rather than a missing database.
  if (db == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  return db->RemoveSignal(*db->Owner(message), signal) ? CANDB_OK : CANDB_ERR_UNKNOWN_OBJECT;
}

CANdbError CANdbWriteManager::SetValue(Attributes& attributes, const Database& database,
                                       ObjectKind object, const char* name,
                                       can_db_attr_value_t value) {
  if (name == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  const AttributeDefinition* definition = database.FindDefinition(name);
  if (definition == nullptr) return CANDB_ERR_UNDEFINED;
  // The definition must be for this kind of object: setting a message attribute's name on a signal
  // returns CANDB_ERR_ATTR_VALUE.
  if (definition->object != object) return CANDB_ERR_ATTR_VALUE;
  AttrValue stored;
  stored.type = definition->type;
  // Only the union member that matches the definition's type is read; a HEX definition reads
  // hex_value, and an ENUM stores the caller's index.
  switch (definition->type) {
    case CANDB_ATTR_INT:
      stored.integer = value.int_value;
      break;
    case CANDB_ATTR_HEX:
      stored.integer = value.hex_value;
      break;
    case CANDB_ATTR_FLOAT:
      stored.number = value.float_value;
      break;
    case CANDB_ATTR_STRING:
      if (value.string_value == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
      // The text is copied into the std::string, so the caller's buffer is not referenced
      // afterwards.
      stored.text = value.string_value;
      break;
    case CANDB_ATTR_ENUM:
      stored.integer = value.enum_index;
      break;
  }
  // Checked after conversion and before storing, so a rejected value leaves any earlier value in
  // place.
  const CANdbError check = CheckAttrValue(*definition, stored);
  if (check != CANDB_OK) return check;
  SetAttribute(attributes, definition->name, std::move(stored));
  return CANDB_OK;
}

CANdbError CANdbWriteManager::SetAttrValue(sigblk* signal, const char* name,
                                           can_db_attr_value_t value) {
  Signal* target = SignalOf(signal);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  const CANdbError code =
      SetValue(target->attributes, *DatabaseOf(signal), ObjectKind::kSignal, name, value);
  // The block is resynced whatever the result, so a change to the start value attribute reaches
  // blk.linked.
  target->SyncBlock();
  return code;
}

CANdbError CANdbWriteManager::SetAttrValue(msgblk* message, const char* name,
                                           can_db_attr_value_t value) {
  Message* target = MessageOf(message);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  return SetValue(target->attributes, *DatabaseOf(message), ObjectKind::kMessage, name, value);
}

CANdbError CANdbWriteManager::SetAttrValue(const char* database, const char* name,
                                           can_db_attr_value_t value) {
  Database* db = FindDatabase(database);
  if (db == nullptr) return CANDB_ERR_NO_DATABASE;
  return SetValue(db->attributes, *db, ObjectKind::kDatabase, name, value);
}

CANdbError CANdbWriteManager::DefineAttribute(const char* database,
                                              const AttributeDefinition& definition) {
  Database* db = FindDatabase(database);
  if (db == nullptr) return CANDB_ERR_NO_DATABASE;
  if (definition.name.empty()) return CANDB_ERR_INVALID_NAME;
  // Names are unique across all object kinds: a signal definition cannot share a name with a
  // message definition.
  if (db->FindDefinition(definition.name) != nullptr) return CANDB_ERR_DUPLICATE;
  // The default must pass the definition's own limits; with int_min 0 and int_max 10, a default of
  // 11 is rejected.
  if (definition.default_value && CheckAttrValue(definition, *definition.default_value)) {
    return CANDB_ERR_ATTR_VALUE;
  }
  // Only the fields of its type are kept, so the stored definition is what a file can hold.
  AttributeDefinition stored;
  stored.name = definition.name;
  stored.object = definition.object;
  stored.type = definition.type;
  if (definition.type == CANDB_ATTR_INT || definition.type == CANDB_ATTR_HEX) {
    stored.int_min = definition.int_min;
    stored.int_max = definition.int_max;
  } else if (definition.type == CANDB_ATTR_FLOAT) {
    stored.float_min = definition.float_min;
    stored.float_max = definition.float_max;
  } else if (definition.type == CANDB_ATTR_ENUM) {
    stored.enum_values = definition.enum_values;
  }
  stored.default_value = definition.default_value;
  // Definitions stay in the order they were added.
  db->definitions.push_back(std::move(stored));
  return CANDB_OK;
}

CANdbError CANdbWriteManager::SetComment(sigblk* signal, const char* text) {
  Signal* target = SignalOf(signal);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  target->comment = text == nullptr ? "" : text;
  // SyncBlock points blk.comment at the new string, or at null when it is empty.
  target->SyncBlock();
  return CANDB_OK;
}

CANdbError CANdbWriteManager::SetComment(msgblk* message, const char* text) {
  Message* target = MessageOf(message);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  target->comment = text == nullptr ? "" : text;
  return CANDB_OK;
}

CANdbError CANdbWriteManager::AddNode(const char* database, const char* node) {
  Database* db = FindDatabase(database);
  if (db == nullptr) return CANDB_ERR_NO_DATABASE;
  // The name must be an identifier and fit the node name field with its terminating zero.
  if (node == nullptr || !IsIdentifier(node) || std::string_view(node).size() >= CANDB_NAME_SIZE) {
    return CANDB_ERR_INVALID_NAME;
  }
  if (db->FindNode(node) != nullptr) return CANDB_ERR_DUPLICATE;
  db->nodes.push_back(Node{node, {}, {}});
  return CANDB_OK;
}

CANdbError CANdbWriteManager::SetTransmitter(msgblk* message, const char* node) {
  Message* target = MessageOf(message);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  // Null or "" clears the transmitter; any other name must already be a node of the message's
  // database.
  if (node != nullptr && *node != '\0' && DatabaseOf(message)->FindNode(node) == nullptr) {
    return CANDB_ERR_UNDEFINED;
  }
  target->transmitter = node == nullptr ? "" : node;
  return CANDB_OK;
}

CANdbError CANdbWriteManager::AddReceiver(sigblk* signal, const char* node) {
  Signal* target = SignalOf(signal);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  // Unlike SetTransmitter, null is rejected; the list is not checked for repeats, so the same node
  // can be added twice.
  if (node == nullptr || DatabaseOf(signal)->FindNode(node) == nullptr) return CANDB_ERR_UNDEFINED;
  target->receivers.emplace_back(node);
  return CANDB_OK;
}

CANdbError CANdbWriteManager::AddValueDescription(sigblk* signal, int64_t value, const char* text) {
  Signal* target = SignalOf(signal);
  if (target == nullptr) return CANDB_ERR_UNKNOWN_OBJECT;
  if (text == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  // Appended without looking for an entry with the same value; SyncBlock then rebuilds the block's
  // value list so it includes the new pair.
  target->values.emplace_back(value, text);
  target->SyncBlock();
  return CANDB_OK;
}

}  // namespace candb
