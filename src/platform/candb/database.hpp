// In-memory CAN database: what one DBC file holds, with the C blocks that callers see.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "candb_types.hpp"

namespace candb {

// Name of the signal attribute whose value becomes the signal's linked object.
inline constexpr const char* kStartValueAttribute = "GenSigStartValue";
// DBC placeholder for "no node"; read as an empty transmitter or receiver list.
inline constexpr const char* kNoNode = "Vector__XXX";
// String attributes through which DBC tools carry names that the name fields cannot hold.
inline constexpr const char* kSignalLongSymbol = "SystemSignalLongSymbol";
inline constexpr const char* kMessageLongSymbol = "SystemMessageLongSymbol";

// The name of a message or signal: `long_name` when it is set and the 33-byte field holds its
// first 32 characters, else the field (empty when the field lacks its terminating zero).
std::string_view ObjectName(const char (&field)[CANDB_NAME_SIZE], const std::string& long_name);
// Copies the first 32 characters of `name` into the field and keeps the whole name in
// `long_name` when it is longer.
void SetObjectName(char (&field)[CANDB_NAME_SIZE], std::string& long_name, std::string_view name);

enum class ObjectKind { kDatabase, kNode, kMessage, kSignal, kEnvVar };

struct AttrValue {
  CANdbAttrType type = CANDB_ATTR_INT;
  int64_t integer = 0;  // INT, HEX, ENUM (index)
  double number = 0.0;  // FLOAT
  std::string text;     // STRING
  bool operator==(const AttrValue&) const = default;
};

struct AttributeDefinition {
  std::string name;
  ObjectKind object = ObjectKind::kDatabase;
  CANdbAttrType type = CANDB_ATTR_INT;
  int64_t int_min = 0, int_max = 0;         // INT, HEX
  double float_min = 0.0, float_max = 0.0;  // FLOAT
  std::vector<std::string> enum_values;     // ENUM
  std::optional<AttrValue> default_value;
  bool operator==(const AttributeDefinition&) const = default;
};

using Attributes = std::vector<std::pair<std::string, AttrValue>>;
using ValueList = std::vector<std::pair<int64_t, std::string>>;

// Sets or replaces the value of `name`, keeping the order in which attributes were first set.
void SetAttribute(Attributes& attributes, const std::string& name, AttrValue value);
const AttrValue* FindAttribute(const Attributes& attributes, const std::string& name);

// Not copyable: the block points into the signal's own storage.
struct Signal {
  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  sigblk blk{};
  std::string long_name;  // the whole name when it is longer than the 32 characters of blk.name
  std::vector<std::string> receivers;
  std::string comment;
  ValueList values;
  Attributes attributes;

  std::string_view Name() const { return ObjectName(blk.name, long_name); }
  bool HasName(std::string_view name) const;
  // Points the block's comment, value list and linked object at the current contents.
  void SyncBlock();

 private:
  std::vector<vdblk> value_nodes_;
  attrblk start_value_{};
};

struct Message {
  msgblk blk{};
  std::string long_name;  // the whole name when it is longer than the 32 characters of blk.name
  std::string transmitter;
  std::string comment;
  std::vector<std::unique_ptr<Signal>> signals;
  Attributes attributes;

  std::string_view Name() const { return ObjectName(blk.name, long_name); }
  // By whole name.
  Signal* FindSignal(std::string_view name) const;
};

struct Node {
  std::string name;
  std::string comment;
  Attributes attributes;
};

struct ValueTable {
  std::string name;
  ValueList entries;
};

struct Database {
  std::string version;
  std::string comment;
  std::vector<Node> nodes;
  std::vector<ValueTable> value_tables;
  std::vector<std::unique_ptr<Message>> messages;
  std::vector<AttributeDefinition> definitions;
  Attributes attributes;

  Node* FindNode(const std::string& name);
  const AttributeDefinition* FindDefinition(const std::string& name) const;

  Message* InsertMessage(int position);
  Signal* InsertSignal(Message& message, int position);
  bool RemoveMessage(const msgblk* blk);
  bool RemoveSignal(Message& message, const sigblk* blk);

  Message* Owner(const msgblk* blk) const;
  // The message holding `blk`, or null when the signal is not in this database.
  Message* Owner(const sigblk* blk) const;

 private:
  std::unordered_map<const msgblk*, Message*> message_index_;
  // Built on first use: reading a file never needs it.
  const std::unordered_map<const sigblk*, Message*>& SignalIndex() const;
  mutable std::unordered_map<const sigblk*, Message*> signal_index_;
  mutable bool signal_index_built_ = false;
};

// Checks `value` against `definition`; returns CANDB_OK or CANDB_ERR_ATTR_VALUE.
CANdbError CheckAttrValue(const AttributeDefinition& definition, const AttrValue& value);
// The number an attribute value stands for (FLOAT value, integer or enum index; 0 for STRING).
double AttrNumber(const AttrValue& value);

}  // namespace candb
