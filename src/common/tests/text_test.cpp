/*
 * Checks Trim with default and custom blanks, ASCII-only case folding in SameText, and LowerCase.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Text, TrimSameTextLowerCase) {
  EXPECT_EQ(Trim("  a b \r\n"), "a b");
  EXPECT_EQ(Trim(" \t\r\n"), "");
  // With only space and tab as blanks, the carriage returns stay, so the text is unchanged.
  EXPECT_EQ(Trim("\r a \r", " \t"), "\r a \r") << "only the given blanks";
  EXPECT_TRUE(SameText("Recent File List", "recent file list"));
  EXPECT_FALSE(SameText("File1", "File"));
  EXPECT_FALSE(SameText("\xC4", "\xE4")) << "only ASCII letters fold";
  EXPECT_EQ(LowerCase("Quillon.EXE"), "quillon.exe");
}

}  // namespace
}  // namespace common
