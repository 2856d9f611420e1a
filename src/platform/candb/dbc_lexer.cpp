/*
 * Turns a view of DBC text into tokens on demand, with one token of lookahead through Peek and
 * Next. Identifier, number and punctuation tokens are views into that text, so the text must
 * outlive them. Scan skips blanks while counting line breaks, then picks a string, number,
 * identifier, punctuation or error token from the first character. When they are allowed, "//"
 * lines that begin with only blanks are skipped, and their line numbers are kept. Seek moves the
 * scan position and drops any pending lookahead.
 */
#include "dbc_lexer.hpp"

namespace candb {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool IsPunct(char c) {
  switch (c) {
    case ':':
    case ';':
    case ',':
    case '|':
    case '@':
    case '(':
    case ')':
    case '[':
    case ']':
    case '+':
    case '-':
      return true;
    default:
      return false;
  }
}

}  // namespace

const Token& DbcLexer::Peek() {
  if (!has_peeked_) {
    peeked_ = Scan();
    has_peeked_ = true;
  }
  return peeked_;
}

Token DbcLexer::Next() {
  if (has_peeked_) {
    has_peeked_ = false;
    // Moving out of the cache is fine because has_peeked_ is already cleared, so the moved-from
    // token is never returned.
    return std::move(peeked_);
  }
  return Scan();
}

void DbcLexer::Seek(size_t offset, int line) {
  // An offset past the end is clamped, so the next token is kEnd.
  pos_ = offset < text_.size() ? offset : text_.size();
  line_ = line;
  // Any token peeked earlier belongs to the old position and is discarded.
  has_peeked_ = false;
}

// Between the last line break and `pos`.
bool DbcLexer::OnlyBlanksBefore(size_t pos) const {
  // This walks back to the previous line break: "  //x" has only blanks before the slashes, while
  // "a //x" does not.
  while (pos > 0 && text_[pos - 1] != '\n') {
    if (!IsBlank(text_[--pos])) return false;
  }
  return true;
}

void DbcLexer::SkipSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      ++line_;
    } else if (!IsBlank(c)) {
      return;
    }
    ++pos_;
  }
}

// At a '/': skips a comment line up to its line break when comments are allowed there.
bool DbcLexer::SkipCommentLine() {
  if (!allow_line_comments_ || pos_ + 1 >= text_.size() || text_[pos_ + 1] != '/' ||
      !OnlyBlanksBefore(pos_)) {
    return false;
  }
  // The line break itself is left for SkipSpace, which counts it.
  comment_lines_.push_back(line_);
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  return true;
}

Token DbcLexer::ScanAfterComments() {
  do {
    SkipSpace();
  } while (pos_ < text_.size() && text_[pos_] == '/' && SkipCommentLine());
  return Scan();
}

bool DbcLexer::NumberStartsAt(size_t pos) const {
  // An optional sign, then an optional point, must be followed by a digit: "-.5" starts a number,
  // while "-" alone or "." stays punctuation or an error.
  if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) ++pos;
  if (pos < text_.size() && text_[pos] == '.') ++pos;
  return pos < text_.size() && IsDigit(text_[pos]);
}

Token DbcLexer::Scan() {
  SkipSpace();
  Token token;
  token.line = line_;
  // Tested after blanks are skipped, so an indented token is not at the start of its line.
  token.line_start = pos_ == 0 || text_[pos_ - 1] == '\n';
  // At the end of the text the token keeps its default kind, kEnd.
  if (pos_ >= text_.size()) return token;

  const char c = text_[pos_];
  if (c == '"') return ScanString(std::move(token));
  if (NumberStartsAt(pos_)) return ScanNumber(std::move(token));
  if (IsIdentStart(c)) {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    token.kind = TokenKind::kIdentifier;
    token.text = text_.substr(start, pos_ - start);
    return token;
  }
  if (IsPunct(c)) {
    token.kind = TokenKind::kPunct;
    token.text = text_.substr(pos_++, 1);
    return token;
  }
  // Looked for where an unexpected character would be: no cost for the other tokens.
  if (c == '/' && SkipCommentLine()) return ScanAfterComments();
  token.kind = TokenKind::kError;
  token.value = "unexpected character";
  return token;
}

Token DbcLexer::ScanString(Token token) {
  ++pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '"') {
      token.kind = TokenKind::kString;
      return token;
    }
    if (c == '\n') ++line_;
    if (c == '\\' && pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\\')) {
      token.value.push_back(text_[pos_++]);
      continue;
    }
    token.value.push_back(c);
  }
  token.kind = TokenKind::kError;
  token.value = "unterminated string";
  return token;
}

Token DbcLexer::ScanNumber(Token token) {
  const size_t start = pos_;
  if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
  while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    size_t exponent = pos_ + 1;
    if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
    // The exponent is taken only when digits follow; in "1e" the 'e' is left unconsumed.
    if (exponent < text_.size() && IsDigit(text_[exponent])) {
      pos_ = exponent;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
  }
  if (IsDigit(text_[start]) && pos_ < text_.size() && IsIdentStart(text_[pos_])) {
    // Digits and letters run together: a name such as "2017_5", unless a sign or a point in
    // the number ends the run of name characters before the number ends.
    size_t end = start;
    while (end < text_.size() && IsIdentChar(text_[end])) ++end;
    // The name run must reach at least the end of the number: "2017_5" runs past "2017" and
    // becomes an identifier, while in "1.5x" the point ends the run at "1", so "1.5" stays a
    // number.
    if (end >= pos_) {
      pos_ = end;
      token.kind = TokenKind::kIdentifier;
      token.text = text_.substr(start, pos_ - start);
      return token;
    }
  }
  token.kind = TokenKind::kNumber;
  token.text = text_.substr(start, pos_ - start);
  return token;
}

}  // namespace candb
