#include "dbc_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace candb {

namespace {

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

// A fixed-size name field as a string; empty view when it lacks its terminating zero.
std::string_view Field(const char* field, size_t size) {
  const void* end = std::memchr(field, '\0', size);
  if (end == nullptr) return {};
  return std::string_view(field, static_cast<const char*>(end) - field);
}

class Checker {
 public:
  WriteResult result;

  bool Name(std::string_view name, const std::string& what) {
    if (IsIdentifier(name) && name.size() < CANDB_NAME_SIZE) return true;
    return Fail(CANDB_ERR_INVALID_NAME, what + " '" + std::string(name) + "' is not a DBC name");
  }
  bool Fail(CANdbError code, std::string message) {
    if (result.code == CANDB_OK) result = WriteResult{code, std::move(message)};
    return false;
  }
};

bool CheckSignal(const Signal& signal, const std::string& where, Checker& check) {
  const sigblk& b = signal.blk;
  const std::string name(Field(b.name, sizeof b.name));
  if (!check.Name(name, "signal in " + where)) return false;
  for (const auto& receiver : signal.receivers) {
    if (!check.Name(receiver, "receiver of " + name)) return false;
  }
  if (b.bit_length < 1 || b.bit_length > 64 || b.start_bit >= CANDB_MAX_MESSAGE_SIZE * 8 ||
      b.value_type < CANDB_VALTYPE_INTEGER || b.value_type > CANDB_VALTYPE_DOUBLE ||
      (b.flags & CANDB_SIG_MULTIPLEXED && b.mux_value < 0)) {
    return check.Fail(CANDB_ERR_RANGE, "signal " + name + " has a field out of range");
  }
  for (double v : {b.factor, b.offset, b.minimum, b.maximum}) {
    if (!std::isfinite(v)) return check.Fail(CANDB_ERR_RANGE, "signal " + name + " not finite");
  }
  if (std::memchr(b.unit, '\0', sizeof b.unit) == nullptr) {
    return check.Fail(CANDB_ERR_TOO_LONG, "unit of " + name + " is not terminated");
  }
  return true;
}

bool CheckMessages(const Database& db, Checker& check) {
  std::set<uint32_t> ids;
  std::set<std::string> names;
  for (const auto& message : db.messages) {
    const std::string name(Field(message->blk.name, sizeof message->blk.name));
    if (!check.Name(name, "message")) return false;
    if (!message->transmitter.empty() && !check.Name(message->transmitter, "transmitter")) {
      return false;
    }
    if (!ids.insert(message->blk.id).second || !names.insert(name).second) {
      return check.Fail(CANDB_ERR_DUPLICATE, "message " + name + " is not unique");
    }
    if (message->blk.length > CANDB_MAX_MESSAGE_SIZE) {
      return check.Fail(CANDB_ERR_RANGE, "message " + name + " is too long");
    }
    std::set<std::string> signal_names;
    for (const auto& signal : message->signals) {
      if (!CheckSignal(*signal, name, check)) return false;
      if (!signal_names.insert(signal->blk.name).second) {
        return check.Fail(CANDB_ERR_DUPLICATE,
                          std::string("signal ") + signal->blk.name + " twice in " + name);
      }
    }
  }
  return true;
}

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
  CheckMessages(db, check);
  return check.result;
}

class Writer {
 public:
  explicit Writer(const Database& db, std::string& out) : db_(db), out_(out) {}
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
  void Line(const std::string& text) { out_ += text + "\n"; }

  const Database& db_;
  std::string& out_;
};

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
  Line("VERSION " + QuoteString(db_.version));
  Line("\n");
  Line("NS_ :");
  for (const char* keyword : kNamespaceKeywords) Line(std::string("\t") + keyword);
  Line("");
  Line("BS_:");
  Line("");
  std::string nodes = "BU_:";
  for (const auto& node : db_.nodes) nodes += " " + node.name;
  Line(nodes);
}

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
    Line("BO_ " + std::to_string(b.id) + " " + b.name + ": " + std::to_string(b.length) + " " +
         (message->transmitter.empty() ? std::string(kNoNode) : message->transmitter));
    for (const auto& signal : message->signals) SignalLine(*signal);
    Line("");
  }
  Line("");
}

void Writer::SignalLine(const Signal& signal) {
  const sigblk& b = signal.blk;
  std::string mux;
  if (b.flags & CANDB_SIG_MULTIPLEXED) mux = "m" + std::to_string(b.mux_value);
  if (b.flags & CANDB_SIG_MULTIPLEXOR) mux += "M";
  std::string receivers;
  for (const auto& receiver : signal.receivers) {
    receivers += (receivers.empty() ? "" : ",") + receiver;
  }
  if (receivers.empty()) receivers = kNoNode;
  Line(std::string(" SG_ ") + b.name + (mux.empty() ? "" : " " + mux) + " : " +
       std::to_string(b.start_bit) + "|" + std::to_string(b.bit_length) + "@" +
       (b.flags & CANDB_SIG_INTEL ? "1" : "0") + (b.flags & CANDB_SIG_SIGNED ? "-" : "+") + " (" +
       FormatDouble(b.factor) + "," + FormatDouble(b.offset) + ") [" + FormatDouble(b.minimum) +
       "|" + FormatDouble(b.maximum) + "] " + QuoteString(b.unit) + " " + receivers);
}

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
      Line("CM_ SG_ " + id + " " + signal->blk.name + " " + QuoteString(signal->comment) + ";");
    }
  }
}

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

void Writer::AttributeDefinitions() {
  for (const auto& d : db_.definitions) {
    Line("BA_DEF_ " + ObjectPrefix(d.object) + " " + QuoteString(d.name) + " " + TypeText(d) + ";");
  }
  for (const auto& d : db_.definitions) {
    if (!d.default_value) continue;
    Line("BA_DEF_DEF_  " + QuoteString(d.name) + " " + FormatAttrValue(*d.default_value, &d) + ";");
  }
}

void Writer::AttributeLine(const std::string& name, const AttrValue& value,
                           const std::string& object) {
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
    for (const auto& [name, value] : message->attributes)
      AttributeLine(name, value, "BO_ " + id + " ");
    for (const auto& signal : message->signals) {
      const std::string object = "SG_ " + id + " " + signal->blk.name + " ";
      for (const auto& [name, value] : signal->attributes) AttributeLine(name, value, object);
    }
  }
}

void Writer::ValueDescriptions() {
  for (const auto& message : db_.messages) {
    for (const auto& signal : message->signals) {
      if (signal->values.empty()) continue;
      out_ += "VAL_ " + std::to_string(message->blk.id) + " " + signal->blk.name;
      Values(signal->values);
    }
  }
}

void Writer::ValueTypes() {
  for (const auto& message : db_.messages) {
    for (const auto& signal : message->signals) {
      if (signal->blk.value_type == CANDB_VALTYPE_INTEGER) continue;
      Line("SIG_VALTYPE_ " + std::to_string(message->blk.id) + " " + signal->blk.name + " : " +
           std::to_string(signal->blk.value_type) + ";");
    }
  }
}

}  // namespace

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
  char buffer[64];
  const auto fixed = std::to_chars(buffer, buffer + 32, value, std::chars_format::fixed);
  if (fixed.ec == std::errc()) return std::string(buffer, fixed.ptr);
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string QuoteString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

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
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      return WriteResult{CANDB_ERR_FILE_WRITE, "cannot write " + temporary};
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return WriteResult{CANDB_ERR_FILE_WRITE, "cannot replace " + path};
  }
  return result;
}

}  // namespace candb
