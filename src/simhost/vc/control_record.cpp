/*
 * Turns registry registrations of visual controls into ControlRecords and checks their GUID,
 * library path, integer values and flag values. ReadControlRecords records each failing
 * registration as an error message and goes on with the rest. CreateControl loads the named
 * library and requires the created object to be a visual control. ControlPicturePath works out a
 * picture file that lies beside the library.
 */
#include "simhost/vc/control_record.hpp"

#include <charconv>
#include <stdexcept>

#include "host/host_error.hpp"
#include "simhost/plugins/library_loader.hpp"

namespace simhost::vc {
namespace {

// A missing or empty value gives 0. Trailing text such as "12px", negative numbers and anything
// outside int32 (from_chars then reports an error) throw an error naming the value.
std::int32_t IntegerValue(const Registration& r, const std::string& name) {
  const auto it = r.values.find(name);
  if (it == r.values.end() || it->second.empty()) return 0;
  const std::string& text = it->second;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    throw std::runtime_error("value \"" + name + "\" = '" + text +
                             "' is not a number of 0 or more");
  }
  return value;
}

// Empty, "0" and "false" mean false, while "1", "-1" and "true" mean true. The match is
// case-sensitive, so "True" throws.
bool FlagValue(const Registration& r, const std::string& name) {
  const auto it = r.values.find(name);
  if (it == r.values.end() || it->second.empty() || it->second == "0" ||
      it->second == "false") {
    return false;
  }
  if (it->second == "1" || it->second == "-1" || it->second == "true") return true;
  throw std::runtime_error("value \"" + name + "\" = '" + it->second + "' is not a flag");
}

}  // namespace

ControlRecord ToControlRecord(const Registration& registration) {
  ControlRecord c;
  c.registration = registration;
  try {
    // A GUID that cannot be parsed becomes a runtime_error that quotes the registration's text.
    c.classId = host::Guid::Parse(registration.guidText);
  } catch (const host::HostError&) {
    throw std::runtime_error("GUID '" + registration.guidText + "' cannot be read");
  }
  if (!registration.libraryPath || registration.libraryPath->empty()) {
    throw std::runtime_error("class " + c.classId.ToString() + " names no library");
  }
  c.libraryPath = *registration.libraryPath;
  // Relative library paths are refused, so the library loaded never depends on the current
  // directory.
  if (!std::filesystem::path(c.libraryPath).is_absolute()) {
    throw std::runtime_error("library path '" + c.libraryPath + "' is not absolute");
  }
  c.maxParameters = IntegerValue(registration, "MaxParameters");
  c.width = IntegerValue(registration, "Width");
  c.height = IntegerValue(registration, "Height");
  c.columns = IntegerValue(registration, "Columns");
  c.extendOnAdd = FlagValue(registration, "ExtendOnAdd");
  c.drawPosition = FlagValue(registration, "DrawPosition");
  c.supportsFreeze = FlagValue(registration, "SupportsFreezeMode");
  if (const auto it = registration.values.find("Bitmap"); it != registration.values.end()) {
    c.bitmap = it->second;
  }
  return c;
}

ControlRecords ReadControlRecords(common::RegistryStore& store) {
  ControlRecords out;
  for (const Registration& r : ReadRegistrations(store, kControlListKey)) {
    try {
      out.controls.push_back(ToControlRecord(r));
    } catch (const std::exception& error) {
      // The message names the registration by its label, and the loop goes on with the next
      // registration.
      out.errors.push_back("Visual control '" + r.Label() + "': " + error.what());
    }
  }
  return out;
}

const ControlRecord* FindControl(const std::vector<ControlRecord>& records,
                                 const host::Guid& classId) {
  for (const ControlRecord& r : records) {
    // The first record with the class id is returned. The pointer points into `records` and stays
    // valid only while that vector is unchanged.
    if (r.classId == classId) return &r;
  }
  return nullptr;
}

std::shared_ptr<host::IVisualControl> CreateControl(const ControlRecord& record) {
  const ServerLibrary& library = OpenServerLibrary(record.libraryPath);
  auto object = CreateServerObject(library, record.classId);
  // A created object that does not implement IVisualControl throws LoadError, naming the class and
  // the library.
  auto control = std::dynamic_pointer_cast<host::IVisualControl>(object);
  if (!control) {
    throw LoadError("the object of class " + record.classId.ToString() + " in '" +
                    record.libraryPath + "' is no visual control");
  }
  return control;
}

std::filesystem::path ControlPicturePath(const ControlRecord& record) {
  // Without a Bitmap value there is no picture, and the result is an empty path.
  if (record.bitmap.empty()) return {};
  const std::filesystem::path library(record.libraryPath);
  // A library /a/b/gauge.so with Bitmap "dial" gives /a/b/gauge.dial.png.
  return library.parent_path() /
         (library.stem().string() + "." + record.bitmap + ".png");
}

}  // namespace simhost::vc
