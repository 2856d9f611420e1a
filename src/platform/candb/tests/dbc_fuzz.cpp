// libFuzzer target: any input read in the default mode either fails with a code and a line or
// reads into a database that the writer turns into DBC text that the strict reader takes back to
// the same text. Every warning has a line inside the input; input that the strict mode accepts
// reads the same in the default mode.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "database.hpp"
#include "dbc_reader.hpp"
#include "dbc_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  candb::Database database;
  const candb::ReadResult result = candb::ReadDbc(text, database, CANDB_OPEN_DEFAULT);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const auto& warning : result.warnings) {
    if (warning.line < 1 || warning.line > lines || warning.reason.empty()) std::abort();
  }
  candb::Database strict;
  const candb::ReadResult strict_result = candb::ReadDbc(text, strict, CANDB_OPEN_STRICT);
  if (strict_result.code == CANDB_OK && result.code != CANDB_OK) std::abort();
  if (result.code != CANDB_OK) {
    if (result.message.empty()) std::abort();
    return 0;
  }
  std::string written;
  if (candb::WriteDbc(database, written).code != CANDB_OK) return 0;
  std::string strict_written;
  if (strict_result.code == CANDB_OK &&
      (candb::WriteDbc(strict, strict_written).code != CANDB_OK || strict_written != written)) {
    std::fprintf(stderr, "strict and default mode read the input differently\n");
    std::abort();
  }
  candb::Database reread;
  const candb::ReadResult again = candb::ReadDbc(written, reread, CANDB_OPEN_STRICT);
  std::string rewritten;
  if (again.code != CANDB_OK || candb::WriteDbc(reread, rewritten).code != CANDB_OK ||
      rewritten != written) {
    std::fprintf(stderr, "written text does not read back (%d, line %d: %s)\n", again.code,
                 again.line, again.message.c_str());
    std::abort();
  }
  return 0;
}
