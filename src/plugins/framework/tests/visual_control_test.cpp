// The test visual control through its library: registration record, the host's commands, the
// setup stream and the options panel.
#include "host/visual_control.hpp"

#include <gtest/gtest.h>

#include <QWidget>

#include "common/registry_store.hpp"
#include "common/stream.hpp"
#include "plugin_test_support.hpp"
#include "setup_blob.hpp"

namespace pluginfw::testing {
namespace {

// Counts Repaint calls so a test can check that command 2 repaints once; it offers no channels.
class FakeContext : public host::IVCContext {
 public:
  std::shared_ptr<host::IChannelList> Channels() const override { return nullptr; }
  void Repaint() override { ++repaints; }
  int repaints = 0;
};

class VisualControl : public ::testing::Test {
 protected:
  // Creates the widget application once for the suite, before any panel is shown.
  static void SetUpTestSuite() { EnsureApplication(); }
  static LoadedModule& Module() {
    // Loaded on first use and kept loaded for the rest of the process, so every test shares one
    // library.
    static LoadedModule module(TEST_VC_PATH);
    return module;
  }
  void SetUp() override {
    // Each test gets a fresh control, so the text starts at "initial" and no panel is up.
    control_ = std::dynamic_pointer_cast<host::IVisualControl>(Module().Create(kTestVCGuid));
    ASSERT_TRUE(control_);
  }
  host::Result Command(std::int32_t command, const host::Variant& parameter,
                       host::Variant* result = nullptr) {
    // Scratch result for commands whose output the test ignores.
    host::Variant ignored;
    return control_->ProcessCommand(command, parameter, result ? *result : ignored);
  }
  std::string StoredText() {
    host::Variant stream;
    EXPECT_EQ(Command(4, {}, &stream), host::kOk);
    common::MemoryStream s = VariantToStream(stream);
    // Skips the version, then reads the byte count and the text, in the layout SaveStream writes.
    common::ReadInt32(s);
    const auto bytes = common::ReadBytes(s, static_cast<std::size_t>(common::ReadInt32(s)));
    return std::string(bytes.begin(), bytes.end());
  }
  // Builds a stream in the control's layout with any version, so newer versions can be fed in.
  static host::Variant Stream(std::int32_t version, const std::string& text) {
    common::MemoryStream s;
    common::WriteInt32(s, version);
    common::WriteInt32(s, static_cast<std::int32_t>(text.size()));
    common::WriteBytes(s, text.data(), text.size());
    return StreamToVariant(s);
  }

  std::shared_ptr<host::IVisualControl> control_;
};

TEST_F(VisualControl, RegistersItsRecordAndClassKeys) {
  // Points the registry root at a temporary folder, so registration writes only there.
  TempFolderEnv registry("SUITE_REGISTRY_ROOT");
  ASSERT_EQ(Module().registerServer(), host::kOk);
  common::RegistryStore store(registry.Path());
  auto record = store.OpenKey("HKEY_LOCAL_MACHINE", kTestVCKey, false);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ReadString("GUID"), kTestVCGuid);
  EXPECT_EQ(record->ReadString("Name"), "TestVC");
  EXPECT_EQ(record->ReadString("Version"), "1.3");
  EXPECT_EQ(record->ReadString("Vendor"), "Quillon");
  EXPECT_EQ(record->ReadString("Bitmap"), "TEST");
  const struct {
    const char* name;
    std::int32_t value;
  } integers[] = {{"MaxParameters", 5},     {"Width", 700},     {"Height", 500},
                  {"Columns", 4},           {"ExtendOnAdd", 1}, {"DrawPosition", 1},
                  {"SupportsFreezeMode", 1}};
  for (const auto& i : integers) EXPECT_EQ(record->ReadInteger(i.name), i.value) << i.name;

