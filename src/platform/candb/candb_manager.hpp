// Reading side of the CAN database manager: opens DBC files and walks their messages and signals.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "candb_types.hpp"
#include "database.hpp"
#include "dbc_reader.hpp"

namespace candb {

class MessageIterator {
 public:
  explicit MessageIterator(const Database* database) : database_(database) {}
  // The next message in file order, null after the last one.
  msgblk* Next();

 private:
  const Database* database_;
  size_t position_ = 0;
};

class SignalIterator {
 public:
  explicit SignalIterator(const Message* message) : message_(message) {}
  sigblk* Next();

 private:
  const Message* message_;
  size_t position_ = 0;
};

class CANdbManager {
 public:
  // `max_databases` limits how many databases may be open at once; 0 means no limit.
  explicit CANdbManager(int max_databases = 0);
  virtual ~CANdbManager();
  CANdbManager(const CANdbManager&) = delete;
  CANdbManager& operator=(const CANdbManager&) = delete;

  // Reads the DBC file at `path`. The database is named after the file (without folder and
  // extension, cut to 32 bytes, made unique with "#2", "#3", ...); the name is copied to
  // `name_out`, which must hold CANDB_DB_NAME_SIZE (33) bytes. A failed read keeps every open
  // database as it was and leaves `name_out` alone.
  CANdbError OpenDatabase(const char* path, char* name_out, int flags);
  CANdbError CloseDatabase(const char* name, int flags);
  // Number of messages, or -1 when no database of that name is open.
  int MessageCount(const char* name) const;
  // An iterator over no messages when the database is not open.
  MessageIterator GetMessageIterator(const char* name) const;
  // An iterator over no signals when the message is not from this manager.
  SignalIterator GetSignalIterator(const msgblk* message) const;

  // Line and description of the last failed read (line 0 when it had none).
  int LastErrorLine() const { return last_error_line_; }
  const std::string& LastErrorText() const { return last_error_text_; }
  // What the last read of a file tolerated (OpenDatabase, CreateDatabase with a template), in
  // file order; kept after a failed read too, emptied by the next read.
  const std::vector<ReadWarning>& Warnings() const { return warnings_; }

  Database* FindDatabase(const char* name) const;
  // The database holding the message or signal, null when it is not from this manager.
  Database* DatabaseOf(const msgblk* message) const;
  Database* DatabaseOf(const sigblk* signal) const;

 protected:
  CANdbError Adopt(std::unique_ptr<Database> database, const std::string& base_name,
                   char* name_out);
  CANdbError Report(CANdbError code, int line, std::string text);
  // Reads a DBC file into `database`, keeping its warnings.
  ReadResult ReadFile(const char* path, Database& database, int flags);
  void ClearWarnings() { warnings_.clear(); }

 private:
  std::string UniqueName(const std::string& base) const;

  int max_databases_;
  std::vector<std::pair<std::string, std::unique_ptr<Database>>> databases_;
  int last_error_line_ = 0;
  std::string last_error_text_;
  std::vector<ReadWarning> warnings_;
};

}  // namespace candb
