/*
 * Backs the Plugins dialog by reading the registered plugins from the registry store and merging
 * in two things: this run's load results from states_ and the Load/Enabled choices from
 * plugins.ini. Every change ends in Refresh, which rebuilds rows_ from scratch. Choice changes go
 * through a copy that is committed only after the file is written. Registering and unregistering
 * call a library's entry point with the store folder set in the environment, and restore the store
 * file if the call throws.
 */
#include "simhost/window/plugin_list.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "simhost/plugins/library_loader.hpp"

namespace simhost::window {
namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and carriage returns at both ends; a line of blanks only becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Returns the whole file as raw bytes, or nullopt when it cannot be opened; CallServerEntry uses
// it to snapshot the registry store file.
std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Sets an environment variable for the lifetime of the object and puts the old value back.
class EnvOverride {
 public:
  // An unset variable leaves old_ empty, so the destructor unsets the variable instead of setting
  // it to an empty value.
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

PluginChoices PluginChoices::Read(const fs::path& file) {
  PluginChoices result;
  std::error_code ec;
  // A file that does not exist, or whose existence cannot be checked, gives no choices, so every
  // plugin falls back to load and enabled.
  if (!fs::exists(file, ec)) return result;
  std::ifstream in(file);
  if (!in) throw PluginListError("Plugin choices '" + file.string() + "' cannot be read");
  auto fault = [&](int line, const std::string& why) {
    return PluginListError("Plugin choices '" + file.string() + "', line " + std::to_string(line) +
                           ": " + why);
  };
  std::string raw;
  int lineNumber = 0;
  std::string section;
  bool inSection = false;
  bool loadSeen = false;
  bool enabledSeen = false;
  while (std::getline(in, raw)) {
    ++lineNumber;
    const std::string line = Trim(raw);
    // Only whole-line comments starting with # or ; are recognised; text after a value is part of
    // the value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      // The size check rejects "[]", so a section name has at least one character.
      if (line.back() != ']' || line.size() < 3) throw fault(lineNumber, "malformed section");
      section = line.substr(1, line.size() - 2);
      if (result.choices_.count(section) != 0) {
        throw fault(lineNumber, "plugin '" + section + "' is given twice");
      }
      // A section with no lines still gets an entry, which holds the defaults load = 1 and enabled
      // = 1.
      result.choices_[section] = Choice{};
      inSection = true;
      // The duplicate flags are reset for each section, so every section may give load and enabled
      // once each.
      loadSeen = enabledSeen = false;
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos) throw fault(lineNumber, "expected 'name = value'");
    if (!inSection) throw fault(lineNumber, "a value before the first [plugin] section");
    const std::string name = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    // Only the exact text 0 or 1 is accepted after trimming, so "true" or "01" raise.
    if (value != "0" && value != "1") {
      throw fault(lineNumber, "'" + name + "' must be 0 or 1, not '" + value + "'");
    }
    bool* seen = nullptr;
    bool* target = nullptr;
    if (name == "load") {
      seen = &loadSeen;
      target = &result.choices_[section].load;
    } else if (name == "enabled") {
      seen = &enabledSeen;
      target = &result.choices_[section].enabled;
    } else {
      throw fault(lineNumber, "unknown name '" + name + "'");
    }
    // A second "load = 0" in the same section raises here even when it repeats the first value.
    if (*seen) throw fault(lineNumber, "'" + name + "' is given twice");
    *seen = true;
    *target = value == "1";
  }
  return result;
}

void PluginChoices::Write(const fs::path& file) const {
  std::error_code ec;
  // A failure to create the folder is not reported here; it shows up below when the temporary file
  // cannot be opened.
  fs::create_directories(file.parent_path(), ec);
  // The content goes to "plugins.ini.tmp" next to the target, and only a completed rename replaces
  // the old file.
  const fs::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (out) {
      out << "# Plugins the host loads at start (load) and keeps switched on (enabled).\n";
      for (const auto& [key, choice] : choices_) {
        out << "[" << key << "]\nload = " << (choice.load ? 1 : 0)
            << "\nenabled = " << (choice.enabled ? 1 : 0) << "\n";
      }
    }
    if (!out || !out.flush()) {
      fs::remove(temporary, ec);
      throw PluginListError("Plugin choices '" + file.string() + "' cannot be written");
    }
  }
  // If the rename fails, the temporary file is removed and the old file stays as it was.
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw PluginListError("Plugin choices '" + file.string() + "' cannot be written");
  }
}

