// Reads DBC text into a Database. On error the database is left partly filled; callers that must
// keep what they hold read into a fresh Database and adopt it only on success.
// The default mode reads the loose files that DBC tools write and lists what it tolerated as
// warnings; CANDB_OPEN_STRICT refuses each of those places with an error instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "candb_types.hpp"
#include "database.hpp"

namespace candb {

// Something the reader tolerated: a statement skipped, or read in a way the file did not state
// exactly (see the documentation for the rules of the default mode).
struct ReadWarning {
  int line = 0;           // line where the statement starts
  std::string statement;  // its keyword ("BA_DEF_", "SG_", ...) or "//" for a comment line
  std::string reason;
  bool operator==(const ReadWarning&) const = default;
};

struct ReadResult {
  CANdbError code = CANDB_OK;
  int line = 0;  // line of the offending token, 0 when the error has no line
  std::string message;
  std::vector<ReadWarning> warnings;  // in the order they arose, also when the read failed
};

ReadResult ReadDbc(std::string_view text, Database& database, int flags);
ReadResult ReadDbcFile(const std::string& path, Database& database, int flags);

}  // namespace candb
