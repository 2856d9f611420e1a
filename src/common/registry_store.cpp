/*
 * Keeps the whole registry as one text file. Every operation loads the file into a RegistryTree of
 * named nodes holding values and child nodes, then reads or edits that tree in memory, and edits
 * write it back. Inspect and Change are the only two ways in. Change holds the store's mutex and
 * an exclusive flock on the folder's lock file across the load, the edit and the atomic rewrite.
 * RegistryKey keeps only the canonical root name and the path segments, so each call looks its
 * node up afresh and compares names with SameText.
 */
#include "common/registry_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/atomic_file.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace common {

// kind selects whether text or number carries the data; the other field stays at its default.
struct RegistryValue {
  std::string name;
  RegistryValueKind kind = RegistryValueKind::kString;
  std::string text;
  std::int32_t number = 0;
};

// Values and children keep insertion order, which is also the order Serialize writes them in.
struct RegistryNode {
  std::string name;
  std::vector<RegistryValue> values;
  std::vector<RegistryNode> children;
};

// Roots are added only by FindOrCreate, so a root appears once something is created at or below
// it.
struct RegistryTree {
  std::vector<RegistryNode> roots;
};

namespace {

// Must match the first non-blank line of the file exactly.
constexpr std::string_view kHeader = "measurement-suite registry 1";
constexpr std::array<std::string_view, 5> kRootNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                        "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                        "HKEY_CURRENT_CONFIG"};


// Returns the canonical spelling: "hkey_local_machine" gives "HKEY_LOCAL_MACHINE", so stored root
// names never vary in case.
std::optional<std::string> KnownRoot(std::string_view root) {
  for (std::string_view name : kRootNames) {
    if (SameText(name, root)) return std::string(name);
  }
  return std::nullopt;
}

std::string CanonicalRoot(std::string_view root) {
  if (auto known = KnownRoot(root)) return *known;
  throw std::invalid_argument("Unknown registry root '" + std::string(root) + "'");
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> segments;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    if (cut != 0) segments.emplace_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return segments;
}

std::string JoinPath(const std::vector<std::string>& segments) {
  std::string path;
  for (const auto& s : segments) path += (path.empty() ? "" : "\\") + s;
  return path;
}

// Serves const and non-const containers alike and returns a pointer to the element type. The
// result is null when no name matches case-insensitively.
template <typename Children>
auto* Child(Children& children, std::string_view name) {
  decltype(&*children.begin()) found = nullptr;
  for (auto& child : children) {
    if (SameText(child.name, name)) return &child;
  }
  return found;
}

// Returns null when the root or any segment along the path is missing, because the loop stops
// descending at the first gap.
template <typename Tree>
auto* FindNode(Tree& tree, std::string_view root, const std::vector<std::string>& segments) {
  auto* node = Child(tree.roots, root);
  for (const auto& s : segments) {
    if (node == nullptr) break;
    node = Child(node->children, s);
  }
  return node;
}

// Creates the root and each missing segment in turn, so a new deep path appears together with all
// its parents. Existing nodes keep their stored spelling; only new nodes take the given one.
RegistryNode& FindOrCreate(RegistryTree& tree, std::string_view root,
                           const std::vector<std::string>& segments) {
  RegistryNode* node = Child(tree.roots, root);
  // Each emplace_back appends to the vector one level below the node being held, so the node that
  // pointer refers to is not moved.
  if (node == nullptr) node = &tree.roots.emplace_back(RegistryNode{std::string(root), {}, {}});
  for (const auto& s : segments) {
    RegistryNode* next = Child(node->children, s);
    node = next != nullptr ? next : &node->children.emplace_back(RegistryNode{s, {}, {}});
  }
  return *node;
}

template <typename Node>
auto* FindValue(Node& node, std::string_view name) {
  auto it = std::find_if(node.values.begin(), node.values.end(),
                         [&](const RegistryValue& v) { return SameText(v.name, name); });
  return it == node.values.end() ? nullptr : &*it;
}

// Builds the full key name: root "HKEY_CURRENT_USER" and path "Software\Suite" give
// HKEY_CURRENT_USER\Software\Suite.
[[noreturn]] void KeyGone(const std::string& root, const std::string& path) {
  throw RegistryError("Registry key '" + root + (path.empty() ? "" : "\\") + path +
                      "' does not exist");
}

// The node of an opened key; raises when the key was deleted meanwhile.
template <typename Tree>
auto& KeyNode(Tree& tree, const std::string& root, const std::vector<std::string>& segments) {
  auto* node = FindNode(tree, root, segments);
  if (node == nullptr) KeyGone(root, JoinPath(segments));
  return *node;
}

// Replacing keeps the existing name's spelling. Writing "Gain" over "gain" leaves the value named
// "gain" with the new kind and data.
void SetValue(RegistryNode& node, RegistryValue value) {
  if (RegistryValue* old = FindValue(node, value.name)) {
    value.name = old->name;
    *old = std::move(value);
  } else {
    node.values.push_back(std::move(value));
  }
}

// --- file format ----------------------------------------------------------------------------

std::string Quote(std::string_view text) {
  // Quote and backslash get a backslash, and \n, \r and \t are written by letter. Other control
  // bytes become \xHH, so each quoted token stays on one line and LineParser reads it back
  // unchanged. Bytes 0x80 and up pass through as they are.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// path holds the names from the root down to this node, so each key line repeats the full path,
// e.g. key "HKEY_CURRENT_USER" "Software" "Suite". Subkeys follow their parent's values, depth
// first.
void WriteNode(const RegistryNode& node, std::vector<std::string>& path, std::string& out) {
  path.push_back(node.name);
  out += "key";
  for (const auto& segment : path) out += " " + Quote(segment);
  out += "\n";
  for (const auto& v : node.values) {
    out += "  value " + Quote(v.name);
    // Integers are written bare in decimal and strings are quoted; ParseValueLine tells the two
    // kinds apart by that difference.
    out += v.kind == RegistryValueKind::kString ? " string " + Quote(v.text)
                                                : " integer " + std::to_string(v.number);
    out += "\n";
  }
  for (const auto& child : node.children) WriteNode(child, path, out);
  path.pop_back();
}

// Keys without values still get their own key line, so empty keys survive a round trip.
std::string Serialize(const RegistryTree& tree) {
  std::string out = std::string(kHeader) + "\n";
  std::vector<std::string> path;
  for (const auto& root : tree.roots) WriteNode(root, path, out);
  return out;
}

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one line into bare and quoted tokens. It keeps a view of the line and a reference to the
// file path, so both must outlive the parser. Fail names the file and the line number.
class LineParser {
 public:
  LineParser(std::string_view line, const std::filesystem::path& file, int number)
      : rest_(line), file_(file), number_(number) {}

  [[noreturn]] void Fail(const std::string& reason) const {
    throw RegistryError("Malformed registry file '" + file_.string() + "', line " +
                        std::to_string(number_) + ": " + reason);
  }

  std::vector<Token> Tokens() {
    std::vector<Token> tokens;
    // Blanks are spaces and tabs only, and a line holding nothing else yields no tokens.
    for (SkipBlanks(); !rest_.empty(); SkipBlanks()) {
      tokens.push_back(rest_.front() == '"' ? QuotedToken() : BareToken());
    }
    return tokens;
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t'))
      rest_.remove_prefix(1);
  }

  Token BareToken() {
    // A bare token ends at a blank or a quote, so key"x" yields the bare "key" and then the quoted
    // "x".
    const auto end = std::min(rest_.find_first_of(" \t\""), rest_.size());
    Token t{std::string(rest_.substr(0, end)), false};
    rest_.remove_prefix(end);
    return t;
  }

  // Raises when the line ends inside a quoted token or an escape, and says which of the two it
  // was.
  char Next(const char* what) {
    if (rest_.empty()) Fail(std::string("unterminated ") + what);
    const char c = rest_.front();
    rest_.remove_prefix(1);
    return c;
  }

  Token QuotedToken() {
    Token t{"", true};
    rest_.remove_prefix(1);
    // Reading stops at the first unescaped quote; an escaped quote or backslash becomes part of
    // the text.
    for (char c = Next("text"); c != '"'; c = Next("text")) {
      t.text += c == '\\' ? Escaped() : c;
    }
    return t;
  }

  char Escaped() {
    const char c = Next("escape");
    switch (c) {
      case '\\':
      case '"':
        return c;
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'x': {
        // Exactly two characters must follow \x and both must be hex digits, e.g. \x1F gives byte
        // 31.
        const std::string hex{Next("escape"), Next("escape")};
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
          Fail("bad escape \\x" + hex);
        }
        // stoi cannot fail here because both digits were checked, and the result 0..255 is
        // narrowed to char.
        return static_cast<char>(std::stoi(hex, nullptr, 16));
      }
      default:
        Fail(std::string("bad escape \\") + c);
    }
  }

  std::string_view rest_;
  const std::filesystem::path& file_;
  int number_;
};

// A value line attaches to the node of the most recent key line.
void ParseValueLine(const std::vector<Token>& t, RegistryNode* node, const LineParser& p) {
  if (node == nullptr) p.Fail("value before the first key");
  // Expects four tokens: the bare word value, a quoted name, a bare kind and the data, e.g. value
  // "Port" integer 5000.
  if (t.size() != 4 || !t[1].quoted || t[2].quoted) p.Fail("expected: value \"name\" kind data");
  RegistryValue value{t[1].text, RegistryValueKind::kString, "", 0};
  // A string needs quoted data and an integer needs bare data; any other combination falls to the
  // unknown-kind failure.
  if (t[2].text == "string" && t[3].quoted) {
    value.text = t[3].text;
  } else if (t[2].text == "integer" && !t[3].quoted) {
    try {
      value.kind = RegistryValueKind::kInteger;
      value.number = StrToInt(t[3].text);
    } catch (const ConversionError& e) {
      // Conversion errors, such as "5x" or a number outside int32, become a malformed-file error
      // for this line.
      p.Fail(e.what());
    }
  } else {
    p.Fail("unknown value kind '" + t[2].text + "'");
  }
  // When a value name repeats within one key, the first spelling is kept and the last data wins.
  SetValue(*node, std::move(value));
}

RegistryNode& ParseKeyLine(const std::vector<Token>& t, RegistryTree& tree, const LineParser& p) {
  const bool all_quoted =
      std::all_of(t.begin() + 1, t.end(), [](const Token& token) { return token.quoted; });
  // The root and every name must be quoted; Parse has already checked the word key itself.
  if (t.size() < 2 || !all_quoted) p.Fail("expected: key \"root\" \"name\" ...");
  const auto root = KnownRoot(t[1].text);
  if (!root) p.Fail("unknown root '" + t[1].text + "'");
  std::vector<std::string> segments;
  for (auto it = t.begin() + 2; it != t.end(); ++it) {
    // An empty name or one containing a backslash could not survive SplitPath, so such names are
    // refused.
    if (it->text.empty() || it->text.find('\\') != std::string::npos) {
      p.Fail("invalid key name '" + it->text + "'");
    }
    segments.push_back(it->text);
  }
  // Repeated or reordered key lines land on the same node, so their values merge.
  return FindOrCreate(tree, *root, segments);
}

// Lines are split on '\n' and a trailing '\r' is dropped. The count includes blank lines, so error
// line numbers match the file's own lines.
RegistryTree Parse(std::string_view contents, const std::filesystem::path& file) {
  RegistryTree tree;
  // current is null until the first key line, and each later key line repoints it.
  RegistryNode* current = nullptr;
  bool header_seen = false;
  int number = 0;
  while (!contents.empty()) {
    const auto nl = contents.find('\n');
    std::string_view line = contents.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The last line does not need a closing newline.
    contents.remove_prefix(nl == std::string_view::npos ? contents.size() : nl + 1);
    LineParser parser(line, file, ++number);
    const std::vector<Token> tokens = parser.Tokens();
    if (tokens.empty()) continue;
    if (!header_seen) {
      // The whole line is compared with the header, so extra blanks or tokens make the file
      // rejected.
      if (line != kHeader) parser.Fail("not a registry store file");
      header_seen = true;
    } else if (tokens[0].text == "key" && !tokens[0].quoted) {
      current = &ParseKeyLine(tokens, tree, parser);
    } else if (tokens[0].text == "value" && !tokens[0].quoted) {
      ParseValueLine(tokens, current, parser);
    } else {
      parser.Fail("unknown entry '" + tokens[0].text + "'");
    }
  }
  return tree;
}

RegistryTree Load(const std::filesystem::path& file) {
  try {
    const auto contents = ReadWholeFile(file);
    // When ReadWholeFile gives no contents, the store starts as an empty tree. File errors are
    // rethrown as RegistryError.
    return contents ? Parse(*contents, file) : RegistryTree{};
  } catch (const FileWriteError& e) {
    throw RegistryError(e.what());
  }
}

// Serialises writers of all processes that share the folder.
class FolderLock {
 public:
  // Errors from create_directories are ignored here; a missing folder then surfaces as the open
  // failure below.
  explicit FolderLock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto path = folder / "registry.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock blocks until every other holder has released the lock. The lock file holds no data.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
      // errno is captured before close, so the message describes the open or flock failure.
      const std::string reason = std::strerror(errno);
      if (fd_ >= 0) ::close(fd_);
      throw RegistryError("Cannot lock the registry store '" + path.string() + "': " + reason);
    }
  }
  // Closing the descriptor releases the flock.
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// --- RegistryStore --------------------------------------------------------------------------

