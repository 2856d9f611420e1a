/*
 * Turns a Database into DBC text and writes it to a string or, through a temporary file, to a
 * path. WriteDbc first runs Check, which stops at the first name, uniqueness or range problem.
 * Only when Check passes does a Writer emit the sections in the fixed order of Run. FileNames is
 * built once per Writer and maps each message or signal whose name is not a plain identifier to a
 * shorter substitute, keyed by the object's address. Every place that names a signal goes through
 * it, so comments, attribute values and VAL_ lines match the SG_ line, and the writer adds its own
 * long-name attribute definitions and BA_ values carrying the full names.
 */
#include "dbc_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <unordered_map>

namespace candb {

namespace {

// Header writes each keyword on its own tab-indented line under NS_, in the order listed here.
constexpr const char* kNamespaceKeywords[] = {"NS_DESC_",     "CM_",
                                              "BA_DEF_",      "BA_",
                                              "VAL_",         "CAT_DEF_",
                                              "CAT_",         "FILTER",
                                              "BA_DEF_DEF_",  "EV_DATA_",
                                              "ENVVAR_DATA_", "SGTYPE_",
                                              "SGTYPE_VAL_",  "BA_DEF_SGTYPE_",
                                              "BA_SGTYPE_",   "SIG_TYPE_REF_",
                                              "VAL_TABLE_",   "SIG_GROUP_",
                                              "SIG_VALTYPE_", "SIGTYPE_VALTYPE_",
                                              "BO_TX_BU_",    "BA_DEF_REL_",
                                              "BA_REL_",      "BA_DEF_DEF_REL_",
                                              "BU_SG_REL_",   "BU_EV_REL_",
                                              "BU_BO_REL_",   "SG_MUL_VAL_"};

// Letters, digits and '_'. Message and signal names of this kind that are not DBC identifiers
// of at most 32 characters are written under a substitute name plus a long-name attribute.
bool IsNameText(std::string_view name) {
  // Unlike IsIdentifier, this accepts a leading digit and any length, because FileNames gives such
  // names a substitute; only characters outside the set and an empty name fail.
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A name is written as it stands only if it is an identifier strictly shorter than
// CANDB_NAME_SIZE; FileNames cuts substitutes to CANDB_NAME_SIZE - 1 characters to match this.
bool IsPlainName(std::string_view name) {
  return IsIdentifier(name) && name.size() < CANDB_NAME_SIZE;
}

// Collects the outcome of the checks; each helper returns false on failure so callers can return
// at once.
class Checker {
 public:
  WriteResult result;

  // The strict form is used for nodes, receivers, transmitters and value tables, which are never
  // substituted and so must already be plain names.
  bool Name(std::string_view name, const std::string& what) {
    if (IsPlainName(name)) return true;
    return Fail(CANDB_ERR_INVALID_NAME, what + " '" + std::string(name) + "' is not a DBC name");
  }
  // The looser form is used for message and signal names, which FileNames may replace.
  bool ObjectName(std::string_view name, const std::string& what) {
    if (IsNameText(name)) return true;
    return Fail(CANDB_ERR_INVALID_NAME, what + " '" + std::string(name) + "' is not a DBC name");
  }
  // Only the first failure is kept, so a later Fail cannot overwrite the message the caller
  // already returned on.
  bool Fail(CANdbError code, std::string message) {
    if (result.code == CANDB_OK) result = WriteResult{code, std::move(message)};
    return false;
  }
};

// Checks the signal's name, its receivers and the blk fields that the SG_ and SIG_VALTYPE_ lines
// write; `where` is the message name used in the error text.
bool CheckSignal(const Signal& signal, const std::string& where, Checker& check) {
  const sigblk& b = signal.blk;
  const std::string name(signal.Name());
  if (!check.ObjectName(name, "signal in " + where)) return false;
  for (const auto& receiver : signal.receivers) {
    if (!check.Name(receiver, "receiver of " + name)) return false;
  }
  // Bit length must be 1 to 64 and the start bit must lie inside a frame of CANDB_MAX_MESSAGE_SIZE
  // bytes. mux_value is checked only when the signal is multiplexed, so a negative value on a
  // plain signal passes.
  if (b.bit_length < 1 || b.bit_length > 64 || b.start_bit >= CANDB_MAX_MESSAGE_SIZE * 8 ||
      b.value_type < CANDB_VALTYPE_INTEGER || b.value_type > CANDB_VALTYPE_DOUBLE ||
      (b.flags & CANDB_SIG_MULTIPLEXED && b.mux_value < 0)) {
    return check.Fail(CANDB_ERR_RANGE, "signal " + name + " has a field out of range");
  }
  // Rejects infinities and NaN, which std::to_chars in FormatDouble would write as non-numeric
  // text.
  for (double v : {b.factor, b.offset, b.minimum, b.maximum}) {
    if (!std::isfinite(v)) return check.Fail(CANDB_ERR_RANGE, "signal " + name + " not finite");
  }
  // unit is a fixed char array that QuoteString later reads as a C string, so a terminator must
  // lie within the array.
  if (std::memchr(b.unit, '\0', sizeof b.unit) == nullptr) {
    return check.Fail(CANDB_ERR_TOO_LONG, "unit of " + name + " is not terminated");
  }
  return true;
}

// Message ids and names must be unique across the database, but signal names only within their
// message; the first problem stops the walk.
bool CheckMessages(const Database& db, Checker& check) {
  std::set<uint32_t> ids;
  std::set<std::string> names;
  for (const auto& message : db.messages) {
    const std::string name(message->Name());
    if (!check.ObjectName(name, "message")) return false;
    if (!message->transmitter.empty() && !check.Name(message->transmitter, "transmitter")) {
      return false;
    }
    // A repeated id and a repeated name both give CANDB_ERR_DUPLICATE with the same text.
    if (!ids.insert(message->blk.id).second || !names.insert(name).second) {
      return check.Fail(CANDB_ERR_DUPLICATE, "message " + name + " is not unique");
    }
    if (message->blk.length > CANDB_MAX_MESSAGE_SIZE) {
      return check.Fail(CANDB_ERR_RANGE, "message " + name + " is too long");
    }
    std::set<std::string> signal_names;
    for (const auto& signal : message->signals) {
      if (!CheckSignal(*signal, name, check)) return false;
      if (!signal_names.insert(std::string(signal->Name())).second) {
        return check.Fail(CANDB_ERR_DUPLICATE,
                          "signal " + std::string(signal->Name()) + " twice in " + name);
      }
    }
  }
  return true;
}

// Checks nodes and value tables first, then the reserved long-name attributes, then messages; the
// result carries the first failure or CANDB_OK.
WriteResult Check(const Database& db) {
  Checker check;
  std::set<std::string> nodes;
  for (const auto& node : db.nodes) {
    if (!check.Name(node.name, "node")) return check.result;
    if (!nodes.insert(node.name).second) {
      check.Fail(CANDB_ERR_DUPLICATE, "node " + node.name + " twice");
      return check.result;
    }
  }
  for (const auto& table : db.value_tables) {
    if (!check.Name(table.name, "value table")) return check.result;
  }
  // A user definition under either reserved name would clash with the definition the writer adds
  // when it substitutes names.
  for (const char* name : {kSignalLongSymbol, kMessageLongSymbol}) {
    if (db.FindDefinition(name) != nullptr) {
      check.Fail(CANDB_ERR_DUPLICATE,
                 std::string("attribute ") + name + " is written by the writer for long names");
      return check.result;
    }
  }
  // The returned bool is not needed, because any failure is already recorded in check.result.
  CheckMessages(db, check);
  return check.result;
}

// The names under which messages and signals are written. A name that is not a DBC identifier
// of at most 32 characters (longer, or beginning with a digit) is written as its first 32
// characters ('_' put in front of a digit), or where that is taken as its first 27 characters,
// '_' and a four-digit number; BA_ "SystemMessageLongSymbol" / "SystemSignalLongSymbol"
// then carries the whole name, the way DBC tools write long names.
class FileNames {
 public:
  // Works in two passes so that no substitute can take a name an unchanged object already has.
  // Signal names are gathered per message, so a substitute only has to be unique within its
  // message.
  explicit FileNames(const Database& db) {
    std::set<std::string> message_names;
    for (const auto& message : db.messages) {
      if (IsPlainName(message->Name())) message_names.emplace(message->Name());
    }
    for (const auto& message : db.messages) {
      if (!IsPlainName(message->Name())) {
        substitutes_[message.get()] = Substitute(message->Name(), message_names);
        long_message_names_ = true;
      }
      std::set<std::string> signal_names;
      for (const auto& signal : message->signals) {
        if (IsPlainName(signal->Name())) signal_names.emplace(signal->Name());
      }
      for (const auto& signal : message->signals) {
        if (!IsPlainName(signal->Name())) {
          substitutes_[signal.get()] = Substitute(signal->Name(), signal_names);
          long_signal_names_ = true;
        }
      }
    }
  }

  std::string_view Of(const Message& message) const { return Find(&message, message.Name()); }
  std::string_view Of(const Signal& signal) const { return Find(&signal, signal.Name()); }
  bool Substituted(const void* object) const { return substitutes_.contains(object); }
  bool long_message_names() const { return long_message_names_; }
  bool long_signal_names() const { return long_signal_names_; }

 private:
  // Worked example, with L standing for CANDB_NAME_SIZE - 1: a 40-character name starting with '7'
  // becomes "_7…" cut to L characters. If that name is taken, number 0 gives the suffix "_0000"
  // and the base is cut to L - 5 characters before it; then "_0001" is tried, and so on. name is
  // non-empty because WriteDbc runs Check first. The chosen name goes into `taken` so later
  // substitutes in the same scope avoid it.
  static std::string Substitute(std::string_view name, std::set<std::string>& taken) {
    const std::string base = (name[0] >= '0' && name[0] <= '9' ? "_" : "") + std::string(name);
    std::string candidate = base.substr(0, CANDB_NAME_SIZE - 1);
    for (int number = 0; taken.contains(candidate); ++number) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_%04d", number);
      candidate = base.substr(0, CANDB_NAME_SIZE - 1 - std::strlen(suffix)) + suffix;
    }
    taken.insert(candidate);
    return candidate;
  }
  // An object without a substitute keeps its own name. The returned view points into the map or
  // into the object's name, so it is valid only while both live unchanged.
  std::string_view Find(const void* object, std::string_view name) const {
    auto found = substitutes_.find(object);
    return found == substitutes_.end() ? name : std::string_view(found->second);
  }

  // Keyed by the Message or Signal address, so the Database must not move or rebuild those objects
  // while this FileNames is in use.
  std::unordered_map<const void*, std::string> substitutes_;
  bool long_message_names_ = false;
  bool long_signal_names_ = false;
};

class Writer {
 public:
  // names_ is built from db here, so all substitutes are fixed before any text is written.
  explicit Writer(const Database& db, std::string& out) : db_(db), out_(out), names_(db) {}
  void Run();