  const std::string classKey = std::string("Software\\Classes\\CLSID\\") + kTestVCGuid;
  auto server = store.OpenKey("HKEY_LOCAL_MACHINE", classKey + "\\InprocServer32", false);
  ASSERT_TRUE(server);
  // The server key's default value must be the canonical path of the loaded library.
  EXPECT_EQ(server->ReadString(""), std::filesystem::canonical(TEST_VC_PATH).string());
  EXPECT_EQ(server->ReadString("ThreadingModel"), "Apartment");
  EXPECT_EQ(store.OpenKey("HKEY_LOCAL_MACHINE", classKey, false)->ReadString(""), "TestVCControl");

  // Unregistering must remove both the record key and the class key.
  ASSERT_EQ(Module().unregisterServer(), host::kOk);
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE", kTestVCKey));
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE", classKey));
}

TEST_F(VisualControl, AnswersTheHostsCommands) {
  host::Variant result;
  EXPECT_EQ(Command(0, {}, &result), host::kOk);
  EXPECT_EQ(result.AsInt(), 1);

  auto app = std::make_shared<PluginHostApp>();
  auto context = std::make_shared<FakeContext>();
  // Both references go in as IInterface, which the control casts back to IApp and IVCContext.
  EXPECT_EQ(Command(2, host::VariantArray{std::static_pointer_cast<host::IInterface>(app),
                                          std::static_pointer_cast<host::IInterface>(context)}),
            host::kOk);
  EXPECT_EQ(context->repaints, 1);

  // Command 21 writes into element 0, so the result is prepared as a one-element array.
  host::Variant height = host::VariantArray{host::Variant()};
  EXPECT_EQ(Command(21, {}, &height), host::kOk);
  EXPECT_EQ(height.AsArray().at(0).AsInt(), 400);
  // An unknown command still returns kOk.
  EXPECT_EQ(Command(99, {}), host::kOk);
}

TEST_F(VisualControl, SetupStreamRoundTripsAndRefusesNewerOrBrokenData) {
  ASSERT_EQ(Command(5, Stream(1, "loaded")), host::kOk);
  EXPECT_EQ(StoredText(), "loaded");

  auto scripted = std::make_shared<common::ScriptedMessageService>();
  // Captures the error message instead of showing it; uninstalled right after so later tests are
  // unaffected.
  runtime::InstallMessageService(scripted);
  // A newer version is no error for the host: kOk, one message, and the earlier text kept.
  EXPECT_EQ(Command(5, Stream(2, "future")), host::kOk);
  runtime::InstallMessageService(nullptr);
  ASSERT_EQ(scripted->messages.size(), 1u);
  EXPECT_EQ(scripted->messages[0].text, "Newer version of TestVC setup");
  EXPECT_EQ(StoredText(), "loaded");

  // Data that is not a byte stream, and a two-byte stream shorter than one int32, both end as
  // kUnexpected with the text unchanged.
  EXPECT_EQ(Command(5, std::string("not bytes")), host::kUnexpected);
  EXPECT_EQ(Command(5, host::Variant(host::ByteArray{1, 0})), host::kUnexpected);
  EXPECT_EQ(StoredText(), "loaded");
}

TEST_F(VisualControl, OptionsPanelShowsOnceInTheGivenWindow) {
  QWidget window;
  window.resize(300, 500);
  window.show();
  // The native window id goes in a one-element array, matching what command 19 reads.
  const host::Variant parent = host::VariantArray{static_cast<std::int64_t>(window.winId())};
  EXPECT_EQ(Command(19, parent), host::kOk);
  // Finding the page under window shows it was placed in the given parent.
  auto* panel = window.findChild<QWidget*>("TestVCOptions");
  ASSERT_NE(panel, nullptr);
  // Top-left placement puts the page at the window's origin.
  EXPECT_EQ(panel->pos(), QPoint(0, 0));
  EXPECT_EQ(Command(19, parent), host::kFalse);
  EXPECT_EQ(Command(20, {}), host::kOk);
  EXPECT_EQ(window.findChild<QWidget*>("TestVCOptions"), nullptr);
  // Hiding an already hidden panel still succeeds.
  EXPECT_EQ(Command(20, {}), host::kOk);
}

}  // namespace
}  // namespace pluginfw::testing
