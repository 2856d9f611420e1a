/*
 * Builds the text lines of the settings summary from the project's fields and a given date, and
 * writes them with CRLF line ends. The −1 markers become a start of 0, a stop at the full span, or
 * "not set" for the average count. Exported file names follow the fixed lines, skipping any text
 * already present.
 */
#include "modalyx/project/settings_summary.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "common/number_format.hpp"

namespace project {

namespace {
std::string DateText(const std::tm& t) {
  char text[40];
  // Day, month and year, zero-padded and dot-separated; tm_mon counts from 0 and tm_year from
  // 1900.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  return text;
}

// Locale-aware general format with precision 5.
std::string G5(float v) { return common::FormatGeneralLocal(v, 5); }
}  // namespace

std::vector<std::string> BuildSettingsSummary(const SummaryFields& f, const std::tm& today) {
  std::vector<std::string> lines = {
      "Modalyx 6.4 settings file",
      "Date: " + DateText(today),
      "",
      "Project: " + f.projectName,
      "",
      "Comment: ",
      "",
      "Frequency span: " + std::to_string(f.span),
      "Lines: " + std::to_string(f.lines),
      f.freqMin == -1 ? "Start frequency: 0" : "Start frequency: " + G5(f.freqMin),
      f.freqMax == -1 ? "Stop frequency: " + std::to_string(f.span)
                      : "Stop frequency: " + G5(f.freqMax),
      "",
      "Scope trigger value: " + G5(f.triggerLevel),
      "Scope trigger pretime: " + G5(f.pretrigger),
      "",
      std::string("Stop on overload: ") + (f.stopOnOverload ? "true" : "false"),
      f.stopAfterCount == -1 ? "Stop after x averages: not set"
                             : "Stop after x averages: " + std::to_string(f.stopAfterCount),
      "",
      f.frfMethod == 1   ? "FRF method: H2"
      : f.frfMethod == 2 ? "FRF method: Hv"
                         : "FRF calculation method: H1",
      "",
      "Exported files:",
  };
  for (const auto& file : f.exportedFiles) {
    // Each name is checked against all lines so far, so a repeated name appears once and a name
    // equal to a fixed line is skipped.
    if (!StringInList(lines, file)) lines.push_back(file);
  }
  lines.push_back("");
  return lines;
}

bool StringInList(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

void WriteSummaryFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  // Binary mode keeps the explicit "\r\n" from being translated again on platforms that convert
  // line ends.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create " + file.string());
  for (const auto& line : lines) out << line << "\r\n";
  // A failed flush throws after the file was already truncated, so the file may be left partly
  // written.
  if (!out.flush()) throw std::runtime_error("Cannot write " + file.string());
}

}  // namespace project
