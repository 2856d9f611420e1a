#include "dbc_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "dbc_lexer.hpp"

namespace candb {

namespace {

struct ParseError {
  CANdbError code;
  int line;
  std::string message;
};

class DbcParser {
 public:
  DbcParser(std::string_view text, Database& database, int flags)
      : lexer_(text), db_(database), strict_(flags & CANDB_OPEN_STRICT) {}

  void Run();

 private:
  [[noreturn]] void Fail(CANdbError code, const std::string& message, int line = -1) {
    throw ParseError{code, line < 0 ? lexer_.line() : line, message};
  }
  Token Take(TokenKind kind, const char* what);
  void Expect(char punct);
  bool Accept(char punct);
  bool PeekIs(TokenKind kind) { return Lexer().Peek().kind == kind; }
  bool PeekIsPunct(char punct);
  DbcLexer& Lexer();

  std::string Identifier(const char* what);
  std::string Name(const char* what);
  std::string String(const char* what);
  int64_t Integer(const char* what, int64_t min, int64_t max);
  double Number(const char* what);

  void Statement(const Token& keyword);
  void SkipStatement();
  void Version();
  void NamespaceList();
  void BitTiming();
  void Nodes();
  void ValueTableStatement();
  void MessageStatement();
  void SignalStatement();
  void SignalMultiplexing(const std::string& text, Signal& signal);
  void CommentStatement();
  void AttributeDefinitionStatement();
  void AttributeDefaultStatement();
  void AttributeValueStatement();
  void ValueDescriptionStatement();
  void SignalValueTypeStatement();

  ValueList ValuePairs();
  Message& MessageById(int64_t id, int line);
  Signal& SignalOf(Message& message, const std::string& name, int line);
  AttrValue AttributeValue(const AttributeDefinition& definition);
  void SetObjectAttribute(const AttributeDefinition& definition, ObjectKind object, int line);

  DbcLexer lexer_;
  Database& db_;
  bool strict_;
  Message* current_message_ = nullptr;
  std::unordered_map<uint32_t, Message*> messages_by_id_;
  std::unordered_set<std::string> message_names_;
};

DbcLexer& DbcParser::Lexer() {
  const Token& next = lexer_.Peek();
  if (next.kind == TokenKind::kError) Fail(CANDB_ERR_SYNTAX, next.value, next.line);
  return lexer_;
}

Token DbcParser::Take(TokenKind kind, const char* what) {
  Token token = Lexer().Next();
  if (token.kind != kind) Fail(CANDB_ERR_SYNTAX, std::string("expected ") + what, token.line);
  return token;
}

bool DbcParser::PeekIsPunct(char punct) {
  const Token& next = Lexer().Peek();
  return next.kind == TokenKind::kPunct && next.text[0] == punct;
}

void DbcParser::Expect(char punct) {
  if (!Accept(punct)) Fail(CANDB_ERR_SYNTAX, std::string("expected '") + punct + "'");
}

bool DbcParser::Accept(char punct) {
  if (!PeekIsPunct(punct)) return false;
  lexer_.Next();
  return true;
}

std::string DbcParser::Identifier(const char* what) {
  return std::string(Take(TokenKind::kIdentifier, what).text);
}

std::string DbcParser::Name(const char* what) {
  Token token = Take(TokenKind::kIdentifier, what);
  if (token.text.size() >= CANDB_NAME_SIZE) {
    Fail(CANDB_ERR_TOO_LONG, std::string(what) + " longer than 32 characters", token.line);
  }
  return std::string(token.text);
}

std::string DbcParser::String(const char* what) { return Take(TokenKind::kString, what).value; }

int64_t DbcParser::Integer(const char* what, int64_t min, int64_t max) {
  Token token = Take(TokenKind::kNumber, what);
  std::string_view text = token.text;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    Fail(CANDB_ERR_RANGE, std::string(what) + " out of range", token.line);
  }
  if (error != std::errc() || end != text.data() + text.size()) {
    Fail(CANDB_ERR_SYNTAX, std::string(what) + " must be an integer", token.line);
  }
  if (value < min || value > max) {
    Fail(CANDB_ERR_RANGE, std::string(what) + " out of range", token.line);
  }
  return value;
}

double DbcParser::Number(const char* what) {
  Token token = Take(TokenKind::kNumber, what);
  std::string_view text = token.text;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    Fail(CANDB_ERR_SYNTAX, std::string(what) + " is not a number", token.line);
  }
  return value;
}

