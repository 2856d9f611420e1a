// Registration of the test plugin library through its exported entry points, against a
// temporary registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/registry_store.hpp"
#include "plugin_test_support.hpp"
#include "test_identities.hpp"

namespace pluginfw::testing {
namespace {

namespace fs = std::filesystem;

// The class key built from the test plugin's identifier, the same text as kTestPluginGuid.
constexpr const char* kClassKey =
    "Software\\Classes\\CLSID\\{EEBC0A5C-6C61-4433-9066-163031FFA0A8}";

// Members are built in declaration order, so SUITE_REGISTRY_ROOT points at the fresh folder before
// module_ loads the library.
class Registration : public ::testing::Test {
 protected:
  common::RegistryStore Store() { return common::RegistryStore(registry_.Path()); }
  // Opens a new store on each call so it reads what the library has written since. The store is
  // kept in store_ so it stays alive after the key is returned and can be reused by a test.
  std::optional<common::RegistryKey> Key(const std::string& path) {
    store_ = std::make_unique<common::RegistryStore>(registry_.Path());
    // false opens without creating, so a missing key gives an empty optional.
    return store_->OpenKey("HKEY_LOCAL_MACHINE", path, false);
  }

  TempFolderEnv registry_{"SUITE_REGISTRY_ROOT"};
  std::unique_ptr<common::RegistryStore> store_;
  LoadedModule module_{TEST_PLUGIN_PATH};
};

// GUID comes first, followed by the values from the plugin's info in their declared order.
TEST_F(Registration, WritesTheRecordOfThePlugin) {
  ASSERT_EQ(module_.registerServer(), host::kOk);
  auto record = Key(kTestPluginKey);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->GetValueNames(),
            (std::vector<std::string>{"GUID", "Name", "Version", "Description", "Vendor",
                                      "Quillon version", "TLB"}));
  EXPECT_EQ(record->ReadString("GUID"), kTestPluginGuid);
  EXPECT_EQ(record->ReadString("Name"), "Test");
  EXPECT_EQ(record->ReadString("Version"), "1.00");
  EXPECT_EQ(record->ReadString("Description"), "Framework test plugin");
  EXPECT_EQ(record->ReadString("Vendor"), "Quillon");
  EXPECT_EQ(record->ReadInteger("Quillon version"), 1);
  EXPECT_EQ(record->ReadInteger("TLB"), 7);
}

// The copy and the link are made inside the temporary registry folder, so they are removed with it
// at the end.
TEST_F(Registration, ClassKeysNameTheRealPathOfTheLibraryAndItsProgId) {
  // A copy of the library, opened through a symbolic link for the first time in this process,
  // still registers the file itself.
  const fs::path copy = registry_.Path() / "copied-plugin.so";
  const fs::path link = registry_.Path() / "linked-plugin.so";
  fs::copy_file(TEST_PLUGIN_PATH, copy);
  fs::create_symlink(copy, link);
  LoadedModule linked(link.string());
  ASSERT_EQ(linked.registerServer(), host::kOk);

  auto server = Key(std::string(kClassKey) + "\\InprocServer32");
  ASSERT_TRUE(server);
  // The default value holds the canonical path of the copy, with the symbolic link resolved.
  EXPECT_EQ(server->ReadString(""), fs::canonical(copy).string());
  EXPECT_EQ(server->ReadString("ThreadingModel"), "Apartment");
  EXPECT_EQ(Key(std::string(kClassKey) + "\\ProgID")->ReadString(""), "Test.Plugin");
  EXPECT_EQ(Key("Software\\Classes\\Test.Plugin\\Clsid")->ReadString(""), kTestPluginGuid);

  // Registering through the original library rewrites the path to that library's own canonical
  // path.
  ASSERT_EQ(module_.registerServer(), host::kOk);
  EXPECT_EQ(Key(std::string(kClassKey) + "\\InprocServer32")->ReadString(""),
            fs::canonical(TEST_PLUGIN_PATH).string());
}

// The plugin record, the class key and the ProgID key all go, together with any values and subkeys
// added to them. The shared Plugins parent key stays.
TEST_F(Registration, UnregisteringDeletesTheWholeKeys) {
  ASSERT_EQ(module_.registerServer(), host::kOk);
  // Anything that was added below the keys later goes with them.
  Key(kTestPluginKey)->WriteString("Extra", "x");
  // true creates the subkey, so there is something below the record to delete.
  store_->OpenKey("HKEY_LOCAL_MACHINE", std::string(kTestPluginKey) + "\\Sub", true);

  ASSERT_EQ(module_.unregisterServer(), host::kOk);
  auto store = Store();
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE", kTestPluginKey));
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE", kClassKey));
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE", "Software\\Classes\\Test.Plugin"));
  EXPECT_TRUE(store.KeyExists("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins"));
  // Unregistering what is not registered is no failure.
  EXPECT_EQ(module_.unregisterServer(), host::kOk);
}

// Registration rewrites the record as a whole, so a value left from before does not survive.
TEST_F(Registration, RegisteringAgainLeavesNoStaleValue) {
  ASSERT_EQ(module_.registerServer(), host::kOk);
  Key(kTestPluginKey)->WriteString("Obsolete", "from an older version");
  ASSERT_EQ(module_.registerServer(), host::kOk);
  EXPECT_FALSE(Key(kTestPluginKey)->ValueExists("Obsolete"));
  EXPECT_EQ(Key(kTestPluginKey)->ReadString("GUID"), kTestPluginGuid);
}

// A file the store cannot parse makes both calls answer kFail, and its text is the same
// afterwards.
TEST_F(Registration, AnUnreadableRegistryGivesAFailureAndStaysAsItWas) {
  const fs::path file = registry_.Path() / "registry.txt";
  { std::ofstream(file) << "this is not a registry file\n"; }
  EXPECT_EQ(module_.registerServer(), host::kFail);
  EXPECT_EQ(module_.unregisterServer(), host::kFail);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "this is not a registry file\n");
}

