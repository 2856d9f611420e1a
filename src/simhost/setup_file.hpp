// The host's setup file: a readable text of [sections] with "name = value" lines
// (docs/simhost.md describes every key).
#pragma once

#include <string>

#include "simhost/setup.hpp"

namespace simhost {

// Version 2 added the clock choice, plugin parts and displays; version 1 files are still read.
inline constexpr int kSetupFileVersion = 2;

std::string FormatSetup(const Setup& setup);
// Raises HostError with the line number and the fault for anything malformed.
Setup ParseSetup(const std::string& text, const std::string& origin);

// Writes through a temporary file so that a failed save leaves an existing file intact.
void SaveSetupFile(const std::string& path, const Setup& setup);
Setup LoadSetupFile(const std::string& path);

}  // namespace simhost