void DbcParser::Run() {
  if (lexer_.Peek().kind == TokenKind::kEnd) Fail(CANDB_ERR_EMPTY_FILE, "empty file", 0);
  while (!PeekIs(TokenKind::kEnd)) {
    Token keyword = Take(TokenKind::kIdentifier, "a keyword");
    Statement(keyword);
  }
}

void DbcParser::Statement(const Token& keyword) {
  const std::string_view k = keyword.text;
  if (k != "SG_") current_message_ = nullptr;
  if (k == "VERSION") return Version();
  if (k == "NS_") return NamespaceList();
  if (k == "BS_") return BitTiming();
  if (k == "BU_") return Nodes();
  if (k == "VAL_TABLE_") return ValueTableStatement();
  if (k == "BO_") return MessageStatement();
  if (k == "SG_") return SignalStatement();
  if (k == "CM_") return CommentStatement();
  if (k == "BA_DEF_") return AttributeDefinitionStatement();
  if (k == "BA_DEF_DEF_") return AttributeDefaultStatement();
  if (k == "BA_") return AttributeValueStatement();
  if (k == "VAL_") return ValueDescriptionStatement();
  if (k == "SIG_VALTYPE_") return SignalValueTypeStatement();
  if (strict_) Fail(CANDB_ERR_SYNTAX, "unsupported statement " + std::string(k), keyword.line);
  SkipStatement();
}

// Statements the database does not model end with ';'; strings in them may hold ';'.
void DbcParser::SkipStatement() {
  for (;;) {
    Token token = Lexer().Next();
    if (token.kind == TokenKind::kEnd) Fail(CANDB_ERR_SYNTAX, "statement without ';'");
    if (token.kind == TokenKind::kPunct && token.text[0] == ';') return;
  }
}

void DbcParser::Version() { db_.version = String("version string"); }

void DbcParser::NamespaceList() {
  Expect(':');
  while (PeekIs(TokenKind::kIdentifier) && !Lexer().Peek().line_start) lexer_.Next();
}

void DbcParser::BitTiming() {
  Expect(':');
  if (!PeekIs(TokenKind::kNumber)) return;
  Integer("baud rate", 0, std::numeric_limits<uint32_t>::max());
  Expect(':');
  Integer("BTR1", 0, std::numeric_limits<uint32_t>::max());
  Expect(',');
  Integer("BTR2", 0, std::numeric_limits<uint32_t>::max());
}

void DbcParser::Nodes() {
  const int line = Lexer().Peek().line;
  Expect(':');
  while (PeekIs(TokenKind::kIdentifier)) {
    const Token& next = lexer_.Peek();
    if (next.line != line && next.line_start) break;
    const std::string name = Name("node name");
    if (db_.FindNode(name) != nullptr) Fail(CANDB_ERR_DUPLICATE, "node " + name + " defined twice");
    db_.nodes.push_back(Node{name, {}, {}});
  }
}

ValueList DbcParser::ValuePairs() {
  ValueList values;
  while (!Accept(';')) {
    const int64_t value =
        Integer("value", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    values.emplace_back(value, String("value text"));
  }
  return values;
}

void DbcParser::ValueTableStatement() {
  const std::string name = Name("value table name");
  for (const auto& table : db_.value_tables) {
    if (table.name == name) Fail(CANDB_ERR_DUPLICATE, "value table " + name + " defined twice");
  }
  db_.value_tables.push_back(ValueTable{name, ValuePairs()});
}

void DbcParser::MessageStatement() {
  const int line = lexer_.line();
  const auto id =
      static_cast<uint32_t>(Integer("message identifier", 0, std::numeric_limits<uint32_t>::max()));
  const std::string name = Name("message name");
  Expect(':');
  const auto length = static_cast<uint16_t>(Integer("message length", 0, CANDB_MAX_MESSAGE_SIZE));
  std::string transmitter = Name("transmitter");
  if (messages_by_id_.contains(id) || !message_names_.insert(name).second) {
    Fail(CANDB_ERR_DUPLICATE, "message " + name + " defined twice", line);
  }
  Message* message = db_.InsertMessage(-1);
  std::strcpy(message->blk.name, name.c_str());
  message->blk.id = id;
  message->blk.length = length;
  message->transmitter = transmitter == kNoNode ? std::string() : std::move(transmitter);
  messages_by_id_[id] = message;
  current_message_ = message;
}

void DbcParser::SignalMultiplexing(const std::string& text, Signal& signal) {
  if (text == "M") {
    signal.blk.flags |= CANDB_SIG_MULTIPLEXOR;
    return;
  }
  std::string_view digits(text);
  if (digits.size() < 2 || digits[0] != 'm') Fail(CANDB_ERR_SYNTAX, "bad multiplexer indicator");
  digits.remove_prefix(1);
  if (digits.back() == 'M') {
    signal.blk.flags |= CANDB_SIG_MULTIPLEXOR;
    digits.remove_suffix(1);
  }
  int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    Fail(CANDB_ERR_SYNTAX, "bad multiplexer indicator");
  }
  signal.blk.flags |= CANDB_SIG_MULTIPLEXED;
  signal.blk.mux_value = value;
}

