// A file-backed registry: hierarchical keys below root names such as "HKEY_LOCAL_MACHINE",
// backslash-separated paths, string and 32-bit integer values, the default value under the
// empty name. Names are case-insensitive. Every change is written to disk at once, so other
// store objects and other processes see it. Used for the local-server registration, plugin
// registration records and plugin settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class RegistryValueKind { kString, kInteger };

struct RegistryTree;
class RegistryStore;

// A handle on one key. Every call reads or writes the store's file; a call on a key that was
// deleted meanwhile raises RegistryError.
class RegistryKey {
 public:
  const std::string& RootName() const { return root_; }
  // The key's path below its root, segments joined by backslashes.
  std::string Path() const;

  // nullopt when the value is missing; RegistryError when it holds the other kind.
  std::optional<std::string> ReadString(std::string_view name) const;
  std::optional<std::int32_t> ReadInteger(std::string_view name) const;
  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  bool ValueExists(std::string_view name) const;
  std::optional<RegistryValueKind> ValueKind(std::string_view name) const;
  // False when there was no such value.
  bool DeleteValue(std::string_view name);
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;

 private:
  friend class RegistryStore;
  RegistryKey(RegistryStore& store, std::string root, std::vector<std::string> segments)
      : store_(&store), root_(std::move(root)), segments_(std::move(segments)) {}

  RegistryStore* store_;
  std::string root_;
  std::vector<std::string> segments_;
};

class RegistryStore {
 public:
  // The store keeps its data in folder/"registry.txt"; the folder is created on first write.
  explicit RegistryStore(std::filesystem::path folder);

  // The process-wide store in DefaultFolder().
  static RegistryStore& Default();
  // $SUITE_REGISTRY_ROOT, else $HOME/.local/share/measurement-suite/registry.
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path FilePath() const { return folder_ / "registry.txt"; }

  // Root names: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
  // HKEY_CURRENT_CONFIG (any case); others raise std::invalid_argument. Without canCreate a
  // missing key gives nullopt; with it the key and its missing parents are created.
  std::optional<RegistryKey> OpenKey(std::string_view root, std::string_view path, bool canCreate);
  bool KeyExists(std::string_view root, std::string_view path) const;
  // Deletes the key with all its subkeys and values; false when it did not exist.
  bool DeleteKey(std::string_view root, std::string_view path);

 private:
  friend class RegistryKey;
  void Inspect(const std::function<void(const RegistryTree&)>& reader) const;
  // The editor answers whether it changed anything; only then the file is rewritten.
  void Change(const std::function<bool(RegistryTree&)>& editor);

  std::filesystem::path folder_;
  mutable std::mutex lock_;
};

}  // namespace common
