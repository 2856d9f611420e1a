/*
 * Tests IniFile against a real file in a temporary folder. Section and key lookups ignore case,
 * values are trimmed, and comment and blank lines survive a rewrite. Each write saves the whole
 * file with CRLF line endings. New keys go at the end of their section and new sections at the end
 * of the file. Numeric readers return the default for text they cannot parse, and a refused or
 * failed write leaves the file as it was.
 */
#include "common/ini_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void WriteRaw(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadRaw() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testing::TempDir dir_;
  fs::path path_ = dir_.path() / "setup.ini";
};

TEST_F(IniFileTest, ReadsLfFileCaseInsensitivelyAndKeepsLayoutOnRewrite) {
  // The input uses LF only, has a trailing space after the path value, a comment inside a section,
  // and a blank line before the next section.
  WriteRaw(
      "; settings\n[FRFoptions]\nDataPath = /data \nBeepOnTrigger=0\n\n[Math]\n; quiet\n"
      "EnableFRF=1\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("frfOPTIONS", "datapath", "x"), "/data");
  EXPECT_FALSE(ini.ReadBool("FRFoptions", "BeepOnTrigger", true));
  EXPECT_TRUE(ini.SectionExists("MATH"));
  EXPECT_TRUE(ini.ValueExists("math", "ENABLEFRF"));
  // The line "; quiet" inside [Math] is a comment, not a key.
  EXPECT_FALSE(ini.ValueExists("math", "quiet"));

  ini.WriteString("frfoptions", "DATAPATH", "/other");
  ini.WriteInteger("FRFoptions", "Count", 3);
  ini.WriteBool("New", "Flag", true);
  // The rewritten key keeps its original spelling DataPath, Count is inserted before the blank
  // line that ended the section, and the new section goes last.
  EXPECT_EQ(ReadRaw(),
            "; settings\r\n[FRFoptions]\r\nDataPath=/other\r\nBeepOnTrigger=0\r\nCount=3\r\n\r\n"
            "[Math]\r\n; quiet\r\nEnableFRF=1\r\n[New]\r\nFlag=1\r\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"FRFoptions", "Math", "New"}));
  EXPECT_EQ(ini.ReadSection("frfoptions"),
            (std::vector<std::string>{"DataPath", "BeepOnTrigger", "Count"}));
}

TEST_F(IniFileTest, IntegersBooleansAndFloatsWithDefaults) {
  WriteRaw(
      "[S]\r\nDec=-17\r\nHex=0x1F\r\nDollar=$ff\r\nBad=12abc\r\nEmpty=\r\nBoolNum=2\r\n"
      "BoolText=true\r\nComma=2,5\r\nPoint=-0.125\r\nJunk=1.2.3\r\n");
  IniFile ini(path_);
  struct IntCase {
    const char* key;
    std::int32_t expected;
  };
  // Hex values take both the 0x and the $ prefix. Trailing junk, an empty value and a missing key
  // all give the default 99.
  for (const IntCase& c : {IntCase{"Dec", -17}, IntCase{"Hex", 31}, IntCase{"Dollar", 255},
                           IntCase{"Bad", 99}, IntCase{"Empty", 99}, IntCase{"Missing", 99}}) {
    EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.expected) << c.key;
  }
  EXPECT_TRUE(ini.ReadBool("S", "BoolNum", false));
  // ReadBool parses the value as an integer, so "true" gives whatever default is passed.
  EXPECT_FALSE(ini.ReadBool("S", "BoolText", false));  // not an integer: default
  EXPECT_TRUE(ini.ReadBool("S", "BoolText", true));
  EXPECT_TRUE(ini.ReadBool("Nowhere", "Key", true));
  // Both comma and point are accepted as the decimal separator, and "1.2.3" gives the default.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Comma", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Point", 0), -0.125);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Junk", 7.5), 7.5);

  ini.WriteFloat("S", "Written", 0.1);
  ini.WriteBool("S", "Off", false);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Written", 0), 0.1);
  EXPECT_EQ(ini.ReadString("S", "Off", ""), "0");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("A", "k", "none"), "none");  // no file yet
  ini.WriteString("A", "k1", "v1");
  ini.WriteString("A", "k2", "v2");
  ini.WriteString("B", "k", "v");
  ini.DeleteKey("a", "K1");
  EXPECT_EQ(ini.ReadSection("A"), std::vector<std::string>{"k2"});
  ini.EraseSection("a");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ReadRaw(), "[B]\r\nk=v\r\n");
}

TEST_F(IniFileTest, BadInputAndFailedWritesKeepTheFile) {
  IniFile ini(path_);
  ini.WriteString("S", "Key", "old");
  EXPECT_THROW(ini.WriteString("S", "Key", "two\nlines"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", "a=b", "x"), std::invalid_argument);
  // A line break in a value, '=' in a key and ']' in a section name are all refused before
  // anything is written, so the file still holds "old".
  EXPECT_THROW(ini.WriteString("S]", "k", "x"), std::invalid_argument);

  IniFile elsewhere(dir_.path() / "missing" / "x.ini");
  // The parent folder does not exist, so the save raises FileWriteError and the other file keeps
  // its content.
  EXPECT_THROW(elsewhere.WriteString("S", "k", "v"), FileWriteError);
  EXPECT_EQ(ini.ReadString("S", "Key", ""), "old");
  EXPECT_EQ(ReadRaw(), "[S]\r\nKey=old\r\n");
}

}  // namespace
}  // namespace common
