#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link_map.hpp"

namespace crashlog {

inline constexpr char kMapSectionName[] = "MAPFILE";
inline constexpr char kMapNotFoundWarning[] =
    "MAP file not found in EXE file.\r\nFaults will not be reported with full information";

// Shows a warning box; the window program replaces the default, which writes to stderr once.
using WarningHandler = std::function<void(const std::string& caption, const std::string& text)>;
WarningHandler SetWarningHandler(WarningHandler handler);

// Yields the zlib-compressed map, or none when the program carries no map.
using MapSource = std::function<std::optional<std::string>()>;
std::optional<std::string> ReadOwnMapSection();

// The program's link map, loaded once at start.
bool LoadAndParseMapFile();
bool LoadAndParseMapFile(const MapSource& source);
void CleanUpMapFile();
bool MapLoaded();
const LinkMap& ProgramMap();

// Code address of the running program -> offset within its code segment.
MapAddress GetMapAddressFromAddress(std::uintptr_t address);
std::string GetModuleNameFromAddress(MapAddress m);
std::string GetProcNameFromAddress(MapAddress m);
std::string GetLineNumberFromAddress(MapAddress m);

// "procedure (Unit: unit, Line n)" for a code address, or empty text.
std::string GetExcStr(std::uintptr_t address);

// Defaults to the program's file name without extension.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

// zlib stream -> bytes; raises std::runtime_error on a damaged stream.
std::string Inflate(const std::string& compressed);

}  // namespace crashlog
