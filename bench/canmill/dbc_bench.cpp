// Prints how fast the DBC reader turns text into a database, measured over repeated reads of a
// generated file of 5 000 messages held in memory:
//   dbc parse_mb_per_s=<rate> messages=5000         default mode (the figure kept since the start)
//   dbc strict_parse_mb_per_s=<rate> messages=5000  the same file, strict mode
//   dbc loose_parse_mb_per_s=<rate> messages=5000   default mode, a file with the loose forms that
//                                                   the default mode tolerates, one warning each
#include <chrono>
#include <cstdio>
#include <string>

#include "database.hpp"
#include "dbc_reader.hpp"
#include "dbc_writer.hpp"

namespace {

constexpr int kMessages = 5000;
constexpr int kSignals = 10;

// With `loose`, every tenth message has a comment line, a name beginning with a digit, a signal
// name longer than 32 characters and a bare 'm', and the attribute limits are floating-point.
std::string GeneratedDbc(bool loose) {
  std::string text = "VERSION \"bench\"\n\nNS_ :\n\tCM_\n\tBA_\n\nBS_:\n\nBU_: Ecu1 Ecu2 Ecu3\n\n";
  for (int m = 0; m < kMessages; ++m) {
    const unsigned id = m < 2000 ? static_cast<unsigned>(m) : 0x80000000u + m;
    const bool odd = loose && m % 10 == 5;
    if (odd) text += "// message " + std::to_string(m) + "\n";
    text += "BO_ " + std::to_string(id) + (odd ? " 0_Message" : " Message") + std::to_string(m) +
            ": 8 Ecu1\n";
    for (int s = 0; s < kSignals; ++s) {
      const bool intel = s % 2 == 0;
      std::string name = "Signal" + std::to_string(s);
      if (odd && s == 1) name = "SignalWithANameLongerThanTheFieldsHold" + std::to_string(s);
      text += " SG_ " + name + (odd && s == 2 ? " m" : "") + " : " +
              std::to_string(s * 6 + (intel ? 0 : 5)) + "|6@" + (intel ? "1+" : "0-") +
              " (0.125,-" + std::to_string(s) + ") [-" + std::to_string(s) + "|" +
              std::to_string(7.875 - s) + "] \"km/h\" Ecu2,Ecu3\n";
    }
    text += "\n";
  }
  text += loose ? "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 6.5535e+04;\n"
                : "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n";
  for (int m = 0; m < kMessages; m += 10) {
    const unsigned id = m < 2000 ? static_cast<unsigned>(m) : 0x80000000u + m;
    text += "CM_ BO_ " + std::to_string(id) + " \"Generated frame " + std::to_string(m) + "\";\n";
    text += "BA_ \"GenMsgCycleTime\" BO_ " + std::to_string(id) + " 100;\n";
    text += "VAL_ " + std::to_string(id) + " Signal0 0 \"Zero\" 1 \"One\" ;\n";
  }
  return text;
}

double Rate(const std::string& text, int flags, size_t warnings) {
  using Clock = std::chrono::steady_clock;
  double bytes = 0.0;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  int rounds = 0;
  while (rounds < 3 || elapsed < std::chrono::seconds(2)) {
    candb::Database database;
    const candb::ReadResult result = candb::ReadDbc(text, database, flags);
    if (result.code != CANDB_OK || database.messages.size() != kMessages ||
        result.warnings.size() != warnings) {
      std::fprintf(stderr, "generated database did not read: line %d: %s\n", result.line,
                   result.message.c_str());
      return -1.0;
    }
    bytes += static_cast<double>(text.size());
    ++rounds;
    elapsed = Clock::now() - start;
  }
  return bytes / std::chrono::duration<double>(elapsed).count() / 1e6;
}

}  // namespace

int main() {
  const std::string text = GeneratedDbc(false);
  const std::string loose = GeneratedDbc(true);
  const struct {
    const char* figure;
    const std::string& text;
    int flags;
    size_t warnings;
  } runs[] = {{"parse_mb_per_s", text, CANDB_OPEN_DEFAULT, 0},
              {"strict_parse_mb_per_s", text, CANDB_OPEN_STRICT, 0},
              {"loose_parse_mb_per_s", loose, CANDB_OPEN_DEFAULT, kMessages / 10 * 4 + 1}};
  for (const auto& run : runs) {
    const double rate = Rate(run.text, run.flags, run.warnings);
    if (rate < 0) return 1;
    std::printf("dbc %s=%.1f messages=%d\n", run.figure, rate, kMessages);
    std::fflush(stdout);
  }
  return 0;
}
