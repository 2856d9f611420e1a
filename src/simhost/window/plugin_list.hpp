// The rows of the "Plugins" dialog: every registered plugin with its record, its state in this
// run (loaded, not loaded, or why it failed to load) and the Load / Enabled choices kept in
// "plugins.ini" in the host folder, which decide what the next start loads; registering a
// library through its DllRegisterServer and unregistering one through DllUnregisterServer.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/registry_store.hpp"
#include "simhost/host_log.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/plugins/registration.hpp"

namespace simhost::window {

class PluginListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The per-plugin choices, by registration key (case as registered). A plugin without a line
// is loaded and enabled.
class PluginChoices {
 public:
  struct Choice {
    bool load = true;
    bool enabled = true;
  };

  // A missing file gives no choices. Raises PluginListError naming the file, the line and the
  // fault for anything malformed (a line outside a section, an unknown name, a value other
  // than 0 or 1, a section or a name given twice).
  static PluginChoices Read(const std::filesystem::path& file);
  // Writes through a temporary file, so a failed write leaves the old file intact; raises
  // PluginListError when it cannot.
  void Write(const std::filesystem::path& file) const;

  Choice Of(const std::string& key) const;
  void Set(const std::string& key, Choice choice) { choices_[key] = choice; }
  void Forget(const std::string& key) { choices_.erase(key); }
  const std::map<std::string, Choice>& All() const { return choices_; }

 private:
  std::map<std::string, Choice> choices_;
};

enum class PluginState { kNotLoaded, kLoaded, kFailed };

struct PluginRow {
  std::string key;
  std::string name;
  std::string version;
  std::string vendor;
  std::string description;
  std::string libraryPath;  // empty when the class key names none
  PluginState state = PluginState::kNotLoaded;
  std::string failure;  // why it failed to load (kFailed)
  bool load = true;
  bool enabled = true;

  // "loaded", "not loaded" or the failure's reason.
  std::string StateText() const;
};

class PluginList {
 public:
  // The choices file is "plugins.ini" in `hostFolder`; raises PluginListError when it is
  // malformed (the file is left as it is).
  PluginList(common::RegistryStore& store, std::filesystem::path hostFolder);

  std::filesystem::path ChoicesPath() const { return hostFolder_ / "plugins.ini"; }

  // Reads the registrations again (states of this run are kept).
  void Refresh();
  const std::vector<PluginRow>& Rows() const { return rows_; }
  // Index of the row with this key; -1 when none.
  int IndexOf(const std::string& key) const;

  // At start: loads every registered plugin whose Load choice is on, in registry order, and
  // records each one's state; the reason of a failure is the plugin host's error line.
  // Raises common::RegistryError when the registrations cannot be read.
  void LoadChosen(PluginHost& host, const HostLog& log);
  // After PluginHost::Start: turns off every loaded plugin whose Enabled choice is off. A
  // plugin that refuses leaves one line in the error list.
  void ApplyEnabled(PluginHost& host, HostLog& log) const;
  // The Enabled choice of one loaded plugin, now (the dialog's check box); nothing for a
  // plugin that is not loaded.
  void ApplyEnabledNow(PluginHost& host, HostLog& log, const std::string& key) const;

  // Store the choice at once; an unknown key raises PluginListError and nothing changes.
  void SetLoad(const std::string& key, bool load);
  void SetEnabled(const std::string& key, bool enabled);

  // Calls the library's DllRegisterServer into this list's registry store and reads the
  // registrations again. A library that cannot be opened, has no entry point or whose entry
  // point fails raises PluginListError, and the registry is as it was before.
  void RegisterLibrary(const std::string& libraryPath);
  // Calls DllUnregisterServer of the row's library, forgets its choices and reads the
  // registrations again; faults as for RegisterLibrary.
  void Unregister(const std::string& key);

 private:
  // Runs DllRegisterServer / DllUnregisterServer of the library with the registry store's
  // folder as the library's store; restores the store's file when the call fails.
  void CallServerEntry(const std::string& libraryPath, bool unregister);
  void StoreChoice(const std::string& key, PluginChoices::Choice choice);
  const PluginRow& RowOf(const std::string& key) const;

  common::RegistryStore& store_;
  std::filesystem::path hostFolder_;
  PluginChoices choices_;
  std::map<std::string, std::pair<PluginState, std::string>> states_;
  std::vector<PluginRow> rows_;
};

}  // namespace simhost::window