PluginChoices::Choice PluginChoices::Of(const std::string& key) const {
  const auto found = choices_.find(key);
  // A key with no entry gets the defaults, with load and enabled both on.
  return found == choices_.end() ? Choice{} : found->second;
}

// ---------------------------------------------------------------------------------------------

std::string PluginRow::StateText() const {
  switch (state) {
    case PluginState::kLoaded:
      return "loaded";
    case PluginState::kFailed:
      // A failed plugin shows its recorded reason instead of a fixed word.
      return failure;
    case PluginState::kNotLoaded:
      break;
  }
  return "not loaded";
}

PluginList::PluginList(common::RegistryStore& store, fs::path hostFolder)
    : store_(store), hostFolder_(std::move(hostFolder)) {
  // The choices are read first so that Refresh can merge them into the rows; a malformed file
  // raises out of the constructor.
  choices_ = PluginChoices::Read(ChoicesPath());
  Refresh();
}

// Rows are rebuilt from the registry on every call, so an unregistered plugin drops out. Its run
// state stays in states_ under its key.
void PluginList::Refresh() {
  std::vector<Registration> records = ReadRegistrations(store_, kPluginListKey);
  std::vector<PluginRow> rows;
  for (const Registration& r : records) {
    PluginRow row;
    row.key = r.key;
    row.name = r.Label();
    row.version = r.version;
    row.vendor = r.vendor;
    row.description = r.description;
    row.libraryPath = r.libraryPath.value_or("");
    const auto state = states_.find(r.key);
    // A plugin this run has not tried to load keeps the row's default, kNotLoaded.
    if (state != states_.end()) {
      row.state = state->second.first;
      row.failure = state->second.second;
    }
    const PluginChoices::Choice choice = choices_.Of(r.key);
    row.load = choice.load;
    row.enabled = choice.enabled;
    rows.push_back(std::move(row));
  }
  rows_ = std::move(rows);
}

