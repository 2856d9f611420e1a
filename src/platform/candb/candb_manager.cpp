/*
 * Keeps the open DBC databases as (name, owned Database) pairs in opening order. OpenDatabase
 * checks its arguments and the file, reads into a fresh Database, and only on success hands it to
 * Adopt, which gives it a unique name and stores it. Report records the line and text returned by
 * LastErrorLine and LastErrorText, while ReadFile keeps the reader's warnings. The iterators step
 * by index through a database's messages or a message's signals, and DatabaseOf finds the owner by
 * asking each database in turn.
 */
#include "candb_manager.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "dbc_reader.hpp"

namespace candb {

// Returns null for a missing database and after the last message. The index moves only when a
// message is returned.
msgblk* MessageIterator::Next() {
  if (database_ == nullptr || position_ >= database_->messages.size()) return nullptr;
  return &database_->messages[position_++]->blk;
}

sigblk* SignalIterator::Next() {
  if (message_ == nullptr || position_ >= message_->signals.size()) return nullptr;
  return &message_->signals[position_++]->blk;
}

// A negative limit becomes 0, which means no limit.
CANdbManager::CANdbManager(int max_databases) : max_databases_(std::max(0, max_databases)) {}

CANdbManager::~CANdbManager() = default;

CANdbError CANdbManager::Report(CANdbError code, int line, std::string text) {
  last_error_line_ = line;
  last_error_text_ = std::move(text);
  return code;
}

// At most CANDB_DB_NAME_SIZE - 1 bytes, the suffix included.
std::string CANdbManager::UniqueName(const std::string& base) const {
  constexpr size_t kMax = CANDB_DB_NAME_SIZE - 1;
  std::string name = base.substr(0, kMax);
  // Adds "#2", "#3", ... until the name is free, cutting the base so the result stays within 32
  // bytes: a 40-character base gives its first 30 characters plus "#2".
  for (int number = 2; FindDatabase(name.c_str()) != nullptr; ++number) {
    const std::string suffix = "#" + std::to_string(number);
    name = base.substr(0, kMax - suffix.size()) + suffix;
  }
  return name;
}

CANdbError CANdbManager::Adopt(std::unique_ptr<Database> database, const std::string& base_name,
                               char* name_out) {
  // The limit is checked before naming, so a refused database leaves name_out untouched.
  if (max_databases_ > 0 && databases_.size() >= static_cast<size_t>(max_databases_)) {
    return Report(CANDB_ERR_TOO_MANY_DATABASES, 0, "too many open databases");
  }
  std::string name = UniqueName(base_name.empty() ? std::string("database") : base_name);
  // The name is at most 32 bytes plus its zero, which fits the CANDB_DB_NAME_SIZE buffer.
  std::memcpy(name_out, name.c_str(), name.size() + 1);
  databases_.emplace_back(std::move(name), std::move(database));
  // Success also resets the error line to 0 and the text to empty.
  return Report(CANDB_OK, 0, "");
}

ReadResult CANdbManager::ReadFile(const char* path, Database& database, int flags) {
  // The warnings are moved out so that Warnings() keeps them even when the read failed.
  ReadResult result = ReadDbcFile(path, database, flags);
  warnings_ = std::move(result.warnings);
  result.warnings.clear();
  return result;
}

CANdbError CANdbManager::OpenDatabase(const char* path, char* name_out, int flags) {
  ClearWarnings();
  if (path == nullptr || name_out == nullptr) {
    return Report(CANDB_ERR_INVALID_ARGUMENT, 0, "missing argument");
  }
  std::error_code error;
  // The error_code form reports a missing path or a directory as false instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) {
    return Report(CANDB_ERR_FILE_OPEN, 0, std::string("cannot read ") + path);
  }
  auto database = std::make_unique<Database>();
  ReadResult result = ReadFile(path, *database, flags);
  // On failure the fresh database is dropped, so the open set is unchanged.
  if (result.code != CANDB_OK) return Report(result.code, result.line, result.message);
  return Adopt(std::move(database), std::filesystem::path(path).stem().string(), name_out);
}

CANdbError CANdbManager::CloseDatabase(const char* name, int flags) {
  // Closing all ignores the name and succeeds even when nothing is open. Close never calls Report.
  if (flags == CANDB_CLOSE_ALL) {
    databases_.clear();
    return CANDB_OK;
  }
  if (flags != CANDB_CLOSE_ONE || name == nullptr) return CANDB_ERR_INVALID_ARGUMENT;
  const auto before = databases_.size();
  // Every entry with that name is erased. UniqueName keeps names distinct, so at most one entry
  // goes.
  std::erase_if(databases_, [name](const auto& entry) { return entry.first == name; });
  return databases_.size() == before ? CANDB_ERR_NO_DATABASE : CANDB_OK;
}

Database* CANdbManager::FindDatabase(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& [key, database] : databases_) {
    if (key == name) return database.get();
  }
  return nullptr;
}

// Linear search: a message belongs to the first database whose Owner finds it.
Database* CANdbManager::DatabaseOf(const msgblk* message) const {
  for (const auto& entry : databases_) {
    if (entry.second->Owner(message) != nullptr) return entry.second.get();
  }
  return nullptr;
}

Database* CANdbManager::DatabaseOf(const sigblk* signal) const {
  for (const auto& entry : databases_) {
    if (entry.second->Owner(signal) != nullptr) return entry.second.get();
  }
  return nullptr;
}

int CANdbManager::MessageCount(const char* name) const {
  const Database* database = FindDatabase(name);
  return database == nullptr ? -1 : static_cast<int>(database->messages.size());
}

MessageIterator CANdbManager::GetMessageIterator(const char* name) const {
  return MessageIterator(FindDatabase(name));
}

SignalIterator CANdbManager::GetSignalIterator(const msgblk* message) const {
  const Database* database = DatabaseOf(message);
  // A message from no database gives a null message, which the iterator treats as having no
  // signals.
  return SignalIterator(database == nullptr ? nullptr : database->Owner(message));
}

}  // namespace candb