void DbcParser::SignalStatement() {
  if (current_message_ == nullptr) Fail(CANDB_ERR_SYNTAX, "signal outside a message");
  Message& message = *current_message_;
  const int line = lexer_.line();
  const std::string name = Name("signal name");
  if (message.FindSignal(name) != nullptr) {
    Fail(CANDB_ERR_DUPLICATE, "signal " + name + " defined twice", line);
  }
  Signal scratch;
  if (PeekIs(TokenKind::kIdentifier)) SignalMultiplexing(Identifier("multiplexer"), scratch);
  sigblk& b = scratch.blk;
  Expect(':');
  b.start_bit = static_cast<uint16_t>(Integer("start bit", 0, CANDB_MAX_MESSAGE_SIZE * 8 - 1));
  Expect('|');
  b.bit_length = static_cast<uint16_t>(Integer("bit length", 1, 64));
  Expect('@');
  if (Integer("byte order", 0, 1) == 1) b.flags |= CANDB_SIG_INTEL;
  if (Accept('-')) {
    b.flags |= CANDB_SIG_SIGNED;
  } else if (!Accept('+')) {
    Fail(CANDB_ERR_SYNTAX, "expected '+' or '-'");
  }
  Expect('(');
  b.factor = Number("factor");
  Expect(',');
  b.offset = Number("offset");
  Expect(')');
  Expect('[');
  b.minimum = Number("minimum");
  Expect('|');
  b.maximum = Number("maximum");
  Expect(']');
  const std::string unit = String("unit");
  if (unit.size() >= CANDB_UNIT_SIZE) Fail(CANDB_ERR_TOO_LONG, "unit longer than 35 bytes");
  std::memcpy(b.unit, unit.c_str(), unit.size() + 1);

  const int receiver_line = lexer_.line();
  while (PeekIs(TokenKind::kIdentifier) && lexer_.Peek().line == receiver_line) {
    std::string receiver = Name("receiver");
    if (receiver != kNoNode) scratch.receivers.push_back(std::move(receiver));
    Accept(',');
  }

  Signal* signal = db_.InsertSignal(message, -1);
  std::strcpy(b.name, name.c_str());
  b.message = &message.blk;
  signal->blk = b;
  signal->receivers = std::move(scratch.receivers);
  current_message_ = &message;
}

Message& DbcParser::MessageById(int64_t id, int line) {
  auto found = messages_by_id_.find(static_cast<uint32_t>(id));
  if (found == messages_by_id_.end()) Fail(CANDB_ERR_UNDEFINED, "unknown message", line);
  return *found->second;
}

Signal& DbcParser::SignalOf(Message& message, const std::string& name, int line) {
  Signal* signal = message.FindSignal(name);
  if (signal == nullptr) Fail(CANDB_ERR_UNDEFINED, "unknown signal " + name, line);
  return *signal;
}