int PluginList::IndexOf(const std::string& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

const PluginRow& PluginList::RowOf(const std::string& key) const {
  const int index = IndexOf(key);
  if (index < 0) throw PluginListError("No plugin '" + key + "' is registered");
  return rows_[static_cast<std::size_t>(index)];
}

void PluginList::LoadChosen(PluginHost& host, const HostLog& log) {
  std::vector<Registration> records = ReadRegistrations(store_, kPluginListKey);
  for (const Registration& r : records) {
    // A plugin whose Load choice is off is recorded as not loaded and is never passed to the host.
    if (!choices_.Of(r.key).load) {
      states_[r.key] = {PluginState::kNotLoaded, {}};
      continue;
    }
    std::uint64_t before = 0;
    // Remembers the newest error sequence before the load, so only lines the load adds are
    // searched. For example, with errors up to 40, a failure line numbered 41 matches.
    for (const LogEntry& e : log.Entries(LogKind::kError)) before = e.sequence;
    if (host.Load(r)) {
      states_[r.key] = {PluginState::kLoaded, {}};
      continue;
    }
    // The host's line is "Plugin <label> not loaded: <reason>".
    const std::string prefix = "Plugin " + r.Label() + " not loaded: ";
    std::string reason = "not loaded";
    // The last matching new line wins; if there is none, the reason stays "not loaded".
    for (const LogEntry& e : log.Entries(LogKind::kError)) {
      if (e.sequence > before && e.text.rfind(prefix, 0) == 0)
        reason = e.text.substr(prefix.size());
    }
    states_[r.key] = {PluginState::kFailed, reason};
  }
  Refresh();
}

namespace {

// The plugin's SetEnabled; a refusal or an exception leaves one error line.
void CallSetEnabled(const HostedPlugin& hosted, bool enabled, HostLog& log) {
  // Both a failing result and a std::exception become one error line with this prefix; the
  // exception does not reach the caller.
  const std::string label = "Plugin " + hosted.registration.Label() + ": SetEnabled ";
  try {
    const host::Result result = hosted.plugin->SetEnabled(host::ToVariantBool(enabled));
    if (!host::Succeeded(result)) log.Error(label + "failed with result " + ResultText(result));
  } catch (const std::exception& error) {
    log.Error(label + "raised: " + error.what());
  }
}

}  // namespace

void PluginList::ApplyEnabled(PluginHost& host, HostLog& log) const {
  for (std::size_t i = 0; i < host.Count(); ++i) {
    const HostedPlugin& hosted = host.At(i);
    // Only plugins whose Enabled choice is off are called, each with false; entries without a
    // plugin object are skipped.
    if (choices_.Of(hosted.registration.key).enabled || !hosted.plugin) continue;
    CallSetEnabled(hosted, false, log);
  }
}

void PluginList::ApplyEnabledNow(PluginHost& host, HostLog& log, const std::string& key) const {
  const std::int32_t index = host.IndexOf(key);
  if (index < 0) return;
  const HostedPlugin& hosted = host.At(static_cast<std::size_t>(index));
  // Unlike ApplyEnabled, this sends the choice either way, so ticking the box back on calls
  // SetEnabled(true).
  if (hosted.plugin) CallSetEnabled(hosted, choices_.Of(hosted.registration.key).enabled, log);
}

void PluginList::StoreChoice(const std::string& key, PluginChoices::Choice choice) {
  // The change is written from a copy, and choices_ and the rows change only after Write succeeds;
  // a throwing write leaves both as they were.
  PluginChoices changed = choices_;
  changed.Set(key, choice);
  changed.Write(ChoicesPath());
  choices_ = std::move(changed);
  Refresh();
}

void PluginList::SetLoad(const std::string& key, bool load) {
  // RowOf raises for an unregistered key before anything is written.
  PluginChoices::Choice choice = choices_.Of(RowOf(key).key);
  choice.load = load;
  StoreChoice(key, choice);
}

void PluginList::SetEnabled(const std::string& key, bool enabled) {
  PluginChoices::Choice choice = choices_.Of(RowOf(key).key);
  choice.enabled = enabled;
  StoreChoice(key, choice);
}

void PluginList::CallServerEntry(const std::string& libraryPath, bool unregister) {
  const fs::path storeFile = store_.FilePath();
  // Snapshot of the store file taken before the call; when it is nullopt, a failure removes the
  // file instead of rewriting it.
  const std::optional<std::string> saved = ReadFile(storeFile);
  try {
    // The library writes its records into the store it finds through the environment.
    EnvOverride root("SUITE_REGISTRY_ROOT", store_.Folder().string());
    CallServerRegistration(libraryPath, unregister);
  } catch (const std::exception& error) {
    // Whatever a failed entry point wrote is undone.
    std::error_code ec;
    if (saved) {
      std::ofstream out(storeFile, std::ios::binary | std::ios::trunc);
      out << *saved;
    } else {
      fs::remove(storeFile, ec);
    }
    throw PluginListError(std::string(unregister ? "Unregistering" : "Registering") +
                          " failed: " + error.what());
  }
}

void PluginList::RegisterLibrary(const std::string& libraryPath) {
  CallServerEntry(libraryPath, false);
  Refresh();
}

void PluginList::Unregister(const std::string& key) {
  // RowOf raises for an unknown key, and a row without a library path raises before any entry
  // point is called.
  const PluginRow row = RowOf(key);
  if (row.libraryPath.empty()) {
    throw PluginListError("Plugin '" + row.name + "' names no library to unregister");
  }
  CallServerEntry(row.libraryPath, true);
  // The choices file is rewritten only when the plugin had an entry in it.
  if (choices_.All().count(row.key) != 0) {
    PluginChoices changed = choices_;
    changed.Forget(row.key);
    changed.Write(ChoicesPath());
    choices_ = std::move(changed);
  }
  Refresh();
}

}  // namespace simhost::window