RegistryStore::RegistryStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

// An empty variable counts as unset, the same as a missing one.
std::filesystem::path RegistryStore::DefaultFolder() {
  const char* root = std::getenv("SUITE_REGISTRY_ROOT");
  if (root != nullptr && *root != '\0') return root;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    throw RegistryError("Neither SUITE_REGISTRY_ROOT nor HOME is set; no registry folder");
  }
  return std::filesystem::path(home) / ".local/share/measurement-suite/registry";
}

RegistryStore& RegistryStore::Default() {
  // Built on the first call. If DefaultFolder throws, the static stays unbuilt and the next call
  // tries again.
  static RegistryStore store(DefaultFolder());
  return store;
}

// Takes only the process mutex, not the folder lock. The tree passed to reader exists only for the
// duration of the call.
void RegistryStore::Inspect(const std::function<void(const RegistryTree&)>& reader) const {
  std::lock_guard guard(lock_);
  reader(Load(FilePath()));
}

// The mutex is taken first, then the folder lock, and both are held from load to write. This keeps
// another writer's edit from landing between this load and this rewrite.
void RegistryStore::Change(const std::function<bool(RegistryTree&)>& editor) {
  std::lock_guard guard(lock_);
  FolderLock folder_lock(folder_);
  RegistryTree tree = Load(FilePath());
  // An editor that answers false causes no rewrite.
  if (!editor(tree)) return;
  try {
    WriteFileAtomically(FilePath(), Serialize(tree));
  } catch (const FileWriteError& e) {
    throw RegistryError(e.what());
  }
}

