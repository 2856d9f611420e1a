// Splits DBC text into tokens. Text is 8-bit; bytes above 0x7F are allowed inside strings only.
// A run of digits followed by letters or '_' ("2017_5", "0_COUNTER") is an identifier: such a
// name is never a valid number, and the parser decides whether it accepts it as a name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

  // Lines whose first non-blank characters are "//" are skipped as comments when allowed; the
  // lines skipped so far are collected until taken. Otherwise '/' is an unexpected character.
  void AllowLineComments(bool allow) { allow_line_comments_ = allow; }
  bool HasCommentLines() const { return !comment_lines_.empty(); }
  std::vector<int> TakeCommentLines() { return std::move(comment_lines_); }

  // Position in the text of an identifier, number or punctuation token.
  size_t OffsetOf(const Token& token) const {
    return static_cast<size_t>(token.text.data() - text_.data());
  }
  // Continues scanning at the token that started at `offset` on `line`.
  void Seek(size_t offset, int line);

 private:
  Token Scan();
  void SkipSpace();
  Token ScanString(Token token);
  Token ScanNumber(Token token);
  bool NumberStartsAt(size_t pos) const;
  bool OnlyBlanksBefore(size_t pos) const;
  [[gnu::noinline]] bool SkipCommentLine();
  [[gnu::noinline]] Token ScanAfterComments();

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  Token peeked_;
  bool has_peeked_ = false;
  bool allow_line_comments_ = false;
  std::vector<int> comment_lines_;
};

}  // namespace candb