void DbcParser::CommentStatement() {
  const int line = lexer_.line();
  if (PeekIs(TokenKind::kString)) {
    db_.comment = String("comment");
  } else {
    const std::string object = Identifier("object type");
    if (object == "BU_") {
      const std::string name = Identifier("node name");
      Node* node = db_.FindNode(name);
      if (node == nullptr) Fail(CANDB_ERR_UNDEFINED, "unknown node " + name, line);
      node->comment = String("comment");
    } else if (object == "BO_") {
      Message& message = MessageById(Integer("message identifier", 0, UINT32_MAX), line);
      message.comment = String("comment");
    } else if (object == "SG_") {
      Message& message = MessageById(Integer("message identifier", 0, UINT32_MAX), line);
      Signal& signal = SignalOf(message, Identifier("signal name"), line);
      signal.comment = String("comment");
    } else if (object == "EV_") {
      Identifier("variable name");
      String("comment");
    } else {
      Fail(CANDB_ERR_SYNTAX, "unknown comment object " + object, line);
    }
  }
  Expect(';');
}

void DbcParser::AttributeDefinitionStatement() {
  const int line = lexer_.line();
  AttributeDefinition definition;
  if (PeekIs(TokenKind::kIdentifier)) {
    const std::string object = Identifier("object type");
    if (object == "BU_") {
      definition.object = ObjectKind::kNode;
    } else if (object == "BO_") {
      definition.object = ObjectKind::kMessage;
    } else if (object == "SG_") {
      definition.object = ObjectKind::kSignal;
    } else if (object == "EV_") {
      definition.object = ObjectKind::kEnvVar;
    } else {
      Fail(CANDB_ERR_SYNTAX, "unknown attribute object " + object, line);
    }
  }
  definition.name = String("attribute name");
  if (db_.FindDefinition(definition.name) != nullptr) {
    Fail(CANDB_ERR_DUPLICATE, "attribute " + definition.name + " defined twice", line);
  }
  const std::string type = Identifier("attribute type");
  if (type == "INT" || type == "HEX") {
    definition.type = type == "INT" ? CANDB_ATTR_INT : CANDB_ATTR_HEX;
    definition.int_min = Integer("minimum", INT64_MIN, INT64_MAX);
    definition.int_max = Integer("maximum", INT64_MIN, INT64_MAX);
  } else if (type == "FLOAT") {
    definition.type = CANDB_ATTR_FLOAT;
    definition.float_min = Number("minimum");
    definition.float_max = Number("maximum");
  } else if (type == "STRING") {
    definition.type = CANDB_ATTR_STRING;
  } else if (type == "ENUM") {
    definition.type = CANDB_ATTR_ENUM;
    do {
      definition.enum_values.push_back(String("enum value"));
    } while (Accept(','));
  } else {
    Fail(CANDB_ERR_SYNTAX, "unknown attribute type " + type, line);
  }
  Expect(';');
  db_.definitions.push_back(std::move(definition));
}

AttrValue DbcParser::AttributeValue(const AttributeDefinition& definition) {
  const int line = lexer_.line();
  AttrValue value;
  value.type = definition.type;
  switch (definition.type) {
    case CANDB_ATTR_INT:
    case CANDB_ATTR_HEX:
      value.integer = Integer("attribute value", INT64_MIN, INT64_MAX);
      break;
    case CANDB_ATTR_FLOAT:
      value.number = Number("attribute value");
      break;
    case CANDB_ATTR_STRING:
      value.text = String("attribute value");
      break;
    case CANDB_ATTR_ENUM:
      if (PeekIs(TokenKind::kString)) {
        const std::string literal = String("attribute value");
        const auto& values = definition.enum_values;
        auto found = std::find(values.begin(), values.end(), literal);
        if (found == values.end())
          Fail(CANDB_ERR_ATTR_VALUE, "unknown enum value " + literal, line);
        value.integer = found - values.begin();
      } else {
        value.integer =
            Integer("attribute value", 0, static_cast<int64_t>(definition.enum_values.size()) - 1);
      }
      break;
  }
  return value;
}

void DbcParser::AttributeDefaultStatement() {
  const int line = lexer_.line();
  const std::string name = String("attribute name");
  auto* definition = const_cast<AttributeDefinition*>(db_.FindDefinition(name));
  if (definition == nullptr) Fail(CANDB_ERR_UNDEFINED, "unknown attribute " + name, line);
  definition->default_value = AttributeValue(*definition);
  Expect(';');
}

