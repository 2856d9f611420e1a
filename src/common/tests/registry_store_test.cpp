/*
 * Tests RegistryStore, which keeps keys and values in registry.txt inside its folder. Keys are
 * opened under named roots with backslash-separated paths. Root, key and value names compare
 * without regard to case and keep their first spelling. Each test writes through one store and
 * checks through a forked child or a second store on the same folder, so changes must reach the
 * file. Malformed files raise RegistryError and are left unchanged.
 */
#include "common/registry_store.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace common {
namespace {

constexpr const char* kServerPath =
    "SOFTWARE\\Classes\\CLSID\\{6B1C7E20-0C3A-11D3-9D5E-00A0C9D6F1A1}\\LocalServer32";
using namespace std::string_literals;
// The s suffix keeps the embedded NUL. The value mixes backslashes, quotes, control bytes, a NUL
// and high bytes that must come back exactly.
const std::string kAwkward = "C:\\Programs\\\"Q\" \n\t\x01\0\x7f\xc3\xa4 end "s;

class RegistryStoreTest : public ::testing::Test {
 protected:
  std::string FileText() const {
    std::ifstream in(dir_.path() / "registry.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testing::TempDir dir_;
};

// Runs check in a forked child that opens its own store on the folder; true when it passed.
bool ChildSees(const std::filesystem::path& folder, bool (*check)(RegistryStore&)) {
  // The child exits with 0 only when check returns true. An exception counts as a failure, and a
  // child that does not exit normally also yields false.
  const pid_t pid = ::fork();
  if (pid == 0) {
    RegistryStore store(folder);
    bool ok = false;
    try {
      ok = check(store);
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RegistryStoreTest, ValuesSurviveARestartOfTheProcess) {
  {
    // This store is destroyed before the child runs, so the child sees only what reached the
    // folder.
    RegistryStore store(dir_.path() / "reg");
    auto key = store.OpenKey("HKEY_LOCAL_MACHINE", kServerPath, true);
    ASSERT_TRUE(key.has_value());
    key->WriteString("", kAwkward);
    auto plugin = store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins\\Benchor", true);
    plugin->WriteInteger("Version", -211);
    plugin->WriteString("Name\\With \"odd\" chars", "x");
  }
  EXPECT_TRUE(ChildSees(dir_.path() / "reg", [](RegistryStore& store) {
    auto key = store.OpenKey("hkey_local_machine", kServerPath, false);
    auto plugin = store.OpenKey("HKEY_LOCAL_MACHINE", "software\\QUILLON\\plugins\\benchor", false);
    return key && key->ReadString("") == kAwkward && plugin &&
           plugin->ReadInteger("VERSION") == -211 &&
           plugin->ReadString("name\\with \"ODD\" chars") == "x";
  }));
  // A second store object in this process sees the same.
  RegistryStore again(dir_.path() / "reg");
  auto quillon = again.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon", false);
  ASSERT_TRUE(quillon.has_value());
  // Only the direct subkey is listed, not the deeper path below it.
  EXPECT_EQ(quillon->GetKeyNames(), std::vector<std::string>{"Plugins"});
  auto plugin = again.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins\\Benchor", false);
  // Value names come back in the order written, with their original spelling.
  EXPECT_EQ(plugin->GetValueNames(),
            (std::vector<std::string>{"Version", "Name\\With \"odd\" chars"}));
  EXPECT_EQ(plugin->ValueKind("version"), RegistryValueKind::kInteger);
  // Reading an integer value as a string raises instead of converting, and a missing value gives
  // nullopt.
  EXPECT_THROW(plugin->ReadString("Version"), RegistryError);
  EXPECT_EQ(plugin->ReadString("Missing"), std::nullopt);
}

TEST_F(RegistryStoreTest, DeleteKeyRemovesSubkeysAndValues) {
  RegistryStore store(dir_.path());
  auto gyrobal = store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\VCs\\Gyrobal", true);
  gyrobal->WriteInteger("Planes", 2);
  store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\VCs\\Gyrobal\\Deep\\Deeper", true)
      ->WriteString("", "v");
  store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins", true);

  // Deletion covers the whole subtree under VCs, while the sibling Plugins key remains.
  EXPECT_TRUE(store.DeleteKey("HKEY_LOCAL_MACHINE", "software\\quillon\\vcs"));
  EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE", "Software\\Quillon\\VCs\\Gyrobal\\Deep"));
  EXPECT_FALSE(store.OpenKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\VCs", false));
  EXPECT_TRUE(store.KeyExists("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins"));
  // The key is already gone, so a second delete returns false instead of raising.
  EXPECT_FALSE(store.DeleteKey("HKEY_LOCAL_MACHINE", "Software\\Quillon\\VCs"));
  EXPECT_THROW(gyrobal->WriteInteger("Planes", 1), RegistryError);  // handle of a deleted key
  // The deleted names must be gone from the file text itself.
  EXPECT_EQ(FileText().find("Gyrobal"), std::string::npos);
  EXPECT_TRUE(ChildSees(dir_.path(), [](RegistryStore& s) {
    return !s.KeyExists("HKEY_LOCAL_MACHINE", "Software\\Quillon\\VCs") &&
           s.KeyExists("HKEY_LOCAL_MACHINE", "Software\\Quillon\\Plugins");
  }));
}

TEST_F(RegistryStoreTest, RootsAndValueDeletion) {
  RegistryStore store(dir_.path());
  // Unknown root names raise, and so does an empty path, which would delete a root itself.
  EXPECT_THROW(store.OpenKey("HKEY_NOWHERE", "x", true), std::invalid_argument);
  EXPECT_THROW(store.DeleteKey("HKEY_CURRENT_USER", ""), std::invalid_argument);
  auto key = store.OpenKey("hkey_current_user", "A", true);
  EXPECT_EQ(key->RootName(), "HKEY_CURRENT_USER");
  key->WriteString("v", "1");
  key->WriteInteger("V", 7);  // same name, new kind; first spelling kept
  EXPECT_EQ(key->GetValueNames(), std::vector<std::string>{"v"});
  // The integer write replaced the string under the same value, so the new kind is read back.
  EXPECT_EQ(key->ReadInteger("v"), 7);
  EXPECT_TRUE(key->DeleteValue("V"));
  EXPECT_FALSE(key->DeleteValue("V"));
  EXPECT_FALSE(key->ValueExists("v"));
}

TEST_F(RegistryStoreTest, MalformedFileRaisesAndStaysUntouched) {
  RegistryStore store(dir_.path());
  store.OpenKey("HKEY_LOCAL_MACHINE", "Software", true)->WriteInteger("n", 1);
  const std::string good = FileText();
  // Each text is the valid file plus one broken line, or wholly unknown content. The broken lines
  // are a non-numeric integer, an unterminated string, an unknown root and an unknown escape.
  const std::string bad_files[] = {
      good + "  value \"x\" integer 12abc\n",
      good + "  value \"x\" string \"unterminated\n",
      good + "key \"HKEY_NOWHERE\" \"a\"\n",
      good + "  value \"x\" string \"bad \\q escape\"\n",
      "something else\n",
  };
  for (const auto& text : bad_files) {
    std::ofstream(dir_.path() / "registry.txt", std::ios::binary) << text;
    EXPECT_THROW(store.KeyExists("HKEY_LOCAL_MACHINE", "Software"), RegistryError) << text;
    EXPECT_THROW(store.OpenKey("HKEY_LOCAL_MACHINE", "Other", true), RegistryError) << text;
    // Both the read and the write that would create a key must fail without rewriting the
    // malformed file.
    EXPECT_EQ(FileText(), text);
  }
}

TEST(RegistryDefaultFolderTest, ComesFromTheEnvironment) {
  const char* saved = std::getenv("SUITE_REGISTRY_ROOT");
  // The old value is saved and put back, so the test leaves the environment as it found it.
  const std::string restore = saved ? saved : "";
  ::setenv("SUITE_REGISTRY_ROOT", "/tmp/some-registry", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "/tmp/some-registry");
  ::unsetenv("SUITE_REGISTRY_ROOT");
  // Without the variable the folder falls back to a fixed path under HOME.
  EXPECT_EQ(RegistryStore::DefaultFolder(),
            std::filesystem::path(std::getenv("HOME")) / ".local/share/measurement-suite/registry");
  if (saved) ::setenv("SUITE_REGISTRY_ROOT", restore.c_str(), 1);
}

}  // namespace
}  // namespace common
