/*
 * Holds the in-memory model behind the C blocks and the helpers that keep the two in step.
 * Attributes are ordered name/value pairs searched linearly and checked against their definitions.
 * Signal::SyncBlock points the sigblk at strings and vectors owned by the signal, so the block
 * reflects an edit only after SyncBlock runs again. Names live in the fixed block field, with the
 * whole name kept aside when it is longer. Messages and signals are held by unique_ptr, so block
 * addresses stay fixed while the vectors shift; a message index and a lazily built signal index
 * map those addresses back to their owners, and inserts and removals update both.
 */
#include "database.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dbc_writer.hpp"

namespace candb {

void SetAttribute(Attributes& attributes, const std::string& name, AttrValue value) {
  for (auto& [key, stored] : attributes) {
    if (key == name) {
      // Replacing in place keeps the position where the name was first set.
      stored = std::move(value);
      return;
    }
  }
  attributes.emplace_back(name, std::move(value));
}

const AttrValue* FindAttribute(const Attributes& attributes, const std::string& name) {
  for (const auto& [key, stored] : attributes) {
    if (key == name) return &stored;
  }
  return nullptr;
}

double AttrNumber(const AttrValue& value) {
  switch (value.type) {
    case CANDB_ATTR_FLOAT:
      return value.number;
    case CANDB_ATTR_STRING:
      return 0.0;
    default:
      // INT, HEX and ENUM all keep their number in `integer`; for ENUM that is the index.
      return static_cast<double>(value.integer);
  }
}

CANdbError CheckAttrValue(const AttributeDefinition& definition, const AttrValue& value) {
  if (value.type != definition.type) return CANDB_ERR_ATTR_VALUE;
  switch (definition.type) {
    case CANDB_ATTR_INT:
    case CANDB_ATTR_HEX:
      // A range applies only when min < max; the default 0..0, or 5..5, accepts any value.
      if (definition.int_min < definition.int_max &&
          (value.integer < definition.int_min || value.integer > definition.int_max)) {
        return CANDB_ERR_ATTR_VALUE;
      }
      return CANDB_OK;
    case CANDB_ATTR_FLOAT:
      // NaN and infinities are rejected even when no range is set.
      if (!std::isfinite(value.number)) return CANDB_ERR_ATTR_VALUE;
      if (definition.float_min < definition.float_max &&
          (value.number < definition.float_min || value.number > definition.float_max)) {
        return CANDB_ERR_ATTR_VALUE;
      }
      return CANDB_OK;
    case CANDB_ATTR_ENUM:
      // The index must be in 0..size-1; with no enum values, every index fails.
      if (value.integer < 0 ||
          value.integer >= static_cast<int64_t>(definition.enum_values.size())) {
        return CANDB_ERR_ATTR_VALUE;
      }
      return CANDB_OK;
    case CANDB_ATTR_STRING:
      return CANDB_OK;
  }
  return CANDB_ERR_ATTR_VALUE;
}

void Signal::SyncBlock() {
  blk.comment = comment.empty() ? nullptr : comment.c_str();

  // The node vector is rebuilt each time because assign can reallocate it and move every node. For
  // values {(0,"Off"),(1,"On")}, node 0 links to node 1 and node 1 ends the chain with null.
  value_nodes_.assign(values.size(), vdblk{});
  for (size_t i = 0; i < values.size(); ++i) {
    value_nodes_[i].value = values[i].first;
    value_nodes_[i].text = values[i].second.c_str();
    value_nodes_[i].next = i + 1 < values.size() ? &value_nodes_[i + 1] : nullptr;
  }
  blk.values = value_nodes_.empty() ? nullptr : value_nodes_.data();

  const AttrValue* start = FindAttribute(attributes, kStartValueAttribute);
  if (start == nullptr) {
    blk.linked = nullptr;
    return;
  }
  // Zeroing first means the strncpy calls below, which copy at most size-1 bytes, leave a
  // terminated string even when they truncate.
  start_value_ = attrblk{};
  std::strncpy(start_value_.name, kStartValueAttribute, CANDB_NAME_SIZE - 1);
  start_value_.type = start->type;
  const std::string text = FormatAttrValue(*start, nullptr);
  std::strncpy(start_value_.text, text.c_str(), sizeof(start_value_.text) - 1);
  // A STRING start value yields 0 here; its text is kept in the text field above.
  start_value_.value = AttrNumber(*start);
  blk.linked = &start_value_;
}

std::string_view ObjectName(const char (&field)[CANDB_NAME_SIZE], const std::string& long_name) {
  const size_t size = strnlen(field, CANDB_NAME_SIZE);
  // A field with no terminating zero in all CANDB_NAME_SIZE bytes gives an empty name.
  if (size == CANDB_NAME_SIZE) return {};
  // long_name is used only when the field is full and long_name begins with it; a 40-character
  // name keeps its first 32 characters in the field and all 40 in long_name. A long_name that does
  // not match the field is ignored.
  if (size == CANDB_NAME_SIZE - 1 && long_name.size() > size &&
      long_name.compare(0, size, field, size) == 0) {
    return long_name;
  }
  return std::string_view(field, size);
}

void SetObjectName(char (&field)[CANDB_NAME_SIZE], std::string& long_name, std::string_view name) {
  const size_t size = std::min(name.size(), size_t{CANDB_NAME_SIZE - 1});
  std::memcpy(field, name.data(), size);
  // The rest of the field, terminator included, is zeroed.
  std::memset(field + size, 0, CANDB_NAME_SIZE - size);
  if (name.size() > size) {
    long_name.assign(name);
  } else {
    long_name.clear();
  }
}

// Name() == name, without measuring the field: reading a file asks this for every pair of
// signals of a message.
bool Signal::HasName(std::string_view name) const {
  if (!long_name.empty()) return Name() == name;
  // The size check guards the index: a zero right after name.size() bytes proves the field ends
  // there, and memcmp then compares only those bytes.
  return name.size() < CANDB_NAME_SIZE && blk.name[name.size()] == '\0' &&
         std::memcmp(blk.name, name.data(), name.size()) == 0;
}

Signal* Message::FindSignal(std::string_view name) const {
  for (const auto& signal : signals) {
    if (signal->HasName(name)) return signal.get();
  }
  return nullptr;
}

Node* Database::FindNode(const std::string& name) {
  for (auto& node : nodes) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

const AttributeDefinition* Database::FindDefinition(const std::string& name) const {
  for (const auto& definition : definitions) {
    if (definition.name == name) return &definition;
  }
  return nullptr;
}

namespace {

template <typename T>
typename std::vector<T>::iterator InsertAt(std::vector<T>& list, int position, T item) {
  // A negative or too large position appends at the end.
  if (position < 0 || static_cast<size_t>(position) > list.size()) {
    position = static_cast<int>(list.size());
  }
  return list.insert(list.begin() + position, std::move(item));
}

}  // namespace

Message* Database::InsertMessage(int position) {
  auto message = std::make_unique<Message>();
  Message* raw = message.get();
  InsertAt(messages, position, std::move(message));
  // Keyed by the block inside the heap-allocated Message, whose address stays fixed when the
  // messages vector moves its pointers.
  message_index_[&raw->blk] = raw;
  return raw;
}

Signal* Database::InsertSignal(Message& message, int position) {
  auto signal = std::make_unique<Signal>();
  Signal* raw = signal.get();
  raw->blk.message = &message.blk;
  InsertAt(message.signals, position, std::move(signal));
  // An index not yet built will pick up this signal when it is built.
  if (signal_index_built_) signal_index_[&raw->blk] = &message;
  return raw;
}

bool Database::RemoveMessage(const msgblk* blk) {
  Message* message = Owner(blk);
  if (message == nullptr) return false;
  // The signals' index entries are erased before the erase below destroys the Message and its
  // signals.
  for (const auto& signal : message->signals) signal_index_.erase(&signal->blk);
  message_index_.erase(blk);
  std::erase_if(messages, [message](const auto& m) { return m.get() == message; });
  return true;
}

bool Database::RemoveSignal(Message& message, const sigblk* blk) {
  // This builds the signal index if needed; a block from another message, or from no message,
  // fails here.
  if (Owner(blk) != &message) return false;
  signal_index_.erase(blk);
  std::erase_if(message.signals, [blk](const auto& s) { return &s->blk == blk; });
  return true;
}

Message* Database::Owner(const msgblk* blk) const {
  auto found = message_index_.find(blk);
  return found == message_index_.end() ? nullptr : found->second;
}

const std::unordered_map<const sigblk*, Message*>& Database::SignalIndex() const {
  // Built once from all messages; the mutable members let this const lookup fill the cache.
  if (!signal_index_built_) {
    for (const auto& message : messages) {
      for (const auto& signal : message->signals) signal_index_[&signal->blk] = message.get();
    }
    signal_index_built_ = true;
  }
  return signal_index_;
}

Message* Database::Owner(const sigblk* blk) const {
  const auto& index = SignalIndex();
  auto found = index.find(blk);
  return found == index.end() ? nullptr : found->second;
}

}  // namespace candb
