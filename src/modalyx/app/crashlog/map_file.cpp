/*
 * Keeps one process-wide link map, loaded from a compressed section of the program's own file, and
 * turns code addresses of the running program into procedure, unit and line text. All state lives
 * in a function-local static reached through State(): the parsed map, whether it loaded, a cached
 * title and the warning handler. LoadAndParseMapFile clears the old map, fetches bytes from a
 * source, inflates and parses them, and stores the new map only after that succeeds. Failures are
 * reported through the warning handler.
 */
#include "map_file.hpp"

#include <zlib.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "own_image.hpp"

namespace crashlog {
namespace {

struct MapState {
  LinkMap map;
  bool loaded = false;
  std::optional<std::string> title;
  WarningHandler warn;
};

void DefaultWarning(const std::string& caption, const std::string& text) {
  static std::once_flag shown;
  // call_once makes the default print only the first warning of the process; later ones are
  // dropped.
  std::call_once(shown, [&] { std::cerr << caption << ": " << text << std::endl; });
}

MapState& State() {
  static MapState state{{}, false, std::nullopt, DefaultWarning};
  return state;
}

void Warn(const std::string& text) {
  if (State().warn) State().warn(ApplicationTitle(), text);
}

}  // namespace

WarningHandler SetWarningHandler(WarningHandler handler) {
  WarningHandler previous = std::move(State().warn);
  // An empty handler is replaced by the default, so Warn always has one to call.
  State().warn = handler ? std::move(handler) : WarningHandler(DefaultWarning);
  return previous;
}

std::optional<std::string> ReadOwnMapSection() { return ReadOwnSection(kMapSectionName); }

std::string Inflate(const std::string& compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("zlib cannot be initialised");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  // Each round refills the 16 KiB buffer and keeps what inflate produced. If inflate reports no
  // progress with no input left, the data ended before the stream did, and the check below throws.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  // The message is copied before inflateEnd frees the stream's state.
  const std::string message = stream.msg ? stream.msg : "truncated stream";
  inflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("damaged zlib stream: " + message);
  return out;
}

bool LoadAndParseMapFile() { return LoadAndParseMapFile(ReadOwnMapSection); }

bool LoadAndParseMapFile(const MapSource& source) {
  // Clearing first means a failed load leaves no map marked as loaded.
  CleanUpMapFile();
  const std::optional<std::string> compressed = source();
  if (!compressed) {
    Warn(kMapNotFoundWarning);
    return false;
  }
  LinkMap map;
  try {
    std::istringstream text(Inflate(*compressed));
    map.Parse(text);
  } catch (const std::exception& e) {
    Warn(std::string("MAP file in EXE file cannot be read (") + e.what() +
         ").\r\nFaults will not be reported with full information");
    return false;
  }
  // The map is stored even when one of its tables is empty, but it counts as loaded only with all
  // three.
  State().loaded = map.Loaded();
  State().map = std::move(map);
  return State().loaded;
}

void CleanUpMapFile() {
  State().map.Clear();
  State().loaded = false;
}

bool MapLoaded() { return State().loaded; }

const LinkMap& ProgramMap() { return State().map; }

MapAddress GetMapAddressFromAddress(std::uintptr_t address) {
  const OwnImage& image = ThisProgram();
  // With base 0x555555554000 and code_offset 0x1000, address 0x555555555040 gives map address
  // 0x40.
  return MapAddress{address} - image.base - image.code_offset;
}

std::string GetModuleNameFromAddress(MapAddress m) {
  return State().map.GetModuleNameFromAddress(m);
}

std::string GetProcNameFromAddress(MapAddress m) { return State().map.GetProcNameFromAddress(m); }

std::string GetLineNumberFromAddress(MapAddress m) {
  return State().map.GetLineNumberFromAddress(m);
}

std::string GetExcStr(std::uintptr_t address) {
  const MapAddress m = GetMapAddressFromAddress(address);
  const std::string proc = GetProcNameFromAddress(m);
  const std::string line = GetLineNumberFromAddress(m);
  const std::string unit = GetModuleNameFromAddress(m);
  // The result is empty when no line is known, or when the unit carries the application's title as
  // its name.
  if (line.empty() || unit == ApplicationTitle()) return {};
  return proc + " (Unit: " + unit + ", Line " + line + ")";
}

const std::string& ApplicationTitle() {
  // The title is computed on first use unless SetApplicationTitle has already set it.
  if (!State().title) State().title = ProgramTitle();
  return *State().title;
}

void SetApplicationTitle(std::string title) { State().title = std::move(title); }

}  // namespace crashlog
