/*
 * Switches the main window's data source between live measuring and replaying a stored time-data
 * file, and starts and stops storing a live stream into such a file. The file is always folder
 * text, name field and extension joined together. CheckFileName marks the name red when a live
 * store would overwrite an existing file. The click handlers pass every exception to the error
 * report under their own place name. OpenDataFile and a cancelled dialog both return to live
 * measuring through GotoMeasureMode, and storing_ chooses whether the stream button starts or
 * stops storing.
 */
#include "modalyx/app/shell/data_source.hpp"

#include <cmath>
#include <exception>
#include <system_error>

#include "common/error_report.hpp"
#include "common/number_format.hpp"

namespace appshell {

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The file name without its last four characters (the extension of a time-data file).
std::string NameWithoutExtension(const fs::path& path) {
  const std::string name = path.filename().string();
  // For example "run1.qld" gives "run1". A name of four characters or fewer, such as ".qld", gives
  // an empty string.
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

}  // namespace

DataSource::DataSource(session::TController& controller, engine::TAveFRFCalc& calc,
                       project::TFRFProject& project, session::WorkflowSettings& workflowSettings,
                       project::ProgramSettings& settings, fs::path programFolder,
                       DataSourceView& view, FileDialogs& dialogs, common::MessageService& messages)
    : controller_(controller),
      calc_(calc),
      project_(project),
      settings_(workflowSettings),
      programSettings_(settings),
      programFolder_(std::move(programFolder)),
      view_(view),
      dialogs_(dialogs),
      messages_(messages),
      filePath_(project::FolderText(settings.defaultFilePath)) {}

// CheckFileName runs last because it reads the file name back from the view.
void DataSource::Initiate() {
  view_.SetFilePathText(filePath_);
  view_.SetFileNameText(kDefaultTimeDataName);
  view_.SetSourceChecked(true);
  view_.SetStreamButtonCaption(kStoreCaption);
  CheckFileName();
}

std::string DataSource::DataFilePath() const {
  // The name is read from the view on each call, so edits to the name field are always taken into
  // account.
  return filePath_ + view_.FileNameText() + kTimeDataExtension;
}

void DataSource::MeasureRadioButtonClick() {
  try {
    project_.StoredMode = false;
    GotoMeasureMode();
    // The host is asked to start its setup only when one exists. The file name is checked again
    // because live mode now risks overwriting.
    if (const auto& app = controller_.App()) app->StartSetup();
    CheckFileName();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.MeasureRadioButtonClick");
  }
}

void DataSource::GotoMeasureMode() {
  settings_.fromMeasure = true;
  project_.StoredMode = false;
  if (const auto& app = controller_.App()) app->CloseDataFile();
  view_.SetFileNameEnabled(true);
  view_.SetMeasureButtonCaption("Measure");
  view_.SetSourceChecked(true);
  view_.SetStoreControlsVisible(true);
}

// An existing file is opened directly. Otherwise the host is stopped and the replay dialog opens,
// which is reached with fromMeasure false. If the dialog is cancelled or the file refused,
// GotoMeasureMode sets fromMeasure to true again.
void DataSource::LoadRadioButtonClick() {
  try {
    project_.StoredMode = true;
    settings_.fromMeasure = false;
    view_.SetSourceChecked(false);
    const std::string path = DataFilePath();
    if (FileExists(path)) {
      if (!OpenDataFile(path, "MainForm.LoadRadioButtonClick")) return;
    } else {
      if (const auto& app = controller_.App()) app->Stop();
      LoadMeasurementButtonClick();
      if (settings_.fromMeasure) return;  // cancelled or refused: back in live mode
    }
    // Reached only with a file opened, or with no host to open it.
    view_.SetMeasureButtonCaption("Calculate");
    CheckFileName();
    view_.SetFileNameEnabled(false);
    view_.SetStoreControlsVisible(false);
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.LoadRadioButtonClick");
  }
}

// A file the host refuses falls back to live measuring like a cancelled dialog; the refusal
// is reported with its reason.
bool DataSource::OpenDataFile(const std::string& path, const char* place) {
  const auto& app = controller_.App();
  try {
    // With no host, the path counts as opened.
    if (app) app->OpenDataFile(path);
    return true;
  } catch (const std::exception& e) {
    GotoMeasureMode();
    CheckFileName();
    common::HandleException(e, place);
    return false;
  }
}

void DataSource::LoadMeasurementButtonClick() {
  try {
    // In live mode the button only chooses the file to store into, through a save dialog, and
    // opens nothing.
    if (settings_.fromMeasure) {
      const auto chosen = dialogs_.SaveFile("Time data file", kTimeDataFilter, filePath_,
                                            view_.FileNameText(), "qld");
      if (chosen) SetFileName(*chosen);
      return;
    }
    const auto chosen =
        dialogs_.OpenFile(kReplayDialogTitle, kTimeDataFilter, filePath_, view_.FileNameText());
    if (!chosen || !FileExists(*chosen)) {
      GotoMeasureMode();
      CheckFileName();
      return;
    }
    SetFileName(*chosen);
    if (!OpenDataFile(*chosen, "MainForm.LoadMeasurementButtonClick")) return;
    // Only the file name is kept with the results, not its folder.
    project_.Results.DataFileName = fs::path(*chosen).filename().string();
    // The file brings its own channels; the entries of the live channels no longer apply.
    calc_.Clear();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.LoadMeasurementButtonClick");
  }
}

// The folder becomes the new default and is remembered in the program settings. The name field
// gets the file name without its extension.
void DataSource::SetFileName(const std::string& path) {
  const fs::path file(path);
  filePath_ = project::FolderText(file.parent_path());
  view_.SetFilePathText(filePath_);
  programSettings_.defaultFilePath = filePath_;
  try {
    programSettings_.WriteDefaultFilePath(programFolder_);
  } catch (const std::exception&) {
    // The folder is only remembered for the next start; the choice itself stands.
  }
  view_.SetFileNameText(NameWithoutExtension(file));
  CheckFileName();
}

void DataSource::CheckFileName() {
  // Red only in live mode, where storing would overwrite the existing file.
  view_.SetFileNameRed(settings_.fromMeasure && FileExists(DataFilePath()));
}

void DataSource::StreamButtonClick() {
  try {
    if (storing_) {
      StopStoring();
    } else {
      StartStoring();
    }
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.StreamButtonClick");
  }
}

void DataSource::StartStoring() {
  const std::string path = DataFilePath();
  // When the file exists, any answer but Yes leaves the host untouched.
  if (FileExists(path) &&
      messages_.Show(common::MessageKind::kConfirmation, kOverwriteQuestion,
                     common::MessageButtons::kYesNo) != common::MessageAnswer::kYes) {
    return;
  }
  const auto& app = controller_.App();
  if (!app) return;
  app->CloseDataFile();
  app->SetStoreMode(true);
  try {
    const double span = common::StrToFloatP(view_.StreamSpanText());
    // The rate is 2.56 times the span, so 2000 gives 5120. A span of zero or less keeps the
    // current rate.
    if (span > 0) app->SetSampleRate(std::round(span * 2.56));
  } catch (const common::ConversionError&) {
    // An unreadable span leaves the rate as it is.
  }
  app->SetRunMode(host::kRunModeModalyx);
  try {
    app->StartStoring(path);
  } catch (...) {
    app->Stop();
    app->SetStoreMode(false);
    app->StartSetup();
    throw;
  }
  storing_ = true;
  view_.SetStreamButtonCaption(kStopStoringCaption);
  view_.SetStoringLock(true);
}

void DataSource::StopStoring() {
  // The flag, lock and caption are reset before the host is called, so the button can start
  // storing again even if a host call throws.
  storing_ = false;
  view_.SetStoringLock(false);
  view_.SetStreamButtonCaption(kStoreCaption);
  if (const auto& app = controller_.App()) {
    app->Stop();
    app->CloseDataFile();
    app->SetStoreMode(false);
    app->StartSetup();
  }
  CheckFileName();
}

}  // namespace appshell
