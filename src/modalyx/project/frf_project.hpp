// The project a test engineer keeps: measurement parameters, the geometry file, the host's
// setup as it was when saved, the channel assignment, display settings and the names of the
// universal files exported from it, stored in the binary project file; and the results that
// confirming a measurement appends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/stream.hpp"
#include "host/app.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_result.hpp"

namespace project {

class TFRFProject {
 public:
  static constexpr std::int32_t kFileVersion = 8;

  // `app` may be null for a project that only reads and writes files without a host.
  TFRFProject(std::shared_ptr<host::IApp> app, engine::TAveFRFCalc& calc,
              std::filesystem::path programFolder);

  // Callbacks of the owner.
  std::function<void()> OnGeometryLoaded;
  // Write / read the content of the display section (the five graphs).
  std::function<void(common::Stream&)> OnWriteExtra;
  std::function<void(common::Stream&)> OnReadExtra;
  // The geometry reader of the owner: import a universal file / clear the geometry.
  std::function<void(const std::string&)> ImportGeometry;
  std::function<void()> ClearGeometry;

  std::string GeometryFile;
  bool StoredMode = false;
  std::uint8_t ScaleGeometry = 0;
  std::string SetupFolder;
  std::string DataFolder;
  std::string FileName;
  engine::TAveFRFCalc& Calc;
  TFRFData Results;
  TFRFData ExcResults;
  std::vector<float> MIF;
  std::vector<float> Significance;
  std::int32_t Span = 2000;
  float FreqMin = -1;
  float FreqMax = -1;
  std::int32_t Lines = 200;
  float TriggerLevel = 0;
  float Pretrigger = 0;
  std::uint8_t StopOnOverload = 0;
  std::int32_t StopAfterCount = -1;
  std::string ProjectName;
  std::vector<std::string> ExportedFiles;
  std::vector<std::string> SettingsText;

  void Clear();
  // Reads `FileName`; raises on a file that cannot be read (the project keeps what was
  // read up to the fault).
  void ReadSettings();
  // Writes `FileName` beside the old file and replaces it only when complete.
  void WriteSettings();
  // Returns the file version read.
  std::int32_t ReadFromStream(common::Stream& stream);
  void WriteToStream(common::Stream& stream);

  void LoadGeometry();
  void SetGeometrySetup(const std::string& file);
  void MakeDefaultSetup();
  // Appends the FRFs and coherences of every excitation/response pair of the calculator,
  // and one averaged excitation spectrum per excitation.
  void CopyDataToResults();
  void AddMIFData();
  void PrintToScreen();
  void PrintToFile(const std::filesystem::path& file);
  bool StringInList(const std::string& text) const;

 private:
  void WriteHostSetupSection(common::Stream& stream);
  void ReadHostSetupSection(common::Stream& stream);
  void WriteDisplaySection(common::Stream& stream);
  void ReadDisplaySection(common::Stream& stream);
  void AppendExcitationSpectra(double sampleRate);

  std::shared_ptr<host::IApp> app_;
  std::filesystem::path programFolder_;
};

}  // namespace project
