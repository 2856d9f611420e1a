// Reads DBC text into a Database. On error the database is left partly filled; callers that must
// keep what they hold read into a fresh Database and adopt it only on success.
#pragma once

#include <string>
#include <string_view>

#include "candb_types.hpp"
#include "database.hpp"

namespace candb {

struct ReadResult {
  CANdbError code = CANDB_OK;
  int line = 0;  // line of the offending token, 0 when the error has no line
  std::string message;
};

ReadResult ReadDbc(std::string_view text, Database& database, int flags);
ReadResult ReadDbcFile(const std::string& path, Database& database, int flags);

}  // namespace candb
