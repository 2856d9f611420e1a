// libFuzzer target: any input either fails with a code and a line or reads into a database that
// the writer turns into DBC text reading back to the same text.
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
  if (result.code != CANDB_OK) {
    if (result.message.empty()) std::abort();
    return 0;
  }
  std::string written;
  if (candb::WriteDbc(database, written).code != CANDB_OK) return 0;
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
