// What the program is told on its command line, and the folders it keeps below its program
// folder.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace appshell {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StartOptions {
  // The setup the host starts with (and that a new host setup restores); empty: the host's
  // own default.
  std::string hostSetup;
  // Where "setup.ini", "ErrorLog.txt", "Manual", "data" and "setups" live; empty: the
  // executable's folder.
  std::filesystem::path programFolder;
  bool help = false;
  // For the start-up benchmark: print "first-paint" once the first page is painted, then end.
  bool quitAfterFirstPaint = false;
};

// Understands --host-setup <file>, --program-folder <folder>, --quit-after-first-paint and
// --help; raises UsageError
// for anything else.
StartOptions ParseCommandLine(const std::vector<std::string>& arguments);
std::string Usage();

// Creates "Manual", "data" and "setups" below the program folder (those that exist stay).
// Raises std::filesystem::filesystem_error when one cannot be created.
void CreateProgramFolders(const std::filesystem::path& programFolder);

}  // namespace appshell
