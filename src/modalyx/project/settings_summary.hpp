// The settings summary of a project: the lines shown in the print preview of the analysis
// page, saved as a text file or printed.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace project {

struct SummaryFields {
  std::string projectName;
  std::int32_t span = 0;
  std::int32_t lines = 0;
  float freqMin = -1;
  float freqMax = -1;
  float triggerLevel = 0;
  float pretrigger = 0;
  bool stopOnOverload = false;
  std::int32_t stopAfterCount = -1;
  std::uint8_t frfMethod = 0;  // 0 H1, 1 H2, 2 Hv
  std::vector<std::string> exportedFiles;
};

// One entry per line ("" is an empty line), dated `today`.
std::vector<std::string> BuildSettingsSummary(const SummaryFields& fields, const std::tm& today);
// True when `text` is one of the lines.
bool StringInList(const std::vector<std::string>& lines, const std::string& text);
// Writes the lines to a text file, replacing it; raises std::runtime_error on failure.
void WriteSummaryFile(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace project
