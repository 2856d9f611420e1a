// The library's class, its registration record and its four entry points.
#include "gyrobal_vc.hpp"
#include "module_exports.hpp"

namespace gyrobal::vc {
namespace {

pluginfw::VCInfo GyrobalInfo() {
  using pluginfw::RegistryValue;
  return {"Gyrobal",
          "TestGyrobalVC",
          "gyrobal",
          host::Guid::Parse(kGyrobalGuid),
          {RegistryValue::Text("Name", "Gyrobal"), RegistryValue::Text("Version", "1.3"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("MaxParameters", 5),
           RegistryValue::Integer("Width", 700), RegistryValue::Integer("Height", 500),
           RegistryValue::Integer("Columns", 4), RegistryValue::Flag("ExtendOnAdd", true),
           RegistryValue::Flag("DrawPosition", true),
           RegistryValue::Flag("SupportsFreezeMode", true), RegistryValue::Text("Bitmap", "TEST")}};
}

pluginfw::TVCObjectFactory& Factory() {
  static pluginfw::TVCObjectFactory factory(
      GyrobalInfo(), pluginfw::MakeCreator<TGyrobalVC, host::IVisualControl>());
  return factory;
}

}  // namespace
}  // namespace gyrobal::vc

PLUGINFW_EXPORT_ENTRY_POINTS(gyrobal::vc::Factory());
