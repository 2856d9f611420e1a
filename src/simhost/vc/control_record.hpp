// Visual controls the host can place in its displays: their records under
// HKEY_LOCAL_MACHINE "Software\Quillon\VCs\<name>", creating a control through the loader, and
// where a control's picture is found.
//
// A record holds "GUID" (the class), "Name", "Version", "Vendor", the integers
// "MaxParameters" (channels a display may assign; 0 or missing = no limit), "Width", "Height"
// and "Columns", the flags "ExtendOnAdd", "DrawPosition" and "SupportsFreezeMode" (1 / 0) and
// "Bitmap" (the name of the control's picture, see ControlPicturePath).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/registry_store.hpp"
#include "host/guid.hpp"
#include "host/visual_control.hpp"
#include "simhost/plugins/registration.hpp"

namespace simhost::vc {

struct ControlRecord {
  Registration registration;
  host::Guid classId;
  std::string libraryPath;  // absolute
  std::int32_t maxParameters = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t columns = 0;
  bool extendOnAdd = false;
  bool drawPosition = false;
  bool supportsFreeze = false;
  std::string bitmap;

  std::string Label() const { return registration.Label(); }
};

struct ControlRecords {
  std::vector<ControlRecord> controls;  // in key order
  // One line per record that cannot be hosted: "Visual control '<name>': <why>".
  std::vector<std::string> errors;
};

// Every record below "Software\Quillon\VCs". A record with an unreadable GUID, without a
// registered library, with a relative library path or with a malformed number gives one error
// line; the others are read.
ControlRecords ReadControlRecords(common::RegistryStore& store);

// Checks one registration read by ReadRegistrations; raises std::runtime_error with the reason
// when it cannot be hosted.
ControlRecord ToControlRecord(const Registration& registration);

// The record of `classId`; null when none is listed.
const ControlRecord* FindControl(const std::vector<ControlRecord>& records,
                                 const host::Guid& classId);

// Maps the control's library (kept mapped) and creates one control through its class factory.
// Raises LoadError naming the step that failed, also when the object is not a visual control.
std::shared_ptr<host::IVisualControl> CreateControl(const ControlRecord& record);

// The control's picture: a PNG file beside its library, named after the library and the
// record's "Bitmap" value: "/opt/suite/gyrobal.so" with Bitmap "TEST" →
// "/opt/suite/gyrobal.TEST.png". Empty when the record names no picture.
std::filesystem::path ControlPicturePath(const ControlRecord& record);

}  // namespace simhost::vc
