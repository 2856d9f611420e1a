// Where the measure page takes its data from — live acquisition ("From measure") or a stored
// time-data file ("From stored data") — and the storing of time data on the channel-setup page.
#pragma once

#include <filesystem>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/program_settings.hpp"

namespace appshell {

inline constexpr const char* kDefaultTimeDataName = "test";
inline constexpr const char* kTimeDataExtension = ".qld";
inline constexpr const char* kTimeDataFilter = "Quillon data file|*.qld";
inline constexpr const char* kReplayDialogTitle = "Choose Quillon file for replaying";
inline constexpr const char* kOverwriteQuestion =
    "File already exists. Do you want to overwrite the file?";
inline constexpr const char* kStoreCaption = "Store time data";
inline constexpr const char* kStopStoringCaption = "Stop";

class DataSourceView {
 public:
  virtual ~DataSourceView() = default;
  virtual std::string FileNameText() const = 0;
  virtual void SetFileNameText(const std::string& text) = 0;
  virtual void SetFileNameRed(bool red) = 0;
  virtual void SetFileNameEnabled(bool enabled) = 0;
  // The folder of the time-data files, with a trailing separator.
  virtual void SetFilePathText(const std::string& text) = 0;
  virtual void SetSourceChecked(bool fromMeasure) = 0;
  // " &Measure " becomes "Calculate" for stored data and "Measure" back in live mode.
  virtual void SetMeasureButtonCaption(const std::string& caption) = 0;
  virtual void SetStoreControlsVisible(bool visible) = 0;
  virtual void SetStreamButtonCaption(const std::string& caption) = 0;
  // While storing: the page buttons, both source buttons, the file name, the span box and
  // the main menu are disabled.
  virtual void SetStoringLock(bool storing) = 0;
  virtual std::string StreamSpanText() const = 0;
};

class DataSource {
 public:
  DataSource(session::TController& controller, engine::TAveFRFCalc& calc,
             project::TFRFProject& project, session::WorkflowSettings& workflowSettings,
             project::ProgramSettings& settings, std::filesystem::path programFolder,
             DataSourceView& view, FileDialogs& dialogs, common::MessageService& messages);

  // Shows the start-up state: "From measure", the default name and the time-data folder.
  void Initiate();

  void MeasureRadioButtonClick();
  void LoadRadioButtonClick();
  void GotoMeasureMode();
  void LoadMeasurementButtonClick();
  void SetFileName(const std::string& path);
  void CheckFileName();
  void FileNameEditChange() { CheckFileName(); }
  void StreamButtonClick();

  bool FromMeasure() const { return settings_.fromMeasure; }
  bool Storing() const { return storing_; }
  // The folder of the time-data files with a trailing separator.
  const std::string& FilePath() const { return filePath_; }
  // Folder + name + ".qld".
  std::string DataFilePath() const;

 private:
  bool OpenDataFile(const std::string& path, const char* place);
  void StartStoring();
  void StopStoring();

  session::TController& controller_;
  engine::TAveFRFCalc& calc_;
  project::TFRFProject& project_;
  session::WorkflowSettings& settings_;
  project::ProgramSettings& programSettings_;
  std::filesystem::path programFolder_;
  DataSourceView& view_;
  FileDialogs& dialogs_;
  common::MessageService& messages_;
  std::string filePath_;
  bool storing_ = false;
};

}  // namespace appshell