std::optional<RegistryKey> RegistryStore::OpenKey(std::string_view root, std::string_view path,
                                                  bool canCreate) {
  // An unknown root raises invalid_argument before the file is read.
  const std::string canonical = CanonicalRoot(root);
  std::vector<std::string> segments = SplitPath(path);
  bool exists = KeyExists(canonical, path);
  if (!exists && canCreate) {
    // Creation runs as a separate Change after the check; FindOrCreate does nothing harmful if the
    // key has appeared meanwhile.
    Change([&](RegistryTree& tree) {
      FindOrCreate(tree, canonical, segments);
      return true;
    });
    exists = true;
  }
  if (!exists) return std::nullopt;
  // The handle stores the canonical root and the segments as split, with the caller's spelling.
  return RegistryKey(*this, canonical, std::move(segments));
}

bool RegistryStore::KeyExists(std::string_view root, std::string_view path) const {
  const std::string canonical = CanonicalRoot(root);
  bool exists = false;
  Inspect([&](const RegistryTree& tree) {
    exists = FindNode(tree, canonical, SplitPath(path)) != nullptr;
  });
  return exists;
}

bool RegistryStore::DeleteKey(std::string_view root, std::string_view path) {
  const std::string canonical = CanonicalRoot(root);
  std::vector<std::string> segments = SplitPath(path);
  // A path that splits to nothing, even one made only of backslashes, names the root and is
  // refused.
  if (segments.empty()) throw std::invalid_argument("A registry root key cannot be deleted");
  const std::string last = segments.back();
  segments.pop_back();
  bool deleted = false;
  Change([&](RegistryTree& tree) {
    RegistryNode* parent = FindNode(tree, canonical, segments);
    // A missing parent or child answers false, and the file is left untouched.
    if (parent == nullptr) return false;
    auto& children = parent->children;
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const RegistryNode& n) { return SameText(n.name, last); });
    if (it == children.end()) return false;
    // Erasing the node drops its whole subtree with it.
    children.erase(it);
    deleted = true;
    return true;
  });
  return deleted;
}

