// Writes a Database as DBC text. Names must be DBC identifiers; text is written byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "candb_types.hpp"
#include "database.hpp"

namespace candb {

struct WriteResult {
  CANdbError code = CANDB_OK;
  std::string message;
};

WriteResult WriteDbc(const Database& database, std::string& out);
// Writes through a temporary file next to `path`, so a failed write leaves `path` untouched.
WriteResult WriteDbcFile(const Database& database, const std::string& path);

// Shortest text that reads back as the same double.
std::string FormatDouble(double value);
// An attribute value as written after BA_ (definition null or not ENUM) or BA_DEF_DEF_ (ENUM
// default as its quoted literal).
std::string FormatAttrValue(const AttrValue& value, const AttributeDefinition* enum_default);
std::string QuoteString(std::string_view text);
bool IsIdentifier(std::string_view name);

}  // namespace candb