void DbcParser::SetObjectAttribute(const AttributeDefinition& definition, ObjectKind object,
                                   int line) {
  if (definition.object != object) {
    Fail(CANDB_ERR_ATTR_VALUE, "attribute " + definition.name + " is for another object", line);
  }
  switch (object) {
    case ObjectKind::kDatabase:
      SetAttribute(db_.attributes, definition.name, AttributeValue(definition));
      return;
    case ObjectKind::kNode: {
      const std::string name = Identifier("node name");
      Node* node = db_.FindNode(name);
      if (node == nullptr) Fail(CANDB_ERR_UNDEFINED, "unknown node " + name, line);
      SetAttribute(node->attributes, definition.name, AttributeValue(definition));
      return;
    }
    case ObjectKind::kMessage: {
      Message& message = MessageById(Integer("message identifier", 0, UINT32_MAX), line);
      SetAttribute(message.attributes, definition.name, AttributeValue(definition));
      return;
    }
    case ObjectKind::kSignal: {
      Message& message = MessageById(Integer("message identifier", 0, UINT32_MAX), line);
      Signal& signal = SignalOf(message, Identifier("signal name"), line);
      SetAttribute(signal.attributes, definition.name, AttributeValue(definition));
      return;
    }
    case ObjectKind::kEnvVar:
      Identifier("variable name");
      AttributeValue(definition);
      return;
  }
}

void DbcParser::AttributeValueStatement() {
  const int line = lexer_.line();
  const std::string name = String("attribute name");
  const AttributeDefinition* definition = db_.FindDefinition(name);
  if (definition == nullptr) Fail(CANDB_ERR_UNDEFINED, "unknown attribute " + name, line);
  ObjectKind object = ObjectKind::kDatabase;
  if (PeekIs(TokenKind::kIdentifier)) {
    const std::string kind = Identifier("object type");
    if (kind == "BU_") {
      object = ObjectKind::kNode;
    } else if (kind == "BO_") {
      object = ObjectKind::kMessage;
    } else if (kind == "SG_") {
      object = ObjectKind::kSignal;
    } else if (kind == "EV_") {
      object = ObjectKind::kEnvVar;
    } else {
      Fail(CANDB_ERR_SYNTAX, "unknown attribute object " + kind, line);
    }
  }
  SetObjectAttribute(*definition, object, line);
  Expect(';');
}

void DbcParser::ValueDescriptionStatement() {
  const int line = lexer_.line();
  if (PeekIs(TokenKind::kIdentifier)) {  // values of an environment variable
    if (strict_) Fail(CANDB_ERR_SYNTAX, "environment variables are not supported", line);
    return SkipStatement();
  }
  Message& message = MessageById(Integer("message identifier", 0, UINT32_MAX), line);
  Signal& signal = SignalOf(message, Identifier("signal name"), line);
  signal.values = ValuePairs();
}

void DbcParser::SignalValueTypeStatement() {
  const int line = lexer_.line();
  Message& message = MessageById(Integer("message identifier", 0, UINT32_MAX), line);
  Signal& signal = SignalOf(message, Identifier("signal name"), line);
  Expect(':');
  signal.blk.value_type = static_cast<int32_t>(Integer("value type", 0, CANDB_VALTYPE_DOUBLE));
  Expect(';');
}

}  // namespace

ReadResult ReadDbc(std::string_view text, Database& database, int flags) {
  ReadResult result;
  if ((flags & ~CANDB_OPEN_STRICT) != 0) {
    result.code = CANDB_ERR_INVALID_ARGUMENT;
    result.message = "unknown open flag";
    return result;
  }
  try {
    DbcParser(text, database, flags).Run();
  } catch (const ParseError& error) {
    result.code = error.code;
    result.line = error.line;
    result.message = error.message;
  } catch (const std::bad_alloc&) {
    result.code = CANDB_ERR_OUT_OF_MEMORY;
    result.message = "out of memory";
  }
  for (auto& message : database.messages) {
    for (auto& signal : message->signals) signal->SyncBlock();
  }
  return result;
}

ReadResult ReadDbcFile(const std::string& path, Database& database, int flags) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  if (file) content << file.rdbuf();
  if (!file || file.bad()) {
    ReadResult result;
    result.code = CANDB_ERR_FILE_OPEN;
    result.message = "cannot read " + path;
    return result;
  }
  return ReadDbc(content.view(), database, flags);
}

}  // namespace candb