// --- RegistryKey ----------------------------------------------------------------------------

std::string RegistryKey::Path() const { return JoinPath(segments_); }

std::optional<std::string> RegistryKey::ReadString(std::string_view name) const {
  std::optional<std::string> result;
  store_->Inspect([&](const RegistryTree& tree) {
    // Raises RegistryError if the key was deleted after it was opened; the error propagates out
    // through Inspect.
    const RegistryNode& node = KeyNode(tree, root_, segments_);
    const RegistryValue* v = FindValue(node, name);
    if (v == nullptr) return;
    if (v->kind != RegistryValueKind::kString) {
      throw RegistryError("Registry value '" + std::string(name) + "' is not a string");
    }
    result = v->text;
  });
  return result;
}

std::optional<std::int32_t> RegistryKey::ReadInteger(std::string_view name) const {
  std::optional<std::int32_t> result;
  store_->Inspect([&](const RegistryTree& tree) {
    const RegistryNode& node = KeyNode(tree, root_, segments_);
    const RegistryValue* v = FindValue(node, name);
    if (v == nullptr) return;
    if (v->kind != RegistryValueKind::kInteger) {
      throw RegistryError("Registry value '" + std::string(name) + "' is not an integer");
    }
    result = v->number;
  });
  return result;
}

void RegistryKey::WriteString(std::string_view name, std::string_view value) {
  store_->Change([&](RegistryTree& tree) {
    RegistryNode& node = KeyNode(tree, root_, segments_);
    SetValue(node, {std::string(name), RegistryValueKind::kString, std::string(value), 0});
    return true;
  });
}