 private:
  void Header();
  void ValueTables();
  void Messages();
  void SignalLine(const Signal& signal);
  void Comments();
  void AttributeDefinitions();
  void AttributeValues();
  void AttributeLine(const std::string& name, const AttrValue& value, const std::string& object);
  void ValueDescriptions();
  void ValueTypes();
  void Values(const ValueList& values);
  // Line appends its own newline, so Line("\n") gives two line breaks and Line("") gives one empty
  // line.
  void Line(const std::string& text) { out_ += text + "\n"; }

  std::string Name(const Message& message) const { return std::string(names_.Of(message)); }
  std::string Name(const Signal& signal) const { return std::string(names_.Of(signal)); }

  const Database& db_;
  std::string& out_;
  const FileNames names_;
};

// Writes the header and nodes, value tables, messages with their signals, comments, attribute
// definitions and defaults, attribute values, value descriptions and value types, in that order.
void Writer::Run() {
  Header();
  ValueTables();
  Messages();
  Comments();
  AttributeDefinitions();
  AttributeValues();
  ValueDescriptions();
  ValueTypes();
}

void Writer::Header() {
  // The version goes through QuoteString, so any quotes and backslashes in it are escaped.
  Line("VERSION " + QuoteString(db_.version));
  Line("\n");
  Line("NS_ :");
  for (const char* keyword : kNamespaceKeywords) Line(std::string("\t") + keyword);
  Line("");
  Line("BS_:");
  Line("");
  std::string nodes = "BU_:";
  // Node names are written as they stand, since Check has already required each one to be a plain,
  // unique name.
  for (const auto& node : db_.nodes) nodes += " " + node.name;
  Line(nodes);
}

// Appends ' value "text"' pairs, then ' ;' and the newline; callers write the keyword and key
// first without ending the line. For example, table T with {0, "off"} gives VAL_TABLE_ T 0 "off"
// ;.
void Writer::Values(const ValueList& values) {
  for (const auto& [value, text] : values)
    out_ += " " + std::to_string(value) + " " + QuoteString(text);
  out_ += " ;\n";
}

void Writer::ValueTables() {
  for (const auto& table : db_.value_tables) {
    out_ += "VAL_TABLE_ " + table.name;
    Values(table.entries);
  }
  Line("\n");
}

void Writer::Messages() {
  for (const auto& message : db_.messages) {
    const msgblk& b = message->blk;
    // A message without a transmitter is written with kNoNode in that place.
    Line("BO_ " + std::to_string(b.id) + " " + Name(*message) + ": " + std::to_string(b.length) +
         " " + (message->transmitter.empty() ? std::string(kNoNode) : message->transmitter));
    for (const auto& signal : message->signals) SignalLine(*signal);
    Line("");
  }
  Line("");
}

void Writer::SignalLine(const Signal& signal) {
  const sigblk& b = signal.blk;
  std::string mux;
  // A multiplexed signal gets 'm' plus its value and a multiplexor gets 'M', or both as in "m2M".
  // A plain signal gets neither, and no extra space is written.
  if (b.flags & CANDB_SIG_MULTIPLEXED) mux = "m" + std::to_string(b.mux_value);
  if (b.flags & CANDB_SIG_MULTIPLEXOR) mux += "M";
  std::string receivers;
  for (const auto& receiver : signal.receivers) {
    receivers += (receivers.empty() ? "" : ",") + receiver;
  }
  // With no receivers, kNoNode is written so the SG_ line still ends in a receiver list.
  if (receivers.empty()) receivers = kNoNode;
  // Example: an Intel unsigned 8-bit signal S at bit 0, factor 1, offset 0, range 0 to 255, empty
  // unit and receiver A gives ' SG_ S : 0|8@1+ (1,0) [0|255] "" A'.
  Line(" SG_ " + Name(signal) + (mux.empty() ? "" : " " + mux) + " : " +
       std::to_string(b.start_bit) + "|" + std::to_string(b.bit_length) + "@" +
       (b.flags & CANDB_SIG_INTEL ? "1" : "0") + (b.flags & CANDB_SIG_SIGNED ? "-" : "+") + " (" +
       FormatDouble(b.factor) + "," + FormatDouble(b.offset) + ") [" + FormatDouble(b.minimum) +
       "|" + FormatDouble(b.maximum) + "] " + QuoteString(b.unit) + " " + receivers);
}

// Empty comments are skipped. Message and signal comments name the message by its id and the
// signal by its written, possibly substituted, name.
void Writer::Comments() {
  if (!db_.comment.empty()) Line("CM_ " + QuoteString(db_.comment) + ";");
  for (const auto& node : db_.nodes) {
    if (!node.comment.empty()) Line("CM_ BU_ " + node.name + " " + QuoteString(node.comment) + ";");
  }
  for (const auto& message : db_.messages) {
    const std::string id = std::to_string(message->blk.id);
    if (!message->comment.empty())
      Line("CM_ BO_ " + id + " " + QuoteString(message->comment) + ";");
    for (const auto& signal : message->signals) {
      if (signal->comment.empty()) continue;
      Line("CM_ SG_ " + id + " " + Name(*signal) + " " + QuoteString(signal->comment) + ";");
    }
  }
}

// Definitions and values for the database itself get no object keyword.
std::string ObjectPrefix(ObjectKind object) {
  switch (object) {
    case ObjectKind::kNode:
      return "BU_ ";
    case ObjectKind::kMessage:
      return "BO_ ";
    case ObjectKind::kSignal:
      return "SG_ ";
    case ObjectKind::kEnvVar:
      return "EV_ ";
    case ObjectKind::kDatabase:
      break;
  }
  return "";
}

// STRING ends in a space so the caller's ';' follows as "STRING ;". ENUM leaves the switch and
// lists its literals, each quoted and separated by commas.
std::string TypeText(const AttributeDefinition& d) {
  switch (d.type) {
    case CANDB_ATTR_INT:
      return "INT " + std::to_string(d.int_min) + " " + std::to_string(d.int_max);
    case CANDB_ATTR_HEX:
      return "HEX " + std::to_string(d.int_min) + " " + std::to_string(d.int_max);
    case CANDB_ATTR_FLOAT:
      return "FLOAT " + FormatDouble(d.float_min) + " " + FormatDouble(d.float_max);
    case CANDB_ATTR_STRING:
      return "STRING ";
    case CANDB_ATTR_ENUM:
      break;
  }
  std::string text = "ENUM ";
  for (size_t i = 0; i < d.enum_values.size(); ++i) {
    text += (i ? "," : "") + QuoteString(d.enum_values[i]);
  }
  return text;
}

// All BA_DEF_ lines come before the BA_DEF_DEF_ lines. Each long-name definition, with an
// empty-string default, is written only when FileNames substituted at least one name of that kind.
void Writer::AttributeDefinitions() {
  for (const auto& d : db_.definitions) {
    Line("BA_DEF_ " + ObjectPrefix(d.object) + " " + QuoteString(d.name) + " " + TypeText(d) + ";");
  }
  if (names_.long_message_names())
    Line("BA_DEF_ BO_  " + QuoteString(kMessageLongSymbol) + " STRING ;");
  if (names_.long_signal_names())
    Line("BA_DEF_ SG_  " + QuoteString(kSignalLongSymbol) + " STRING ;");
  for (const auto& d : db_.definitions) {
    if (!d.default_value) continue;
    // Passing the definition lets an ENUM default be written as its quoted literal rather than as
    // its index.
    Line("BA_DEF_DEF_  " + QuoteString(d.name) + " " + FormatAttrValue(*d.default_value, &d) + ";");
  }
  if (names_.long_message_names())
    Line("BA_DEF_DEF_  " + QuoteString(kMessageLongSymbol) + " \"\";");
  if (names_.long_signal_names()) Line("BA_DEF_DEF_  " + QuoteString(kSignalLongSymbol) + " \"\";");
}

void Writer::AttributeLine(const std::string& name, const AttrValue& value,
                           const std::string& object) {
  // No definition is passed, so an ENUM value is written as its integer index. object is the
  // keyword and key followed by a space, or empty for database values.
  Line("BA_ " + QuoteString(name) + " " + object + FormatAttrValue(value, nullptr) + ";");
}

void Writer::AttributeValues() {
  for (const auto& [name, value] : db_.attributes) AttributeLine(name, value, "");
  for (const auto& node : db_.nodes) {
    for (const auto& [name, value] : node.attributes)
      AttributeLine(name, value, "BU_ " + node.name + " ");
  }
  for (const auto& message : db_.messages) {
    const std::string id = std::to_string(message->blk.id);
    // A substituted message or signal gets a BA_ line with its full name before its own
    // attributes; a signal is keyed by the message id and the substitute written on its SG_ line.
    if (names_.Substituted(message.get())) {
      Line("BA_ " + QuoteString(kMessageLongSymbol) + " BO_ " + id + " " +
           QuoteString(message->Name()) + ";");
    }
    for (const auto& [name, value] : message->attributes)
      AttributeLine(name, value, "BO_ " + id + " ");
    for (const auto& signal : message->signals) {
      const std::string object = "SG_ " + id + " " + Name(*signal) + " ";
      if (names_.Substituted(signal.get())) {
        Line("BA_ " + QuoteString(kSignalLongSymbol) + " " + object + QuoteString(signal->Name()) +
             ";");
      }
      for (const auto& [name, value] : signal->attributes) AttributeLine(name, value, object);
    }
  }
}

// Only signals with value descriptions get a VAL_ line, keyed by the message id and the written
// signal name.
void Writer::ValueDescriptions() {
  for (const auto& message : db_.messages) {
    for (const auto& signal : message->signals) {
      if (signal->values.empty()) continue;
      out_ += "VAL_ " + std::to_string(message->blk.id) + " " + Name(*signal);
      Values(signal->values);
    }
  }
}

void Writer::ValueTypes() {
  for (const auto& message : db_.messages) {
    for (const auto& signal : message->signals) {
      // Integer is the default value type and gets no line; any other type writes value_type as
      // its number.
      if (signal->blk.value_type == CANDB_VALTYPE_INTEGER) continue;
      Line("SIG_VALTYPE_ " + std::to_string(message->blk.id) + " " + Name(*signal) + " : " +
           std::to_string(signal->blk.value_type) + ";");
    }
  }
}

}  // namespace

// Accepts letters, digits and '_' when the name does not start with a digit; an empty name fails.
bool IsIdentifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Plain decimals where they stay short (other DBC tools may not read exponents), else exponent.
std::string FormatDouble(double value) {
  // Fixed notation is tried in the first 32 bytes only. If it does not fit, as for 1e40, to_chars
  // reports an error and the shortest round-trip form is written using the whole buffer, e.g.
  // "1e+40". A value such as 0.1 gives "0.1" from the first call.
  char buffer[64];
  const auto fixed = std::to_chars(buffer, buffer + 32, value, std::chars_format::fixed);
  if (fixed.ec == std::errc()) return std::string(buffer, fixed.ptr);
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Only '"' and '\' are escaped, each with a backslash; every other byte, newlines included, is
// copied as is, so a"b is written as "a\"b".
std::string QuoteString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// INT and HEX values, ENUM values without a usable definition, and any other type are written as
// value.integer in decimal. For example, with enum_values {"a","b"}, an ENUM integer of 1 gives
// "b" quoted, while 2 falls back to 2.
std::string FormatAttrValue(const AttrValue& value, const AttributeDefinition* enum_default) {
  switch (value.type) {
    case CANDB_ATTR_FLOAT:
      return FormatDouble(value.number);
    case CANDB_ATTR_STRING:
      return QuoteString(value.text);
    case CANDB_ATTR_ENUM:
      if (enum_default != nullptr && value.integer >= 0 &&
          value.integer < static_cast<int64_t>(enum_default->enum_values.size())) {
        return QuoteString(enum_default->enum_values[value.integer]);
      }
      break;
    default:
      break;
  }
  return std::to_string(value.integer);
}

// out is cleared only after Check passes, so a refused database leaves out as the caller had it.
WriteResult WriteDbc(const Database& database, std::string& out) {
  WriteResult result = Check(database);
  if (result.code != CANDB_OK) return result;
  out.clear();
  Writer(database, out).Run();
  return result;
}

WriteResult WriteDbcFile(const Database& database, const std::string& path) {
  std::string text;
  WriteResult result = WriteDbc(database, text);
  if (result.code != CANDB_OK) return result;
  // The whole text is built in memory first, so a Check failure never creates the temporary file.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing the file before testing the stream also catches errors raised while flushing the
    // buffered data.
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      return WriteResult{CANDB_ERR_FILE_WRITE, "cannot write " + temporary};
    }
  }
  // If rename fails, the temporary file is removed so no .tmp file is left behind.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return WriteResult{CANDB_ERR_FILE_WRITE, "cannot replace " + path};
  }
  return result;
}

}  // namespace candb
