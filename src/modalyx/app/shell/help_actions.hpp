// The Help menu's pages: the user guide and the tutorials, shown from the program's "Manual"
// folder.
#pragma once

#include <filesystem>

#include "common/message_service.hpp"
#include "modalyx/app/shell/services.hpp"

namespace appshell {

inline constexpr const char* kManualFolder = "Manual";
inline constexpr const char* kUserGuidePage = "FRF_UserG.html";
inline constexpr const char* kTutorialsPage = "FRF_Master.html";
inline constexpr const char* kUserGuideError = "Can not open Modalyx user guide!";
inline constexpr const char* kTutorialsError = "Can not open Modalyx tutorials!";

class HelpActions {
 public:
  HelpActions(std::filesystem::path programFolder, HelpViewer& viewer,
              common::MessageService& messages);
  // False (the error shown) when the page is missing or cannot be shown.
  bool UserGuide();
  bool Tutorials();

 private:
  bool Show(const char* page, const char* error);

  std::filesystem::path programFolder_;
  HelpViewer& viewer_;
  common::MessageService& messages_;
};

}  // namespace appshell