void RegistryKey::WriteInteger(std::string_view name, std::int32_t value) {
  store_->Change([&](RegistryTree& tree) {
    RegistryNode& node = KeyNode(tree, root_, segments_);
    SetValue(node, {std::string(name), RegistryValueKind::kInteger, "", value});
    return true;
  });
}

// Goes through ValueKind, so it also raises for a deleted key.
bool RegistryKey::ValueExists(std::string_view name) const { return ValueKind(name).has_value(); }

std::optional<RegistryValueKind> RegistryKey::ValueKind(std::string_view name) const {
  std::optional<RegistryValueKind> kind;
  store_->Inspect([&](const RegistryTree& tree) {
    const RegistryNode& node = KeyNode(tree, root_, segments_);
    if (const RegistryValue* v = FindValue(node, name)) kind = v->kind;
  });
  return kind;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  bool deleted = false;
  store_->Change([&](RegistryTree& tree) {
    RegistryNode& node = KeyNode(tree, root_, segments_);
    // Removes every case-insensitive match, and the file is rewritten only when at least one was
    // removed.
    const auto removed =
        std::erase_if(node.values, [&](const RegistryValue& v) { return SameText(v.name, name); });
    deleted = removed > 0;
    return deleted;
  });
  return deleted;
}

// Names come back in stored order with their stored spelling.
std::vector<std::string> RegistryKey::GetKeyNames() const {
  std::vector<std::string> names;
  store_->Inspect([&](const RegistryTree& tree) {
    const RegistryNode& node = KeyNode(tree, root_, segments_);
    for (const auto& child : node.children) names.push_back(child.name);
  });
  return names;
}

std::vector<std::string> RegistryKey::GetValueNames() const {
  std::vector<std::string> names;
  store_->Inspect([&](const RegistryTree& tree) {
    const RegistryNode& node = KeyNode(tree, root_, segments_);
    for (const auto& v : node.values) names.push_back(v.name);
  });
  return names;
}

}  // namespace common
