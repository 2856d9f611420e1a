/*
 * Carries out the universal-file menu commands against the project, the geometry and the point
 * maker. Files are chosen through the file dialogs, questions go through the message service, and
 * the window is driven through hooks, any of which may be empty. Commands that change or write the
 * geometry stop the animation first, and those that change it rescale the geometry panel
 * afterwards. The function exports share AskExportTarget, which checks page and results, picks the
 * file and settles overwrite or append, and ResultSet, which picks the data by kind. Each
 * successful export records the file once in the project's exported-file list.
 */
#include "modalyx/app/geoview/geometry_files.hpp"

#include <algorithm>
#include <filesystem>

#include "modalyx/app/shell/page_machine.hpp"

namespace appgeo {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& file) {
  std::error_code ec;
  // The error_code overload keeps a failing check from throwing; an error counts as the file not
  // existing.
  return fs::exists(file, ec);
}

void Call(const std::function<void()>& hook) {
  // An empty hook is skipped.
  if (hook) hook();
}

}  // namespace

std::string ExportFunctionsTitle(geometry::UffKind kind) {
  switch (kind) {
    case geometry::kUffCoherence:
      return "Save Coherence As";
    case geometry::kUffExcitation:
      return "Save Excitation data As";
    case geometry::kUffFrf:
      // kUffFrf, and any value not listed, falls through to the FRF title.
      break;
  }
  return "Save FRF data As";
}

GeometryFileCommands::GeometryFileCommands(project::TFRFProject& project,
                                           geometry::TUNVImport& geometry,
                                           geometry::TUNVPointMaker& maker,
                                           appshell::FileDialogs& dialogs,
                                           common::MessageService& messages,
                                           GeometryFileHooks hooks)
    : project_(project),
      geometry_(geometry),
      maker_(maker),
      dialogs_(dialogs),
      messages_(messages),
      hooks_(std::move(hooks)) {}

bool GeometryFileCommands::ImportGeometryEnabled(int page) const {
  return page != appshell::kChannelSetupPage;
}

bool GeometryFileCommands::ExportFunctionsEnabled(int page) const {
  return page == appshell::kAnalysePage && project_.Results.Count() > 0;
}

void GeometryFileCommands::ImportGeometry() {
  // Without a currentPage hook the page check is skipped.
  if (hooks_.currentPage && !ImportGeometryEnabled(hooks_.currentPage())) return;
  Call(hooks_.stopAnimation);
  const auto file = dialogs_.OpenFile(kImportGeometryTitle, kUnvFilter, project_.SetupFolder, "");
  if (!file) return;
  const std::string previous = project_.GeometryFile;
  try {
    project_.SetGeometrySetup(*file);
  } catch (...) {
    // A file that cannot be read must not cost the geometry shown: the project keeps its
    // former file, which is read again, and the error goes on to be reported.
    project_.GeometryFile = previous;
    try {
      // With no former file name there is nothing to read again, so the geometry is cleared
      // instead. A second failure is swallowed so that the first error is the one rethrown.
      if (previous.empty()) {
        geometry_.ClearGeometry();
      } else {
        project_.LoadGeometry();
      }
    } catch (...) {
    }
    Call(hooks_.scaleGeometryPanel);
    throw;
  }
  Call(hooks_.scaleGeometryPanel);
}

void GeometryFileCommands::NewGeometry() {
  Call(hooks_.stopAnimation);
  geometry_.ClearGeometry();
  // The cleared geometry is the new one: the name is set without reading a file of that
  // name, which could hold an older geometry.
  project_.GeometryFile = (fs::path(project_.SetupFolder) / kEmptyGeometryName).string();
  // The page changes only when both hooks are set. From any page other than measure, analysis or
  // points set-up, the points set-up page is shown.
  if (hooks_.currentPage && hooks_.showPage) {
    const int page = hooks_.currentPage();
    if (page != appshell::kMeasurePage && page != appshell::kAnalysePage &&
        page != appshell::kPointsSetupPage) {
      hooks_.showPage(appshell::kPointsSetupPage);
    }
  }
  Call(hooks_.scaleGeometryPanel);
  Call(hooks_.openEditor);
}

