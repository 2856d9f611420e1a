// Splits DBC text into tokens. Text is 8-bit; bytes above 0x7F are allowed inside strings only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace candb {

enum class TokenKind { kEnd, kIdentifier, kNumber, kString, kPunct, kError };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;  // identifier, number or punctuation as written
  std::string value;      // decoded string contents; error description for kError
  int line = 1;
  bool line_start = false;  // first character of its line (column 0)
};

class DbcLexer {
 public:
  explicit DbcLexer(std::string_view text) : text_(text) {}

  const Token& Peek();
  Token Next();
  int line() const { return line_; }

 private:
  Token Scan();
  void SkipSpace();
  Token ScanString(Token token);
  Token ScanNumber(Token token);
  bool NumberStartsAt(size_t pos) const;

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  Token peeked_;
  bool has_peeked_ = false;
};

}  // namespace candb
