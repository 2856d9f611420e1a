// The universal-file commands of the menu: import, new and export of the test geometry, export
// of the measured functions (FRF, coherence, excitation spectra, or all three into one file)
// and their import, with the questions they ask and the pages they are offered on.
#pragma once

#include <functional>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/uff_functions.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appgeo {

// Captions and file-dialog titles of the commands.
inline constexpr const char* kUnvFilter = "Universal file|*.unv";
inline constexpr const char* kImportGeometryTitle = "Open geometry";
inline constexpr const char* kExportGeometryTitle = "Save geometry As";
inline constexpr const char* kImportFunctionsTitle = "Open measured functions";
inline constexpr const char* kExportAllTitle = "Save data As";
inline constexpr const char* kEmptyGeometryName = "empty.unv";
inline constexpr const char* kOverwriteQuestion =
    "File already exists. Do you want to overwrite the file?";
inline constexpr const char* kOverwriteOrAppendQuestion =
    "File already exists. Do you want to overwrite the file? (choosing No will append the data)";

// "Save FRF data As", "Save Coherence As", "Save Excitation data As".
std::string ExportFunctionsTitle(geometry::UffKind kind);

// What the commands ask of the window around them.
struct GeometryFileHooks {
  std::function<int()> currentPage;
  std::function<void(int)> showPage;
  // Stops a running animation and leaves the maximum-shape view.
  std::function<void()> stopAnimation;
  std::function<void()> scaleGeometryPanel;
  std::function<void()> openEditor;
  // The analysis page's "Delete all" (asks first); true when the results were cleared.
  std::function<bool()> clearAnalysis;
  // The analysis page shows the results anew.
  std::function<void()> updateAnalysis;
};

class GeometryFileCommands {
 public:
  GeometryFileCommands(project::TFRFProject& project, geometry::TUNVImport& geometry,
                       geometry::TUNVPointMaker& maker, appshell::FileDialogs& dialogs,
                       common::MessageService& messages, GeometryFileHooks hooks);

  // Import of a geometry is not offered on the channel set-up page; the function exports
  // only on the analysis page with at least one result.
  bool ImportGeometryEnabled(int page) const;
  bool ExportFunctionsEnabled(int page) const;

  void ImportGeometry();
  void NewGeometry();
  void ExportGeometry();
  void ExportFunctions(geometry::UffKind kind);
  void ExportAllData();
  void ImportFunctions();

 private:
  // The file chosen to write into, and whether to append to it (false: overwrite).
  struct Target {
    std::string file;
    bool append = false;
  };
  std::optional<Target> AskExportTarget(const std::string& title);
  geometry::UffResultSet ResultSet(geometry::UffKind kind) const;
  void AddExportedFile(const std::string& file);

  project::TFRFProject& project_;
  geometry::TUNVImport& geometry_;
  geometry::TUNVPointMaker& maker_;
  appshell::FileDialogs& dialogs_;
  common::MessageService& messages_;
  GeometryFileHooks hooks_;
};

}  // namespace appgeo