void GeometryFileCommands::ExportGeometry() {
  const auto file = dialogs_.SaveFile(kExportGeometryTitle, kUnvFilter, project_.SetupFolder,
                                      "", "unv");
  if (!file) return;
  // The question is asked only for an existing file; any answer other than Yes cancels before the
  // animation is stopped or anything is written.
  if (Exists(*file) &&
      messages_.Show(common::MessageKind::kConfirmation, kOverwriteQuestion,
                     common::MessageButtons::kYesNo) != common::MessageAnswer::kYes) {
    return;
  }
  Call(hooks_.stopAnimation);
  if (!maker_.GeoExport(*file)) return;
  AddExportedFile(*file);
  // The folder is remembered for the next dialog only after the write succeeded.
  project_.SetupFolder = fs::path(*file).parent_path().string();
}

std::optional<GeometryFileCommands::Target> GeometryFileCommands::AskExportTarget(
    const std::string& title) {
  if (hooks_.currentPage && !ExportFunctionsEnabled(hooks_.currentPage())) return std::nullopt;
  // Checked again because without a currentPage hook the check above is skipped.
  if (project_.Results.Count() == 0) return std::nullopt;
  const auto file = dialogs_.SaveFile(title, kUnvFilter, project_.DataFolder, "", "unv");
  if (!file) return std::nullopt;
  Target target{*file, false};
  if (Exists(*file)) {
    // Yes overwrites (append stays false) and No appends; a new file is always written afresh.
    target.append = messages_.Show(common::MessageKind::kConfirmation, kOverwriteOrAppendQuestion,
                                   common::MessageButtons::kYesNo) == common::MessageAnswer::kNo;
  }
  return target;
}

geometry::UffResultSet GeometryFileCommands::ResultSet(geometry::UffKind kind) const {
  // Excitation reads ExcResults. FRF and coherence both read Results and differ only in the kind
  // passed to ExportToUFF.
  const project::TFRFData& results =
      kind == geometry::kUffExcitation ? project_.ExcResults : project_.Results;
  // The export range is the analysis display's saved zoom range (−1: not set).
  return geometry::UffResultSet{results, project_.ProjectName, "", project_.FreqMin,
                                project_.FreqMax};
}

void GeometryFileCommands::ExportFunctions(geometry::UffKind kind) {
  const auto target = AskExportTarget(ExportFunctionsTitle(kind));
  if (!target) return;
  geometry::UffResultSet set = ResultSet(kind);
  if (geometry::ExportToUFF(set, target->file, target->append, kind)) {
    AddExportedFile(target->file);
  }
}

void GeometryFileCommands::ExportAllData() {
  const auto target = AskExportTarget(kExportAllTitle);
  if (!target) return;
  bool append = target->append;
  // After the first set is written, append becomes true so later kinds join the same file. For
  // example, with overwrite chosen, FRF overwrites the file and coherence and excitation are added
  // after it. Empty sets are skipped and write nothing, and a failed write stops the loop without
  // recording the file.
  for (const geometry::UffKind kind :
       {geometry::kUffFrf, geometry::kUffCoherence, geometry::kUffExcitation}) {
    geometry::UffResultSet set = ResultSet(kind);
    if (set.results.Count() == 0) continue;
    if (!geometry::ExportToUFF(set, target->file, append, kind)) return;
    append = true;
  }
  AddExportedFile(target->file);
}

void GeometryFileCommands::ImportFunctions() {
  // The analysis page is shown even if the dialog is then cancelled.
  if (hooks_.showPage) hooks_.showPage(appshell::kAnalysePage);
  Call(hooks_.stopAnimation);
  const auto file =
      dialogs_.OpenFile(kImportFunctionsTitle, kUnvFilter, project_.DataFolder, "");
  if (!file) return;
  // Declining to delete the results present ends the import: nothing is mixed or lost.
  if (project_.Results.Count() > 0 && !(hooks_.clearAnalysis && hooks_.clearAnalysis())) return;
  // −1 marks the range as not set before the import fills it.
  project_.FreqMin = -1;
  project_.FreqMax = -1;
  geometry::ImportUFF(project_.Results, project_.FreqMin, project_.FreqMax, *file);
  project_.AddMIFData();
  // Function files written here hold no nodes; reading such a file as the geometry would
  // replace the geometry shown by an empty one.
  if (geometry::HoldsNodeDataset(*file)) project_.SetGeometrySetup(*file);
  Call(hooks_.scaleGeometryPanel);
  Call(hooks_.updateAnalysis);
}

void GeometryFileCommands::AddExportedFile(const std::string& file) {
  auto& files = project_.ExportedFiles;
  // The linear search keeps each path in the list at most once.
  if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
}

}  // namespace appgeo
