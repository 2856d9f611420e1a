// Instrom: registers the vtusb driver package, copies the driver file, updates present
// Kivra and IRIG devices and marks absent ones for reinstallation.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace instrom {

struct Options {
  // The setup library, loaded at run time by this name.
  std::string setup_library = "libvtsetupapi.so";
};

// One installation pass. args[0] is the program, args[1] the optional driver folder.
// Progress goes to out; the result is always 0.
int Run(const std::vector<std::string>& args, std::ostream& out, const Options& options = {});

}  // namespace instrom
