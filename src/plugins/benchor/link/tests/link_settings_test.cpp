/*
 * Checks how SerialLink and TcpLink keep their settings in an INI file inside a per-test scratch
 * folder. It covers round trips through SaveToIni and LoadFromIni, how stored values that are out
 * of range or malformed are read back as defaults, and which keys are written at all. It also
 * checks MakeLink's mapping from rig type to link kind, and that the default list indexes point at
 * the default entries. A last test shows that opening the log truncates it and stamps each line
 * with the time.
 */
#include <regex>

#include "common/ini_file.hpp"
#include "link/rig_link.hpp"
#include "link_test_support.hpp"

namespace benchor {
namespace {

class LinkSettings : public testing::ScratchTest {
 protected:
  // Each call returns a new IniFile object for the same Benchor.ini in this test's scratch folder.
  common::IniFile Ini() { return common::IniFile(folder_ / "Benchor.ini"); }
};

// inmScopeOnRem is never set on saved, so the true expected after loading comes from the default.
TEST_F(LinkSettings, SerialSettingsSurviveARoundTrip) {
  SerialLink saved(LogPath());
  saved.writeLog = true;
  saved.useQlFilename = true;
  saved.showDebug = true;
  saved.port = "/dev/ttyUSB1";
  saved.baudIndex = 12;
  saved.dataBitsIndex = 2;
  saved.parityIndex = 4;
  saved.stopBitsIndex = 2;
  // Copies six characters and leaves out the literal's NUL. endChars is a raw character array,
  // which is why the check later builds a string with an explicit length of 6.
  std::copy_n("AMNXSV", 6, saved.endChars);
  saved.inmScopeAfterStore = false;
  saved.inmScopeOnReset = false;
  common::IniFile ini = Ini();
  saved.SaveToIni(ini);

  SerialLink loaded(LogPath());
  loaded.LoadFromIni(ini);
  EXPECT_TRUE(loaded.writeLog);
  EXPECT_TRUE(loaded.useQlFilename);
  EXPECT_FALSE(loaded.showDebug) << "ShowDebug is read, never written";
  EXPECT_FALSE(ini.ValueExists("General", "ShowDebug"));
  EXPECT_EQ(loaded.port, "/dev/ttyUSB1");
  EXPECT_EQ(loaded.baudIndex, 12);
  EXPECT_EQ(loaded.dataBitsIndex, 2);
  EXPECT_EQ(loaded.parityIndex, 4);
  EXPECT_EQ(loaded.stopBitsIndex, 2);
  EXPECT_EQ(std::string(loaded.endChars, 6), "AMNXSV");
  EXPECT_FALSE(loaded.inmScopeAfterStore);
  EXPECT_TRUE(loaded.inmScopeOnRem);
  EXPECT_FALSE(loaded.inmScopeOnReset);
}

// Stored values: baud 99, data bits -1, parity 5 and stop bits "two" fall outside their lists and
// come back as 6, 3, 0 and 0. baudIndex is first set to 0, so the 6 proves a default was applied
// rather than the old value kept.
TEST_F(LinkSettings, SerialValuesOutsideTheirListsReadAsDefaults) {
  common::IniFile ini = Ini();
  ini.WriteInteger("RS232Device", "BaudRate", 99);
  ini.WriteInteger("RS232Device", "DataBits", -1);
  ini.WriteInteger("RS232Device", "Parity", 5);
  ini.WriteString("RS232Device", "StopBits", "two");
  ini.WriteString("RS232Device", "EndChrMin", "");
  ini.WriteString("RS232Device", "EndChrMax", "xyz");
  ini.WriteBool("General", "ShowDebug", true);

  SerialLink link(LogPath());
  link.baudIndex = 0;
  link.LoadFromIni(ini);
  EXPECT_EQ(link.baudIndex, 6);
  EXPECT_EQ(link.dataBitsIndex, 3);
  EXPECT_EQ(link.parityIndex, 0);
  EXPECT_EQ(link.stopBitsIndex, 0);
  // Key order follows the end-character slots: EndChrMin is slot 2 and EndChrMax is slot 3, so
  // "xyz" yields 'x' at index 3.
  EXPECT_EQ(link.endChars[0], 'a') << "a missing key reads its default";
  EXPECT_EQ(link.endChars[2], '\0') << "an empty value is no character";
  EXPECT_EQ(link.endChars[3], 'x') << "the first character is taken";
  EXPECT_TRUE(link.showDebug);
}

// Only letters are written as themselves. Slot 0 '1', slot 2 NUL and slot 4 '?' are written as
// their defaults "a", "n" and "s", while the letter 'Q' in slot 5 is kept.
TEST_F(LinkSettings, EndCharactersThatAreNotLettersAreStoredAsTheirDefaults) {
  SerialLink link(LogPath());
  std::copy_n("1m\0x?Q", 6, link.endChars);
  common::IniFile ini = Ini();
  link.SaveToIni(ini);
  EXPECT_EQ(ini.ReadString("RS232Device", "EndChrActual", ""), "a");
  EXPECT_EQ(ini.ReadString("RS232Device", "EndChrMin", ""), "n");
  EXPECT_EQ(ini.ReadString("RS232Device", "EndChrStd", ""), "s");
  EXPECT_EQ(ini.ReadString("RS232Device", "EndChrVarCoeff", ""), "Q");
}

// The port is written as decimal text, and the peers are joined with commas and no spaces.
TEST_F(LinkSettings, TcpSettingsSurviveARoundTrip) {
  TcpLink saved(LogPath());
  saved.port = 4711;
  saved.bindAddress = "0.0.0.0";
  saved.allowedPeers = {"10.0.0.5", "10.0.0.6"};
  saved.writeLog = true;
  common::IniFile ini = Ini();
  saved.SaveToIni(ini);
  EXPECT_EQ(ini.ReadString("TCPIPDevice", "Port", ""), "4711");
  EXPECT_EQ(ini.ReadString("TCPIPDevice", "AllowedPeers", ""), "10.0.0.5,10.0.0.6");

  TcpLink loaded(LogPath());
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.port, 4711);
  EXPECT_EQ(loaded.bindAddress, "0.0.0.0");
  EXPECT_EQ(loaded.allowedPeers, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
  EXPECT_TRUE(loaded.writeLog);
}

// Non-numeric, out-of-range (70000), zero, negative and empty ports all read as 22221, while 65535
// is still accepted. port is set to 1 beforehand so that a kept value would show up.
TEST_F(LinkSettings, TcpDefaultsAndBadValues) {
  struct Case {
    const char* port;
    int expected;
  };
  for (const Case& c : {Case{"abc", 22221}, Case{"70000", 22221}, Case{"0", 22221},
                        Case{"-5", 22221}, Case{"", 22221}, Case{"8080", 8080},
                        Case{"65535", 65535}}) {
    common::IniFile ini = Ini();
    ini.WriteString("TCPIPDevice", "Port", c.port);
    TcpLink link(LogPath());
    link.port = 1;
    link.LoadFromIni(ini);
    EXPECT_EQ(link.port, c.expected) << "Port=" << c.port;
  }

  common::IniFile ini = Ini();
  // Peers are split at commas and trimmed, and empty entries are dropped. An empty BindAddress
  // reads as 127.0.0.1.
  ini.WriteString("TCPIPDevice", "AllowedPeers", " 127.0.0.2 , ,::1,");
  ini.WriteString("TCPIPDevice", "BindAddress", "");
  TcpLink link(LogPath());
  link.LoadFromIni(ini);
  EXPECT_EQ(link.bindAddress, "127.0.0.1");
  EXPECT_EQ(link.allowedPeers, (std::vector<std::string>{"127.0.0.2", "::1"}));
}

TEST(LinkFactory, RigTypesPickTheirLinkClass) {
  testing::EnsureApplication();
  const std::filesystem::path log = "Benchor_Log.txt";
  for (int type : {0, 1, 4}) EXPECT_EQ(MakeLink(type, log)->Kind(), LinkKind::kSerial) << type;
  for (int type : {2, 3}) EXPECT_EQ(MakeLink(type, log)->Kind(), LinkKind::kTcp) << type;
  for (int type : {-1, 5}) EXPECT_EQ(MakeLink(type, log), nullptr) << type;
}

// Besides naming the default entries, this proves the default indexes are valid positions in lists
// whose sizes are fixed (15 baud rates).
TEST(LinkLists, DefaultIndexesNameTheDefaultSettings) {
  SerialLink link("Benchor_Log.txt");
  EXPECT_EQ(BaudRates().size(), 15u);
  EXPECT_EQ(BaudRates()[link.baudIndex], "9600");
  EXPECT_EQ(DataBitsList()[link.dataBitsIndex], "8");
  EXPECT_EQ(ParityList()[link.parityIndex], "None");
  EXPECT_EQ(StopBitsList()[link.stopBitsIndex], "1");
}

TEST_F(LinkSettings, OpeningTheLogEmptiesItAndLinesCarryTheTime) {
  // The Addons subfolder of LogPath does not exist in a fresh scratch folder, so it is created
  // before the old log is planted.
  std::filesystem::create_directories(LogPath().parent_path());
  { std::ofstream(LogPath()) << "old run\r\n"; }
  // port 0 lets Open bind any free port. regex_match must cover the whole file, so the planted
  // "old run" line has to be gone. CR and LF inside a message are removed, and the milliseconds
  // are written without leading zeros.
  TcpLink link(LogPath());
  link.writeLog = true;
  link.port = 0;
  link.Open();
  link.Log("Start log\r\nwith\rbreaks");
  link.Close();
  const std::string log = testing::ReadFile(LogPath());
  EXPECT_TRUE(std::regex_match(log, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.([1-9][0-9]{0,2}|0)"
                                               "\tStart logwithbreaks\r\n")))
      << log;
}

}  // namespace
}  // namespace benchor