TEST_F(Registration, FactoryServesOnlyItsOwnClassAndCountsLiveObjects) {
  const host::Guid other = host::Guid::Parse(kTestVCGuid);
  // Set to a non-null value so the check proves the call clears the output when it refuses the
  // class.
  host::IClassFactory* factory = reinterpret_cast<host::IClassFactory*>(0x1);
  EXPECT_EQ(module_.getClassObject(&other, nullptr, &factory), host::kClassNotAvailable);
  EXPECT_EQ(factory, nullptr);

  // kOk means no object is alive. Each Create gives a distinct object, and kFalse is answered
  // until both are released.
  EXPECT_EQ(module_.canUnloadNow(), host::kOk);
  auto object = module_.Create(kTestPluginGuid);
  ASSERT_TRUE(object);
  EXPECT_TRUE(std::dynamic_pointer_cast<host::IPlugin>(object));
  EXPECT_TRUE(std::dynamic_pointer_cast<host::IPluginEvent>(object));
  auto second = module_.Create(kTestPluginGuid);
  EXPECT_NE(second, object);
  EXPECT_EQ(module_.canUnloadNow(), host::kFalse);
  object.reset();
  EXPECT_EQ(module_.canUnloadNow(), host::kFalse);
  second.reset();
  EXPECT_EQ(module_.canUnloadNow(), host::kOk);
}

TEST_F(Registration, PluginLibraryExportsNothingButItsEntryPoints) {
  // Framework and static-library symbols stay inside, so plugins never bind to each other.
  EXPECT_EQ(dlsym(module_.handle, "_ZN8pluginfw17ModuleLibraryPathEv"), nullptr);
  // dlsym answering null for these names means the library does not export them.
  EXPECT_EQ(dlsym(module_.handle, "_ZN6common13RegistryStore7DefaultEv"), nullptr);
}

}  // namespace
}  // namespace pluginfw::testing
