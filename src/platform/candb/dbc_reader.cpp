/*
 * Parses DBC text into a Database: nodes, value tables, messages with their signals, comments,
 * attribute definitions, defaults and values, value descriptions and signal value types, with
 * warnings for what the default mode tolerates. ReadDbc builds a DbcParser over the text. Run
 * reads one keyword-led statement after another through ReadStatement and Statement, and Statement
 * hands each keyword to its own reader, which pulls tokens through Lexer(). Errors travel as a
 * thrown ParseError up to ReadDbc, while a statement given up in the default mode throws
 * StatementSkipped, which ReadStatement catches so reading goes on. Statements that name a
 * message, signal, node or attribute not yet defined are remembered by offset and read again once
 * the whole file has been seen, after which ReadDbc sorts the warnings by line and calls SyncBlock
 * on every signal.
 */
#include "dbc_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "dbc_lexer.hpp"

namespace candb {

namespace {

// Carries an error up to ReadDbc, which copies its code, line and message into the ReadResult;
// only Fail throws it.
struct ParseError {
  CANdbError code;
  int line;
  std::string message;
};

// Thrown once a tolerated statement has been skipped up to its ';'.
struct StatementSkipped {};

// A statement read again at the end of the file, once everything it may refer to is known.
struct Deferred {
  // Where the statement's keyword starts in the text, handed back with its line to the lexer's
  // Seek in the final pass.
  size_t offset;
  int line;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and '_': what the lexer returns as an identifier.
bool IsNameText(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Nearest 64-bit integer, limits beyond 64 bits clamped.
int64_t ClampToInt64(double value) {
  // A double cannot hold every int64_t, so the bounds are tested against 2^63 before llround; a
  // NaN fails the first test as well and gives the minimum.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value > -kTwoTo63)) return std::numeric_limits<int64_t>::min();
  if (value >= kTwoTo63) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(std::llround(value));
}

// Holds the whole state of one read: the lexer position, the target database, the mode, the
// messages known so far by identifier and by name, the statement being read and those put off to
// the end, and the long-name bookkeeping. One is built per ReadDbc call, and Run is its only entry
// point.
class DbcParser {
 public:
  DbcParser(std::string_view text, Database& database, int flags,
            std::vector<ReadWarning>& warnings)
      : lexer_(text), db_(database), strict_(flags & CANDB_OPEN_STRICT), warnings_(warnings) {
    // Line comments are allowed only in the default mode; the lexer collects their line numbers,
    // which FlushCommentLines turns into warnings.
    lexer_.AllowLineComments(!strict_);
  }

  void Run();

 private:
  // A negative line, the default, stands for the lexer's current line.
  [[noreturn]] void Fail(CANdbError code, const std::string& message, int line = -1) {
    throw ParseError{code, line < 0 ? lexer_.line() : line, message};
  }
  // This form names the warning after the keyword of the statement being read.
  void Warn(int line, std::string reason) { Warn(line, std::string(keyword_), std::move(reason)); }
  void Warn(int line, std::string statement, std::string reason) {
    warnings_.push_back(ReadWarning{line, std::move(statement), std::move(reason)});
  }
  // A looseness of real files: the error in the strict mode, a warning in the default mode.
  void Tolerate(CANdbError code, int line, const std::string& error, std::string warning);
  // The statement cannot be read as it stands: the error in the strict mode, else skipped up to
  // its ';' with a warning.
  [[noreturn]] void SkipTolerated(CANdbError code, int line, const std::string& error);
  // The statement names something not defined so far. Strict mode: the error. Default mode:
  // read again at the end of the file; if it still names nothing, skipped with a warning, or
  // the error when it is not `skippable`.
  [[noreturn]] void Unresolved(CANdbError code, int line, const std::string& error,
                               bool skippable = true);
  void FlushCommentLines();

  Token Take(TokenKind kind, const char* what);
  void Expect(char punct);
  bool Accept(char punct);
  bool PeekIs(TokenKind kind) { return Lexer().Peek().kind == kind; }
  bool PeekIsPunct(char punct);
  DbcLexer& Lexer();

  std::string Identifier(const char* what);
  std::string Name(const char* what);
  std::string DefinedName(const char* what);
  std::string String(const char* what);
  int64_t Integer(const char* what, int64_t min, int64_t max);
  int64_t Limit(const char* what, bool& loose);
  double Number(const char* what);

  bool ReadStatement(const Token& keyword);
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
  void LongNameStatement(const std::string& name, ObjectKind object, int line);
  void ValueDescriptionStatement();
  void SignalValueTypeStatement();
  void ExtendedMultiplexingStatement();

  ValueList ValuePairs();
  Message& MessageRef(int line);
  Signal& SignalRef(Message& message, int line);
  Node& NodeRef(int line);
  AttrValue AttributeValue(const AttributeDefinition& definition);
  std::optional<AttrValue> EnumDefault(const AttributeDefinition& definition, int line);
  void SetObjectAttribute(const AttributeDefinition& definition, ObjectKind object, int line);
  bool IsLongNameAttribute(const std::string& name) const;
  void RenameMessage(Message& message, const std::string& name, int line);
  void RenameSignal(Message& message, Signal& signal, const std::string& name, int line);

  DbcLexer lexer_;
  Database& db_;
  bool strict_;
  std::vector<ReadWarning>& warnings_;
  Message* current_message_ = nullptr;  // the message that a following SG_ belongs to
  Message* last_message_ = nullptr;     // the message read last
  // Used by MessageRef and by the duplicate-identifier check in MessageStatement.
  std::unordered_map<uint32_t, Message*> messages_by_id_;
  // Every name given by a BO_, plus long names taken by RenameMessage, so no two messages share
  // one.
  std::unordered_set<std::string> message_names_;

  // Views the keyword token's text; it names the statement in one-argument warnings.
  std::string_view keyword_;  // of the statement being read
  // Where Unresolved puts the current statement off from, set by ReadStatement.
  size_t statement_offset_ = 0;
  int statement_line_ = 1;
  // Set by Run before the put-off statements are read again; from then on Unresolved skips or
  // fails instead of putting off.
  bool final_pass_ = false;
  std::vector<Deferred> deferred_;

  // The long-name attributes are read into the names, not kept as attributes.
  bool signal_long_names_ = false;
  bool message_long_names_ = false;
  // The message, the name the SG_ line gave, and the renamed signal, searched in order by
  // SignalRef.
  struct Renamed {
    const Message* message;
    std::string file_name;
    Signal* signal;
  };
  std::vector<Renamed> renamed_signals_;  // signals that statements still name as in SG_
};

// In the default mode it only warns and returns, so the caller goes on with the value it has.
void DbcParser::Tolerate(CANdbError code, int line, const std::string& error, std::string warning) {
  if (strict_) Fail(code, error, line);
  Warn(line, std::move(warning));
}

// The rest of the statement is consumed before throwing, so the next token Run sees is the
// following keyword.
void DbcParser::SkipTolerated(CANdbError code, int line, const std::string& error) {
  if (strict_) Fail(code, error, line);
  SkipStatement();
  Warn(line, error + "; statement skipped");
  throw StatementSkipped{};
}

void DbcParser::Unresolved(CANdbError code, int line, const std::string& error, bool skippable) {
  if (strict_) Fail(code, error, line);
  // The statement is remembered by its keyword's offset and line, not the current token, so the
  // final pass reads it from its start.
  if (!final_pass_) {
    deferred_.push_back(Deferred{statement_offset_, statement_line_});
    SkipStatement();
    throw StatementSkipped{};
  }
  // In the final pass the name is still undefined; a statement passed as not skippable then ends
  // the whole read even in the default mode.
  if (!skippable) Fail(code, error, line);
  SkipStatement();
  Warn(line, error + "; statement skipped");
  throw StatementSkipped{};
}

void DbcParser::FlushCommentLines() {
  if (!lexer_.HasCommentLines()) return;
  // Each comment line seen since the last call becomes one warning under the statement name "//".
  for (int line : lexer_.TakeCommentLines()) Warn(line, "//", "comment line skipped");
}

// Peeks and takes made through this accessor turn a lexer error token into a syntax error at that
// token's line, with the token's value as the message.
DbcLexer& DbcParser::Lexer() {
  const Token& next = lexer_.Peek();
  if (next.kind == TokenKind::kError) Fail(CANDB_ERR_SYNTAX, next.value, next.line);
  return lexer_;
}

Token DbcParser::Take(TokenKind kind, const char* what) {
  Token token = Lexer().Next();
  // The token is consumed even when it is of the wrong kind; the failure ends the read anyway.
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

// A DBC identifier; names that begin with a digit are not.
std::string DbcParser::Identifier(const char* what) {
  Token token = Take(TokenKind::kIdentifier, what);
  // The lexer returns text such as 1ABC as an identifier token, so the first character decides.
  if (IsDigit(token.text[0])) Fail(CANDB_ERR_SYNTAX, std::string("expected ") + what, token.line);
  return std::string(token.text);
}

// Like Identifier, but a name of CANDB_NAME_SIZE characters or more is an error in both modes;
// used for nodes, transmitters, receivers and value tables.
std::string DbcParser::Name(const char* what) {
  Token token = Take(TokenKind::kIdentifier, what);
  if (IsDigit(token.text[0])) Fail(CANDB_ERR_SYNTAX, std::string("expected ") + what, token.line);
  if (token.text.size() >= CANDB_NAME_SIZE) {
    Fail(CANDB_ERR_TOO_LONG, std::string(what) + " longer than 32 characters", token.line);
  }
  return std::string(token.text);
}

// The name of a message or signal where it is defined: real files also use names that begin
// with a digit or are longer than the 32 characters of the name fields.
std::string DbcParser::DefinedName(const char* what) {
  Token token = Take(TokenKind::kIdentifier, what);
  std::string name(token.text);
  // Both checks go through Tolerate, so the default mode returns the whole name, digit-led or
  // long, with one warning for each.
  if (IsDigit(name[0])) {
    Tolerate(CANDB_ERR_SYNTAX, token.line, std::string("expected ") + what,
             std::string(what) + " " + name + " begins with a digit");
  }
  if (name.size() >= CANDB_NAME_SIZE) {
    Tolerate(CANDB_ERR_TOO_LONG, token.line, std::string(what) + " longer than 32 characters",
             std::string(what) + " " + name + " is longer than 32 characters; records carry " +
                 name.substr(0, CANDB_NAME_SIZE - 1));
  }
  return name;
}

std::string DbcParser::String(const char* what) { return Take(TokenKind::kString, what).value; }

int64_t DbcParser::Integer(const char* what, int64_t min, int64_t max) {
  Token token = Take(TokenKind::kNumber, what);
  std::string_view text = token.text;
  // from_chars does not accept a leading '+', so it is stripped first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for int64_t is a range error; text such as 1.5 or 1e3 stops from_chars early
  // and is a syntax error.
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

// A limit of an INT or HEX attribute. Tools write them as floating-point numbers too
// ("1e+09", "1.84467440737096E+019"); the default mode reads those as the nearest integer,
// clamped to 64 bits, and sets `loose`.
int64_t DbcParser::Limit(const char* what, bool& loose) {
  Token token = Take(TokenKind::kNumber, what);
  std::string_view text = token.text;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Plain integers return here in both modes.
  if (error == std::errc() && end == text.data() + text.size()) return value;
  if (strict_) {
    Fail(CANDB_ERR_SYNTAX, std::string(what) + " must be an integer", token.line);
  }
  // strtod needs a NUL-terminated string, which the token view does not promise, hence the copy.
  // Example: 1e+09 stops from_chars after the 1, strtod reads all of it as 1000000000.0 and
  // ClampToInt64 gives 1000000000; 1.84467440737096E+019 is above 2^63 and gives INT64_MAX.
  const std::string copy(text);
  char* number_end = nullptr;
  const double number = std::strtod(copy.c_str(), &number_end);
  if (number_end != copy.c_str() + copy.size()) {
    Fail(CANDB_ERR_SYNTAX, std::string(what) + " is not a number", token.line);
  }
  // The flag is only ever set, never cleared, so one flag passed for both limits tells the caller
  // whether either was loose.
  loose = true;
  return ClampToInt64(number);
}

double DbcParser::Number(const char* what) {
  Token token = Take(TokenKind::kNumber, what);
  std::string_view text = token.text;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Fixed and exponent notation are accepted; overflow, or text that reads as infinity or NaN, is
  // rejected like any other non-number.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    Fail(CANDB_ERR_SYNTAX, std::string(what) + " is not a number", token.line);
  }
  return value;
}

void DbcParser::Run() {
  if (lexer_.Peek().kind == TokenKind::kEnd) Fail(CANDB_ERR_EMPTY_FILE, "empty file", 0);
  while (!PeekIs(TokenKind::kEnd)) {
    // Comment lines are reported before each statement, so their warnings keep their place between
    // statements.
    FlushCommentLines();
    ReadStatement(Take(TokenKind::kIdentifier, "a keyword"));
  }
  FlushCommentLines();

  // Once final_pass_ is set, Unresolved no longer appends to deferred_, so this loop is not
  // disturbed by push_back and each put-off statement is read at most twice.
  final_pass_ = true;
  current_message_ = nullptr;
  for (const Deferred& deferred : deferred_) {
    lexer_.Seek(deferred.offset, deferred.line);
    // A statement that now resolves gets this warning; one that still fails was already warned
    // about or failed on the way.
    if (ReadStatement(lexer_.Next())) {
      Warn(deferred.line, "names what is defined further down; read at the end of the file");
    }
  }
  lexer_.TakeCommentLines();  // already reported in the first pass
}

// False when the statement was skipped.
bool DbcParser::ReadStatement(const Token& keyword) {
  // A number cannot start a statement.
  if (IsDigit(keyword.text[0])) Fail(CANDB_ERR_SYNTAX, "expected a keyword", keyword.line);
  keyword_ = keyword.text;
  // Recording offset and line here lets Unresolved put this statement off.
  statement_offset_ = lexer_.OffsetOf(keyword);
  statement_line_ = keyword.line;
  // StatementSkipped ends only this statement; ParseError passes on to ReadDbc.
  try {
    Statement(keyword);
  } catch (const StatementSkipped&) {
    return false;
  }
  return true;
}

void DbcParser::Statement(const Token& keyword) {
  const std::string_view k = keyword.text;
  if (k == "SG_") return SignalStatement();
  // Only SG_ keeps the current message: any other statement ends the run of signals after a BO_,
  // so an SG_ after it takes the tolerated path in SignalStatement.
  current_message_ = nullptr;
  if (k == "BO_") return MessageStatement();
  if (k == "CM_") return CommentStatement();
  if (k == "BA_") return AttributeValueStatement();
  if (k == "VAL_") return ValueDescriptionStatement();
  if (k == "VERSION") return Version();
  if (k == "NS_") return NamespaceList();
  if (k == "BS_") return BitTiming();
  if (k == "BU_") return Nodes();
  if (k == "VAL_TABLE_") return ValueTableStatement();
  if (k == "BA_DEF_") return AttributeDefinitionStatement();
  if (k == "BA_DEF_DEF_") return AttributeDefaultStatement();
  if (k == "SIG_VALTYPE_") return SignalValueTypeStatement();
  // The strict mode rejects every keyword not handled above, SG_MUL_VAL_ included, before the
  // default mode gets to it.
  if (strict_) Fail(CANDB_ERR_SYNTAX, "unsupported statement " + std::string(k), keyword.line);
  if (k == "SG_MUL_VAL_") return ExtendedMultiplexingStatement();
  // In the default mode any other keyword is passed over up to its ';' without a warning.
  SkipStatement();
}

// Statements the database does not model end with ';'; strings in them may hold ';'.
void DbcParser::SkipStatement() {
  for (;;) {
    Token token = Lexer().Next();
    // Reaching the end before a ';' fails even in the default mode.
    if (token.kind == TokenKind::kEnd) Fail(CANDB_ERR_SYNTAX, "statement without ';'");
    if (token.kind == TokenKind::kPunct && token.text[0] == ';') return;
  }
}

// VERSION, NS_, BS_ and BU_ read no ';': each reads its parts and returns, and the next keyword
// follows.
void DbcParser::Version() { db_.version = String("version string"); }

void DbcParser::NamespaceList() {
  // The names after ':' are dropped; the list ends at an identifier flagged line_start, which Run
  // then reads as the next keyword.
  Expect(':');
  while (PeekIs(TokenKind::kIdentifier) && !Lexer().Peek().line_start) lexer_.Next();
}

void DbcParser::BitTiming() {
  Expect(':');
  // A bare BS_: is accepted; when a number follows, the baud rate and both BTR values are
  // range-checked and dropped.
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
    // Names on the BU_ line itself are all taken; on later lines an identifier flagged line_start
    // ends the list as the next keyword.
    if (next.line != line && next.line_start) break;
    const std::string name = Name("node name");
    // In the default mode a repeated name is read once: Name has already consumed it, so continue
    // goes on with the next token.
    if (db_.FindNode(name) != nullptr) {
      Tolerate(CANDB_ERR_DUPLICATE, lexer_.line(), "node " + name + " defined twice",
               "node " + name + " listed twice; read once");
      continue;
    }
    db_.nodes.push_back(Node{name, {}, {}});
  }
}

ValueList DbcParser::ValuePairs() {
  ValueList values;
  // Reads value and text pairs up to and including the ';'; an empty list is allowed and values
  // span the whole int64_t range.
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
    // Unlike a repeated node, a repeated value table name is an error in both modes.
    if (table.name == name) Fail(CANDB_ERR_DUPLICATE, "value table " + name + " defined twice");
  }
  db_.value_tables.push_back(ValueTable{name, ValuePairs()});
}

void DbcParser::MessageStatement() {
  const int line = lexer_.line();
  const auto id =
      static_cast<uint32_t>(Integer("message identifier", 0, std::numeric_limits<uint32_t>::max()));
  const std::string name = DefinedName("message name");
  Expect(':');
  const auto length = static_cast<uint16_t>(Integer("message length", 0, CANDB_MAX_MESSAGE_SIZE));
  std::string transmitter = Name("transmitter");
  // Both the identifier and the name must be new, in both modes; the name enters message_names_
  // only when the identifier is new.
  if (messages_by_id_.contains(id) || !message_names_.insert(name).second) {
    Fail(CANDB_ERR_DUPLICATE, "message " + name + " defined twice", line);
  }
  // The message is created only after every field was read; a transmitter of kNoNode is kept as an
  // empty string.
  Message* message = db_.InsertMessage(-1);
  SetObjectName(message->blk.name, message->long_name, name);
  message->blk.id = id;
  message->blk.length = length;
  message->transmitter = transmitter == kNoNode ? std::string() : std::move(transmitter);
  messages_by_id_[id] = message;
  // current_message_ ends with the next non-SG_ statement, while last_message_ stays for the
  // tolerated case in SignalStatement.
  current_message_ = message;
  last_message_ = message;
}

void DbcParser::SignalMultiplexing(const std::string& text, Signal& signal) {
  if (text == "M") {
    signal.blk.flags |= CANDB_SIG_MULTIPLEXOR;
    return;
  }
  if (text == "m") {
    Tolerate(CANDB_ERR_SYNTAX, lexer_.line(), "bad multiplexer indicator",
             "multiplexer indicator 'm' without a switch value read as m0");
    signal.blk.flags |= CANDB_SIG_MULTIPLEXED;
    signal.blk.mux_value = 0;
    return;
  }
  // Example: m3M loses its m, the trailing M sets the multiplexor flag, and 3 becomes the switch
  // value of a multiplexed signal; mM leaves no digits and fails, as does a value beyond int32_t.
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
  // With no current message but an earlier one, the signal goes to the message read last; a signal
  // before any BO_ is an error in both modes.
  if (current_message_ == nullptr) {
    if (last_message_ == nullptr) Fail(CANDB_ERR_SYNTAX, "signal outside a message");
    // Tools place comments, value tables or attributes between a message and its signals.
    Tolerate(CANDB_ERR_SYNTAX, lexer_.line(), "signal outside a message",
             "signal follows another statement; read as a signal of message " +
                 std::string(last_message_->Name()));
    current_message_ = last_message_;
  }
  Message& message = *current_message_;
  const int line = lexer_.line();
  const std::string name = DefinedName("signal name");
  if (message.FindSignal(name) != nullptr) {
    Fail(CANDB_ERR_DUPLICATE, "signal " + name + " defined twice", line);
  }
  // Fields go into scratch first, and the message gains the signal only after every field and
  // receiver has been read.
  Signal scratch;
  if (PeekIs(TokenKind::kIdentifier)) SignalMultiplexing(Identifier("multiplexer"), scratch);
  sigblk& b = scratch.blk;
  Expect(':');
  // The start bit must lie within CANDB_MAX_MESSAGE_SIZE bytes, and the bit length is 1 to 64.
  b.start_bit = static_cast<uint16_t>(Integer("start bit", 0, CANDB_MAX_MESSAGE_SIZE * 8 - 1));
  Expect('|');
  b.bit_length = static_cast<uint16_t>(Integer("bit length", 1, 64));
  Expect('@');
  // Byte order 1 sets CANDB_SIG_INTEL; 0 leaves it clear.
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
  // The check keeps unit.size() + 1, the bytes memcpy copies with the terminator, at most
  // CANDB_UNIT_SIZE.
  if (unit.size() >= CANDB_UNIT_SIZE) Fail(CANDB_ERR_TOO_LONG, "unit longer than 35 bytes");
  std::memcpy(b.unit, unit.c_str(), unit.size() + 1);

  // Receivers are read only from the line where the unit ended; commas between them are optional,
  // and kNoNode stands for none.
  const int receiver_line = lexer_.line();
  while (PeekIs(TokenKind::kIdentifier) && lexer_.Peek().line == receiver_line) {
    std::string receiver = Name("receiver");
    if (receiver != kNoNode) scratch.receivers.push_back(std::move(receiver));
    Accept(',');
  }

  Signal* signal = db_.InsertSignal(message, -1);
  // The block is linked to its message's block before it is copied into the inserted signal.
  b.message = &message.blk;
  signal->blk = b;
  SetObjectName(signal->blk.name, signal->long_name, name);
  signal->receivers = std::move(scratch.receivers);
  current_message_ = &message;
}

// The message named by identifier; a statement that names none is skipped in the default mode.
Message& DbcParser::MessageRef(int line) {
  // Both failure paths never return, so found is valid when dereferenced; in the default mode an
  // unknown identifier puts the whole statement off to the final pass.
  if (!PeekIs(TokenKind::kNumber)) {
    SkipTolerated(CANDB_ERR_SYNTAX, Lexer().Peek().line, "expected message identifier");
  }
  const int64_t id = Integer("message identifier", 0, UINT32_MAX);
  auto found = messages_by_id_.find(static_cast<uint32_t>(id));
  if (found == messages_by_id_.end()) {
    Unresolved(CANDB_ERR_UNDEFINED, line, "unknown message " + std::to_string(id));
  }
  return *found->second;
}

// The signal of `message` named next, also by the name its SG_ gave it before a long-name
// attribute renamed it.
Signal& DbcParser::SignalRef(Message& message, int line) {
  const Token& next = Lexer().Peek();
  if (next.kind != TokenKind::kIdentifier) {
    SkipTolerated(CANDB_ERR_SYNTAX, next.line, "expected signal name");
  }
  // Digit-led names pass in the default mode, matching what DefinedName tolerated.
  if (strict_ && IsDigit(next.text[0])) Fail(CANDB_ERR_SYNTAX, "expected signal name", next.line);
  const std::string name(lexer_.Next().text);
  Signal* signal = message.FindSignal(name);
  // The current name wins; otherwise the name from the SG_ line is looked up among the renamed
  // signals. Example: SG_ Spd renamed to VehicleSpeed by the long-name attribute is still found by
  // a later CM_ SG_ that names Spd.
  for (const Renamed& renamed : renamed_signals_) {
    if (signal != nullptr) break;
    if (renamed.message == &message && renamed.file_name == name) signal = renamed.signal;
  }
  if (signal == nullptr) Unresolved(CANDB_ERR_UNDEFINED, line, "unknown signal " + name);
  return *signal;
}

Node& DbcParser::NodeRef(int line) {
  const Token& next = Lexer().Peek();
  if (next.kind != TokenKind::kIdentifier) {
    SkipTolerated(CANDB_ERR_SYNTAX, next.line, "expected node name");
  }
  // Identifier rejects a digit-led node name in both modes.
  const std::string name = Identifier("node name");
  Node* node = db_.FindNode(name);
  if (node == nullptr) Unresolved(CANDB_ERR_UNDEFINED, line, "unknown node " + name);
  return *node;
}

void DbcParser::CommentStatement() {
  const int line = lexer_.line();
  // A bare string, with no object keyword, is the database comment.
  if (PeekIs(TokenKind::kString)) {
    db_.comment = String("comment");
  } else {
    const std::string object = Identifier("object type");
    if (object == "BU_") {
      Node& node = NodeRef(line);
      node.comment = String("comment");
    } else if (object == "BO_") {
      Message& message = MessageRef(line);
      message.comment = String("comment");
    } else if (object == "SG_") {
      Message& message = MessageRef(line);
      Signal& signal = SignalRef(message, line);
      signal.comment = String("comment");
    } else if (object == "EV_") {
      // Comments on environment variables are read and dropped.
      Identifier("variable name");
      String("comment");
    } else {
      // An unknown object keyword is an error in both modes.
      Fail(CANDB_ERR_SYNTAX, "unknown comment object " + object, line);
    }
  }
  Expect(';');
}

bool DbcParser::IsLongNameAttribute(const std::string& name) const {
  // The long-name attributes count only once their BA_DEF_ has been read; before that their names
  // are ordinary unknown attributes.
  return (signal_long_names_ && name == kSignalLongSymbol) ||
         (message_long_names_ && name == kMessageLongSymbol);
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
  // A name is taken only once, long-name attributes included, since those are not kept in
  // db_.definitions.
  if (db_.FindDefinition(definition.name) != nullptr || IsLongNameAttribute(definition.name)) {
    Fail(CANDB_ERR_DUPLICATE, "attribute " + definition.name + " defined twice", line);
  }
  const std::string type = Identifier("attribute type");
  if (type == "INT" || type == "HEX") {
    definition.type = type == "INT" ? CANDB_ATTR_INT : CANDB_ATTR_HEX;
    bool loose = false;
    definition.int_min = Limit("minimum", loose);
    definition.int_max = Limit("maximum", loose);
    // One warning covers both limits and shows the integers actually stored.
    if (loose) {
      Warn(line,
           type + " limits of " + definition.name + " written as floating-point numbers; read as " +
               std::to_string(definition.int_min) + " and " + std::to_string(definition.int_max));
    }
  } else if (type == "FLOAT") {
    definition.type = CANDB_ATTR_FLOAT;
    definition.float_min = Number("minimum");
    definition.float_max = Number("maximum");
  } else if (type == "STRING") {
    definition.type = CANDB_ATTR_STRING;
  } else if (type == "ENUM") {
    definition.type = CANDB_ATTR_ENUM;
    // An ENUM lists at least one value, separated by commas.
    do {
      definition.enum_values.push_back(String("enum value"));
    } while (Accept(','));
  } else {
    Fail(CANDB_ERR_SYNTAX, "unknown attribute type " + type, line);
  }
  Expect(';');
  // Only a STRING definition for the matching object switches on long-name handling; any other
  // definition under those names is kept as an ordinary attribute.
  if (definition.type == CANDB_ATTR_STRING) {
    if (definition.object == ObjectKind::kSignal && definition.name == kSignalLongSymbol) {
      signal_long_names_ = true;
      return;
    }
    if (definition.object == ObjectKind::kMessage && definition.name == kMessageLongSymbol) {
      message_long_names_ = true;
      return;
    }
  }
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
    // An ENUM value is stored as its index in enum_values, given either as the value's text or as
    // the index itself. Example: with values "No","Yes", "Yes" gives 1, and 2 is out of range.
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

// The default of an ENUM attribute; none when the default mode tolerated one that is not in
// the list (tools write "" for "no default").
std::optional<AttrValue> DbcParser::EnumDefault(const AttributeDefinition& definition, int line) {
  AttrValue value;
  value.type = CANDB_ATTR_ENUM;
  const auto count = static_cast<int64_t>(definition.enum_values.size());
  // The number's own line is kept for the range warning; an unknown text is reported at the
  // statement's line.
  const int value_line = Lexer().Peek().line;
  if (PeekIs(TokenKind::kString)) {
    const std::string literal = String("attribute value");
    const auto& values = definition.enum_values;
    auto found = std::find(values.begin(), values.end(), literal);
    if (found == values.end()) {
      Tolerate(CANDB_ERR_ATTR_VALUE, line, "unknown enum value " + literal,
               "default \"" + literal + "\" is not a value of " + definition.name +
                   "; read without a default");
      return std::nullopt;
    }
    value.integer = found - values.begin();
  } else {
    // The whole int64_t range is read so that an out-of-range default reaches Tolerate instead of
    // failing inside Integer.
    value.integer = Integer("attribute value", INT64_MIN, INT64_MAX);
    if (value.integer < 0 || value.integer >= count) {
      Tolerate(CANDB_ERR_RANGE, value_line, "attribute value out of range",
               "default " + std::to_string(value.integer) + " is not a value of " +
                   definition.name + "; read without a default");
      return std::nullopt;
    }
  }
  return value;
}

void DbcParser::AttributeDefaultStatement() {
  const int line = lexer_.line();
  const std::string name = String("attribute name");
  if (IsLongNameAttribute(name)) {  // the default of the long names means nothing
    String("attribute value");
    Expect(';');
    return;
  }
  // FindDefinition gives a const pointer; the default is written into the definition stored in
  // db_.definitions.
  auto* definition = const_cast<AttributeDefinition*>(db_.FindDefinition(name));
  if (definition == nullptr) Unresolved(CANDB_ERR_UNDEFINED, line, "unknown attribute " + name);
  // ENUM defaults go through the tolerant EnumDefault; for other types a bad value fails in
  // AttributeValue in both modes.
  if (definition->type == CANDB_ATTR_ENUM) {
    std::optional<AttrValue> value = EnumDefault(*definition, line);
    Expect(';');
    if (value) definition->default_value = std::move(*value);
    return;
  }
  definition->default_value = AttributeValue(*definition);
  Expect(';');
}

void DbcParser::SetObjectAttribute(const AttributeDefinition& definition, ObjectKind object,
                                   int line) {
  // A BA_ must name the same object kind as its BA_DEF_; a mismatch fails in both modes.
  if (definition.object != object) {
    Fail(CANDB_ERR_ATTR_VALUE, "attribute " + definition.name + " is for another object", line);
  }
  // The object reference is read before the value, in the order the statement writes them.
  switch (object) {
    case ObjectKind::kDatabase:
      SetAttribute(db_.attributes, definition.name, AttributeValue(definition));
      return;
    case ObjectKind::kNode: {
      Node& node = NodeRef(line);
      SetAttribute(node.attributes, definition.name, AttributeValue(definition));
      return;
    }
    case ObjectKind::kMessage: {
      Message& message = MessageRef(line);
      SetAttribute(message.attributes, definition.name, AttributeValue(definition));
      return;
    }
    case ObjectKind::kSignal: {
      Message& message = MessageRef(line);
      Signal& signal = SignalRef(message, line);
      SetAttribute(signal.attributes, definition.name, AttributeValue(definition));
      return;
    }
    case ObjectKind::kEnvVar:
      // Environment variables are not modelled: their name and value are read and dropped.
      Identifier("variable name");
      AttributeValue(definition);
      return;
  }
}

void DbcParser::AttributeValueStatement() {
  const int line = lexer_.line();
  const std::string name = String("attribute name");
  const bool long_name = IsLongNameAttribute(name);
  const AttributeDefinition* definition = long_name ? nullptr : db_.FindDefinition(name);
  if (!long_name && definition == nullptr) {
    // Passing false makes this put-off statement fail the read if its attribute is still unknown
    // at the end.
    Unresolved(CANDB_ERR_UNDEFINED, line, "unknown attribute " + name, false);
  }
  // With no object keyword the value belongs to the database.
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
  if (long_name) {
    LongNameStatement(name, object, line);
  } else {
    SetObjectAttribute(*definition, object, line);
  }
  Expect(';');
}

// BA_ "SystemMessageLongSymbol" BO_ <id> "<name>" / BA_ "SystemSignalLongSymbol" SG_ <id>
// <signal> "<name>": the whole name of an object whose SG_ or BO_ carries a shortened one.
void DbcParser::LongNameStatement(const std::string& name, ObjectKind object, int line) {
  const bool for_signal = name == kSignalLongSymbol;
  // Each long-name attribute fits one object kind only, signals or messages; any other kind fails.
  if (object != (for_signal ? ObjectKind::kSignal : ObjectKind::kMessage)) {
    Fail(CANDB_ERR_ATTR_VALUE, "attribute " + name + " is for another object", line);
  }
  Message& message = MessageRef(line);
  if (for_signal) {
    Signal& signal = SignalRef(message, line);
    RenameSignal(message, signal, String("attribute value"), line);
  } else {
    RenameMessage(message, String("attribute value"), line);
  }
}

void DbcParser::RenameMessage(Message& message, const std::string& name, int line) {
  // An unchanged name needs nothing.
  if (message.Name() == name) return;
  // A long name must be letters, digits and '_' only; otherwise the message keeps its name.
  if (!IsNameText(name)) {
    Warn(line, "long name \"" + name + "\" is not a name; message keeps its name " +
                   std::string(message.Name()));
    return;
  }
  // The new name enters message_names_, so two messages cannot take one long name, nor a long name
  // already used by a BO_; messages are found by identifier, so the old name needs no bookkeeping.
  if (!message_names_.insert(name).second) {
    Warn(line, "long name " + name + " is the name of another message; message keeps its name " +
                   std::string(message.Name()));
    return;
  }
  SetObjectName(message.blk.name, message.long_name, name);
}

void DbcParser::RenameSignal(Message& message, Signal& signal, const std::string& name, int line) {
  if (signal.Name() == name) return;
  if (!IsNameText(name)) {
    Warn(line, "long name \"" + name + "\" is not a name; signal keeps its name " +
                   std::string(signal.Name()));
    return;
  }
  // The check uses the signal names as they stand now, renamed ones included.
  if (message.FindSignal(name) != nullptr) {
    Warn(line, "long name " + name + " is the name of another signal; signal keeps its name " +
                   std::string(signal.Name()));
    return;
  }
  // The name from the SG_ line is recorded before renaming, so SignalRef still finds the signal by
  // it.
  renamed_signals_.push_back(Renamed{&message, std::string(signal.Name()), &signal});
  SetObjectName(signal.blk.name, signal.long_name, name);
}

void DbcParser::ValueDescriptionStatement() {
  const int line = lexer_.line();
  // An identifier after VAL_ is an environment variable name: an error in strict mode, passed over
  // in the default mode.
  if (PeekIs(TokenKind::kIdentifier)) {  // values of an environment variable
    if (strict_) Fail(CANDB_ERR_SYNTAX, "environment variables are not supported", line);
    return SkipStatement();
  }
  Message& message = MessageRef(line);
  Signal& signal = SignalRef(message, line);
  // ValuePairs consumes the ';'; a second VAL_ for the same signal replaces the first list.
  signal.values = ValuePairs();
}

void DbcParser::SignalValueTypeStatement() {
  const int line = lexer_.line();
  Message& message = MessageRef(line);
  Signal& signal = SignalRef(message, line);
  Expect(':');
  // The value type is range-checked to 0 through CANDB_VALTYPE_DOUBLE and overwrites the block's
  // value type.
  signal.blk.value_type = static_cast<int32_t>(Integer("value type", 0, CANDB_VALTYPE_DOUBLE));
  Expect(';');
}

// SG_MUL_VAL_ <id> <signal> <switch> <low>-<high>, ... ; (extended multiplexing, default mode
// only). The records carry one switch value per signal: a single value is taken over, of
// several the one from the SG_ line when it is among them, else the lowest, with a warning.
void DbcParser::ExtendedMultiplexingStatement() {
  const int line = lexer_.line();
  Message& message = MessageRef(line);
  Signal& signal = SignalRef(message, line);
  // The switch is only checked to be a signal of the message; it is not stored.
  SignalRef(message, line);  // the multiplexor switch
  std::vector<std::pair<int64_t, int64_t>> ranges;
  int64_t count = 0;
  // Each entry is a low-high range; count sums the switch values covered. Example: 1-3, 5-5 gives
  // 3 + 1 = 4.
  do {
    const int64_t low = Integer("switch value", 0, INT32_MAX);
    int64_t high = 0;
    if (Accept('-')) {
      high = Integer("switch value", 0, INT32_MAX);
    } else {  // "1-3" reads as the numbers 1 and -3
      // When '-' comes as its own token, Accept takes it above; otherwise the second number
      // arrives negative and is negated, so 1-3 gives low 1 and high 3.
      high = -Integer("switch value", -static_cast<int64_t>(INT32_MAX), 0);
    }
    if (high < low) Fail(CANDB_ERR_RANGE, "switch value range out of order");
    ranges.emplace_back(low, high);
    count += high - low + 1;
  } while (Accept(','));
  Expect(';');

  // The value starts at the low end of the first range; a switch value from the SG_ line that
  // falls in any range replaces it. Example: m2 with 1-3 keeps 2, m7 with 1-3 gives 1.
  int64_t value = ranges.front().first;
  for (const auto& [low, high] : ranges) {
    if ((signal.blk.flags & CANDB_SIG_MULTIPLEXED) && signal.blk.mux_value >= low &&
        signal.blk.mux_value <= high) {
      value = signal.blk.mux_value;
    }
  }
  // The signal is marked multiplexed whatever its SG_ line said.
  signal.blk.flags |= CANDB_SIG_MULTIPLEXED;
  signal.blk.mux_value = static_cast<int32_t>(value);
  // The warning comes only when the ranges cover more than one switch value, the case where the
  // others are dropped.
  if (count > 1) {
    Warn(line, "signal " + std::string(signal.Name()) + " is present for " + std::to_string(count) +
                   " switch values; read for switch value " + std::to_string(value) + " only");
  }
}

}  // namespace

ReadResult ReadDbc(std::string_view text, Database& database, int flags) {
  ReadResult result;
  // Any flag bit besides CANDB_OPEN_STRICT is rejected before the database is touched.
  if ((flags & ~CANDB_OPEN_STRICT) != 0) {
    result.code = CANDB_ERR_INVALID_ARGUMENT;
    result.message = "unknown open flag";
    return result;
  }
  // After an error the database keeps what was read up to it, and the result's code, line and
  // message describe the failure.
  try {
    DbcParser(text, database, flags, result.warnings).Run();
  } catch (const ParseError& error) {
    result.code = error.code;
    result.line = error.line;
    result.message = error.message;
  } catch (const std::bad_alloc&) {
    result.code = CANDB_ERR_OUT_OF_MEMORY;
    result.message = "out of memory";
  }
  // Statements read again at the end of the file report among the others, in line order.
  std::stable_sort(result.warnings.begin(), result.warnings.end(),
                   [](const ReadWarning& a, const ReadWarning& b) { return a.line < b.line; });
  // SyncBlock runs for every signal after success and failure alike.
  for (auto& message : database.messages) {
    for (auto& signal : message->signals) signal->SyncBlock();
  }
  return result;
}

ReadResult ReadDbcFile(const std::string& path, Database& database, int flags) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  // The whole file is read at once in binary mode, so line endings reach the lexer unchanged.
  if (file) content << file.rdbuf();
  // A file that cannot be opened or read gives CANDB_ERR_FILE_OPEN without calling ReadDbc.
  if (!file || file.bad()) {
    ReadResult result;
    result.code = CANDB_ERR_FILE_OPEN;
    result.message = "cannot read " + path;
    return result;
  }
  return ReadDbc(content.view(), database, flags);
}

}  // namespace candb
