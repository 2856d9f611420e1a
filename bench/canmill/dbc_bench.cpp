// Prints "dbc parse_mb_per_s=<rate> messages=5000": how fast the DBC reader turns text into a
// database, measured over repeated reads of one generated file held in memory.
#include <chrono>
#include <cstdio>
#include <string>

#include "database.hpp"
#include "dbc_reader.hpp"
#include "dbc_writer.hpp"

namespace {

constexpr int kMessages = 5000;
constexpr int kSignals = 10;

std::string GeneratedDbc() {
  std::string text = "VERSION \"bench\"\n\nNS_ :\n\tCM_\n\tBA_\n\nBS_:\n\nBU_: Ecu1 Ecu2 Ecu3\n\n";
  for (int m = 0; m < kMessages; ++m) {
    const unsigned id = m < 2000 ? static_cast<unsigned>(m) : 0x80000000u + m;
    text += "BO_ " + std::to_string(id) + " Message" + std::to_string(m) + ": 8 Ecu1\n";
    for (int s = 0; s < kSignals; ++s) {
      const bool intel = s % 2 == 0;
      text += " SG_ Signal" + std::to_string(s) + " : " + std::to_string(s * 6 + (intel ? 0 : 5)) +
              "|6@" + (intel ? "1+" : "0-") + " (0.125,-" + std::to_string(s) + ") [-" +
              std::to_string(s) + "|" + std::to_string(7.875 - s) + "] \"km/h\" Ecu2,Ecu3\n";
    }
    text += "\n";
  }
  text += "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n";
  for (int m = 0; m < kMessages; m += 10) {
    const unsigned id = m < 2000 ? static_cast<unsigned>(m) : 0x80000000u + m;
    text += "CM_ BO_ " + std::to_string(id) + " \"Generated frame " + std::to_string(m) + "\";\n";
    text += "BA_ \"GenMsgCycleTime\" BO_ " + std::to_string(id) + " 100;\n";
    text += "VAL_ " + std::to_string(id) + " Signal0 0 \"Zero\" 1 \"One\" ;\n";
  }
  return text;
}

}  // namespace

int main() {
  const std::string text = GeneratedDbc();
  using Clock = std::chrono::steady_clock;
  double bytes = 0.0;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  int rounds = 0;
  while (rounds < 3 || elapsed < std::chrono::seconds(2)) {
    candb::Database database;
    const candb::ReadResult result = candb::ReadDbc(text, database, CANDB_OPEN_DEFAULT);
    if (result.code != CANDB_OK || database.messages.size() != kMessages) {
      std::fprintf(stderr, "generated database did not read: line %d: %s\n", result.line,
                   result.message.c_str());
      return 1;
    }
    bytes += static_cast<double>(text.size());
    ++rounds;
    elapsed = Clock::now() - start;
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  std::printf("dbc parse_mb_per_s=%.1f messages=%d\n", bytes / seconds / 1e6, kMessages);
  return 0;
}
