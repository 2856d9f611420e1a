// "Test": a plugin built with the framework exactly like a product plugin, loaded by the tests
// with dlopen. Its engine keeps a label, a threshold and a poll count; the tests steer it
// through IPluginEvent (see test_identities.hpp).
#include <QLineEdit>
#include <QWidget>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/stream.hpp"
#include "module_exports.hpp"
#include "plugin.hpp"
#include "suite_runtime.hpp"
#include "test_identities.hpp"

namespace pluginfw::testing {
namespace {

// The registration tests read these values back from the record, in this order after the GUID.
PluginInfo TestPluginInfo() {
  return {"Test",
          "1.00",
          host::Guid::Parse(kTestPluginGuid),
          "Test",
          kTestPluginKey,
          {RegistryValue::Text("Name", "Test"), RegistryValue::Text("Version", "1.00"),
           RegistryValue::Text("Description", "Framework test plugin"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("Quillon version", 1),
           RegistryValue::Integer("TLB", 7)}};
}

// Written after the framework's own version; ReadEngine refuses any greater value.
constexpr std::int32_t kEngineVersion = 1;

class TestPlugin : public TPlugin {
 public:
  // kLogAndSucceed is the default, and PolicyFor below overrides it for each operation.
  TestPlugin() : TPlugin(TestPluginInfo(), {ErrorPolicy::kLogAndSucceed, true}) {}

  // After the fault check, a setup file requested through kEventLoadSetupInGetData is handed to
  // the host once. std::exchange empties the request first, so a later OnGetData does not repeat
  // it even if the host call throws.
  host::Result OnGetData() override {
    return Guard(Operation::kOnGetData, [&] {
      Trip(Operation::kOnGetData);
      if (setupToLoad_) {
        const std::string file = *std::exchange(setupToLoad_, std::nullopt);
        App()->LoadSetup(file);
      }
    });
  }
  host::Result OnBeforeStartAcq(std::int32_t) override {
    return Guard(Operation::kOnBeforeStartAcq, [&] { Trip(Operation::kOnBeforeStartAcq); });
  }
  host::Result OnOleMsg(std::int32_t, std::int32_t) override {
    return Guard(Operation::kOnOleMsg, [&] { Trip(Operation::kOnOleMsg); });
  }
  // Copies the label into the page's line edit only while a setup page exists.
  host::Result UpdateFrame() override {
    return Guard(Operation::kUpdateFrame, [&] {
      Trip(Operation::kUpdateFrame);
      if (auto* edit = LabelEdit()) edit->setText(QString::fromStdString(label_));
    });
  }

 protected:
  // Like a plugin that tells the host about refused acquisition and setup changes.
  ErrorPolicy PolicyFor(Operation op) const override {
    // kOnBeforeStartAcq and kOnStartSetup answer failures to the host; every other operation
    // reports and succeeds.
    switch (op) {
      case Operation::kOnBeforeStartAcq:
      case Operation::kOnStartSetup:
        return ErrorPolicy::kReturnFailure;
      default:
        return ErrorPolicy::kLogAndSucceed;
    }
  }

  void DoInitiate() override { Trip(Operation::kInitiate); }
  void DoStartAcq() override { Trip(Operation::kOnStartAcq); }
  void DoStopAcq() override { Trip(Operation::kOnStopAcq); }
  void DoStartSetup() override { Trip(Operation::kOnStartSetup); }

  // Each poll raises the count and reports it on the status channel. With reentry set, it fires
  // all timers from inside the poll, which the tests expect to add no nested poll.
  void Poll() override {
    ++polls_;
    ReportStatus(polls_);
    if (reentry_) runtime::FireTimers();
  }

  // Kind 5 and asynchronous; the name is what CountChannels in the tests looks for.
  void CreateOwnChannels() override {
    auto channel = AddOwnChannel(5, true);
    channel->SetName(kStatusChannelName);
    channel->SetUnit("-");
  }

  void WriteEngine(common::Stream& s) override {
    // Tripped before anything is written, so a faulted save writes no engine data.
    Trip(Operation::kSaveSetup);
    common::WriteInt32(s, kEngineVersion);
    common::WriteInt32(s, static_cast<std::int32_t>(label_.size()));
    common::WriteBytes(s, label_.data(), label_.size());
    common::WriteInt32(s, threshold_);
  }

  EngineRead ReadEngine(common::Stream& s) override {
    Trip(Operation::kLoadSetup);
    // A version above kEngineVersion stops the read before any field changes.
    if (common::ReadInt32(s) > kEngineVersion) return EngineRead::kNewerVersion;
    const std::int32_t length = common::ReadInt32(s);
    // Checked against the bytes left, so a corrupt length, negative or too large, is reported as a
    // stream error instead of reading past the data.
    if (length < 0 || length > s.Remaining()) {
      throw common::StreamError("Label length " + std::to_string(length) + " out of range");
    }
    const auto bytes = common::ReadBytes(s, static_cast<std::size_t>(length));
    // Read before assigning, so label_ and threshold_ change only when the whole record was read.
    const std::int32_t threshold = common::ReadInt32(s);
    label_.assign(bytes.begin(), bytes.end());
    threshold_ = threshold;
    return EngineRead::kAccepted;
  }

  void ResetSetup() override {
    // Tripped first, so a faulted NewSetup leaves the previous values in place.
    Trip(Operation::kNewSetup);
    label_ = "default";
    threshold_ = 10;
  }

  std::unique_ptr<QWidget> CreateSetupPage() override {
    auto page = std::make_unique<QWidget>();
    page->setObjectName("TestSetupPage");
    page->resize(320, 240);
    // Parented to the page, so it is destroyed with it; its initial text is the current label.
    auto* edit = new QLineEdit(QString::fromStdString(label_), page.get());
    edit->setObjectName("Label");
    return page;
  }
  void SetupPageClosing(QWidget&) override {
    // Tripped before reading the edit, so a faulted close discards the typed text.
    Trip(Operation::kHideFrame);
    label_ = LabelEdit()->text().toStdString();
  }

  std::unique_ptr<QWidget> CreateHardwarePage() override {
    auto page = std::make_unique<QWidget>();
    page->setObjectName("TestHardwarePage");
    return page;
  }

  void DoEvent(std::int32_t code, const host::Variant& value, host::Variant& result) override {
    switch (code) {
      case kEventArmFault:
        fault_ = value.AsArray().at(0).AsString();
        faultWithMessage_ = value.AsArray().at(1).AsBool();
        break;
      case kEventSetLabel:
        label_ = value.AsString();
        break;
      case kEventSetReentry:
        reentry_ = value.AsBool();
        break;
      case kEventQuery:
        // polls_ is an int, cast so the array holds int32 values like the threshold.
        result = host::VariantArray{label_, threshold_, static_cast<std::int32_t>(polls_)};
        break;
      case kEventLoadSetupInGetData:
        setupToLoad_ = value.AsString();
        break;
      case kEventAsk:
        result = static_cast<std::int32_t>(runtime::ShowMessage(
            common::MessageKind::kConfirmation, value.AsString(), common::MessageButtons::kYesNo));
        break;
      default:
        // Codes not handled here go to the base, which answers them as the skeleton test checks.
        TPlugin::DoEvent(code, value, result);
    }
  }

 private:
  // Throws only when the armed name matches this operation, and clears the arming before throwing,
  // so each fault fires once.
  void Trip(Operation op) {
    if (!fault_ || *fault_ != OperationName(op)) return;
    fault_.reset();
    if (faultWithMessage_) throw std::runtime_error(std::string("fault in ") + OperationName(op));
    throw 42;  // a failure that carries no message
  }

  std::optional<std::string> setupToLoad_;

  // Null whenever no setup page exists.
  QLineEdit* LabelEdit() const {
    return SetupPage() ? SetupPage()->findChild<QLineEdit*>("Label") : nullptr;
  }

  std::string label_ = "default";
  std::int32_t threshold_ = 10;
  int polls_ = 0;
  bool reentry_ = false;
  std::optional<std::string> fault_;
  bool faultWithMessage_ = true;
};

// A function-local static, built on first use and shared by every entry point.
TPluginObjectFactory& Factory() {
  static TPluginObjectFactory factory(TestPluginInfo(), MakeCreator<TestPlugin, host::IPlugin>());
  return factory;
}

}  // namespace
}  // namespace pluginfw::testing

// Exports the library's four entry points, all served by this factory.
PLUGINFW_EXPORT_ENTRY_POINTS(pluginfw::testing::Factory());
