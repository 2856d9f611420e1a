// "TestVC": a visual control built with the framework like a product control, loaded by the
// tests with dlopen. It answers the identity command, keeps the host references, stores a text
// in its setup stream and shows an options panel.
#include <QWidget>
#include <optional>

#include "common/stream.hpp"
#include "host/visual_control.hpp"
#include "module_exports.hpp"
#include "page_slot.hpp"
#include "setup_blob.hpp"
#include "suite_runtime.hpp"
#include "test_identities.hpp"

namespace pluginfw::testing {
namespace {

// Registration record: the three name strings, the class GUID and the values written under the
// record key; the tests read the flags back as the integer 1.
VCInfo TestVCInfo() {
  return {"TestVC",
          "TestVCControl",
          "TestVC",
          host::Guid::Parse(kTestVCGuid),
          {RegistryValue::Text("Name", "TestVC"), RegistryValue::Text("Version", "1.3"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("MaxParameters", 5),
           RegistryValue::Integer("Width", 700), RegistryValue::Integer("Height", 500),
           RegistryValue::Integer("Columns", 4), RegistryValue::Flag("ExtendOnAdd", true),
           RegistryValue::Flag("DrawPosition", true),
           RegistryValue::Flag("SupportsFreezeMode", true), RegistryValue::Text("Bitmap", "TEST")}};
}

// Setup stream layout shared by SaveStream and LoadStream: an int32 version, an int32 byte count,
// then the text bytes. A version above this one is refused.
constexpr std::int32_t kStreamVersion = 1;

class TestVisualControl : public host::IVisualControl {
 public:
  // Any exception from a command, such as an out-of-range array index or a stream error, becomes
  // kUnexpected so none escapes into the host.
  host::Result ProcessCommand(std::int32_t command, const host::Variant& parameter,
                              host::Variant& result) override {
    try {
      return Dispatch(command, parameter, result);
    } catch (...) {
      return host::kUnexpected;
    }
  }

 private:
  host::Result Dispatch(std::int32_t command, const host::Variant& parameter,
                        host::Variant& result) {
    switch (command) {
      case 0:
        result = std::int32_t{1};
        return host::kOk;
      case 2:
        // Command 2 expects an array with the application at index 0 and the context at index 1; a
        // shorter array throws and ends as kUnexpected.
        app_ = parameter.AsArray().at(0).AsInterface<host::IApp>();
        context_ = parameter.AsArray().at(1).AsInterface<host::IVCContext>();
        if (context_) context_->Repaint();
        return host::kOk;
      case 4:
        result = SaveStream();
        return host::kOk;
      case 5:
        LoadStream(parameter);
        return host::kOk;
      case 19:
        // The parent window comes from element 0; kFalse means the panel was already shown.
        return ShowPanel(WindowHandleFrom(parameter.AsArray().at(0))) ? host::kOk : host::kFalse;
      case 20:
        panel_.Hide();
        return host::kOk;
      case 21:
        // Writes into element 0 of the array already in result, so the caller must pass a
        // non-empty array.
        result.AsArray().at(0) = std::int32_t{400};
        return host::kOk;
      // Unknown commands succeed and leave result untouched.
      default:
        return host::kOk;
    }
  }

  host::Variant SaveStream() const {
    common::MemoryStream s;
    common::WriteInt32(s, kStreamVersion);
    common::WriteInt32(s, static_cast<std::int32_t>(text_.size()));
    common::WriteBytes(s, text_.data(), text_.size());
    return StreamToVariant(s);
  }

  void LoadStream(const host::Variant& parameter) {
    common::MemoryStream s = VariantToStream(parameter);
    if (common::ReadInt32(s) > kStreamVersion) {
      runtime::ShowMessage(common::MessageKind::kError, "Newer version of TestVC setup");
      return;
    }
    const std::int32_t length = common::ReadInt32(s);
    // The length is checked before any read or assignment, so a broken stream throws, leaves text_
    // as it was and reaches the host as kUnexpected.
    if (length < 0 || length > s.Remaining()) throw common::StreamError("Bad text length");
    const auto bytes = common::ReadBytes(s, static_cast<std::size_t>(length));
    text_.assign(bytes.begin(), bytes.end());
  }

  bool ShowPanel(host::WindowHandle parent) {
    if (panel_.IsShown()) return false;
    auto page = std::make_unique<QWidget>();
    // The tests find the page among the parent's children by this name.
    page->setObjectName("TestVCOptions");
    page->resize(174, 400);
    panel_.Show(parent, std::move(page));
    return true;
  }

  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<host::IVCContext> context_;
  std::string text_ = "initial";
  PageSlot panel_{PageSlot::Placement::kTopLeft};
};

// Built on first call and kept for the library's lifetime, pairing the record with a creator for
// TestVisualControl.
TVCObjectFactory& Factory() {
  static TVCObjectFactory factory(TestVCInfo(),
                                  MakeCreator<TestVisualControl, host::IVisualControl>());
  return factory;
}

}  // namespace
}  // namespace pluginfw::testing

PLUGINFW_EXPORT_ENTRY_POINTS(pluginfw::testing::Factory());
