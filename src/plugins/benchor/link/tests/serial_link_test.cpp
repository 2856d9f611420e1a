/*
 * Drives SerialLink end to end against a pseudo terminal: the test plays the rig by writing on the
 * master side. It then pumps the Qt event loop until Receive yields a frame, and reads back on the
 * master what Send wrote. The fixture's port lister reports the pty path, so Open picks it. OpenAs
 * sets the delimiters before Open and requires both the open error and the link error to be empty.
 * The cases cover CR LF and STX/ETX framing, the fallback when the configured port is not listed,
 * logging, losing the port, reopening, and links that cannot open.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "link/rig_link.hpp"
#include "link_test_support.hpp"

namespace benchor {
namespace {

using testing::PumpUntil;

// A pseudo terminal standing in for the serial cable: the link opens the slave side by its
// path, the test plays the rig on the master side.
class PseudoTerminal {
 public:
  // If openpty fails, path_ stays empty and the fixture's SetUp assertion stops the test before
  // any I/O.
  PseudoTerminal() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    // Only the path is handed on; the link opens the slave itself.
    close(slave);
    path_ = name;
    // A non-blocking master means a read that races with poll returns at once instead of stalling
    // the test.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() { Hangup(); }
  // The cable pulled: the slave side reports a hang-up.
  void Hangup() {
    // Also runs from the destructor. Resetting master_ to -1 makes the second call a no-op after
    // an explicit hang-up.
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  const std::string& Path() const { return path_; }

  void Write(const std::string& bytes) {
    // A short or failed write fails the current test. ASSERT is allowed here because the function
    // returns void.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `count` bytes came or the time-out passed.
  std::string Read(std::size_t count, int timeoutMs = 5000) {
    std::string bytes;
    QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired()) {
      pollfd fd{master_, POLLIN, 0};
      // Polls in 50 ms slices so the deadline is checked often. Without data, the loop goes round
      // again.
      if (poll(&fd, 1, 50) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string path_;
};

class SerialLinkTest : public testing::ScratchTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty_.Path().empty()) << "openpty failed";
    // The lister reads pty_ on every call, so Open always sees this test's pseudo terminal path.
    link_.SetPortLister([this] { return std::vector<std::string>{pty_.Path()}; });
  }
  void OpenAs(std::string start, std::string end) {
    link_.SetDelimiters(std::move(start), std::move(end));
    link_.Open();
    ASSERT_EQ(link_.TakeOpenError(), "");
    ASSERT_EQ(link_.GetError(), "");
  }
  std::string NextFrame() {
    std::string frame;
    EXPECT_TRUE(PumpUntil([&] { return link_.Receive(frame); })) << "no frame arrived";
    return frame;
  }

  // pty_ is declared before link_, so link_ is destroyed first and closes its side before the
  // master is closed.
  PseudoTerminal pty_;
  SerialLink link_{LogPath()};
};

// The trailing "RE" stays buffered until its CR LF arrives. Send appends the end text, so 14
// characters plus CR LF make 16 bytes.
TEST_F(SerialLinkTest, IndiMasterFramesEndWithCrLf) {
  OpenAs("", "\r\n");
  pty_.Write("IDN\r\nRE");
  EXPECT_EQ(NextFrame(), "IDN");
  std::string frame;
  EXPECT_FALSE(link_.Receive(frame)) << "the partial frame must wait";
  pty_.Write("M\r\n");
  EXPECT_EQ(NextFrame(), "REM");

  ASSERT_TRUE(link_.Send("INDIMASTER_670"));
  EXPECT_EQ(pty_.Read(16), "INDIMASTER_670\r\n");
}

// Under CR LF framing the ETX inside "LO\x03C\r\n" is delivered as a frame of its own. "LO" and
// "C" are discarded, so the next frame is "EVA".
TEST_F(SerialLinkTest, IndiMasterResetEtxArrivesAloneWhatEverCameWithIt) {
  OpenAs("", "\r\n");
  pty_.Write("LO\x03" "C\r\n");
  EXPECT_EQ(NextFrame(), "\x03");
  pty_.Write("EVA\r\n");
  EXPECT_EQ(NextFrame(), "EVA");
}

// Send wraps the text in the start and end texts: 18 characters plus STX and ETX make 20 bytes.
TEST_F(SerialLinkTest, AkFramesAreStxEtxAndKeepTheStartText) {
  OpenAs("\x02", "\x03");
  pty_.Write("\x02" "AIDN\x03\x02" "SREM\x03");
  EXPECT_EQ(NextFrame(), "\x02" "AIDN");
  EXPECT_EQ(NextFrame(), "\x02" "SREM");

  ASSERT_TRUE(link_.Send("_AIDN 0 QUILLON_PY"));
  EXPECT_EQ(pty_.Read(20), "\x02_AIDN 0 QUILLON_PY\x03");
}

// A port that the lister does not report is replaced by the first listed path, here the pty.
TEST_F(SerialLinkTest, ConfiguredPortMissingFromTheListFallsBackToTheFirstListed) {
  link_.port = "/dev/ttyGone";
  OpenAs("", "\r\n");
  EXPECT_EQ(link_.port, pty_.Path());
}

TEST_F(SerialLinkTest, AConfiguredDeviceTheSystemDoesNotListIsKept) {
  // Pseudo terminals and socat links are not enumerated but are real character devices.
  link_.SetPortLister([] { return std::vector<std::string>{"/dev/ttyListed"}; });
  link_.port = pty_.Path();
  OpenAs("", "\r\n");
  EXPECT_EQ(link_.port, pty_.Path());
  EXPECT_EQ(link_.GetError(), "");
  pty_.Write("IDN\r\n");
  EXPECT_EQ(NextFrame(), "IDN");
}

// Close comes before the file is read, so both lines are in the log. The Read line is the first in
// the file and the Write line is the last.
TEST_F(SerialLinkTest, TrafficIsLoggedAsReadAndWriteLines) {
  link_.writeLog = true;
  OpenAs("", "\r\n");
  pty_.Write("IDN\r\n");
  NextFrame();
  link_.Send("ACK");
  link_.Close();
  const std::string log = testing::ReadFile(LogPath());
  EXPECT_THAT(log, ::testing::ContainsRegex("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{1,3}\tRead\tIDN\r\n"));
  EXPECT_THAT(log, ::testing::ContainsRegex("\tWrite\tACK\r\n$"));
}

// Receive runs inside the pump so the link notices the hang-up. Afterwards GetError reports the
// same text as a port that never opened, Send fails, and the log names the lost port.
TEST_F(SerialLinkTest, APortThatGoesAwayClosesTheLink) {
  link_.writeLog = true;
  OpenAs("", "\r\n");
  pty_.Hangup();
  std::string frame;
  EXPECT_TRUE(PumpUntil([&] {
    link_.Receive(frame);
    return link_.GetError() == "Can not connect to COM port!";
  }));
  EXPECT_FALSE(link_.Send("ACK"));
  EXPECT_THAT(testing::ReadFile(LogPath()), ::testing::HasSubstr("Lost the port " + pty_.Path()));
}

// Open on a link that is already open applies the changed baud index and keeps frames flowing.
// Opening with another port moves both directions to it: "ACK" plus CR LF is the 5 bytes read from
// other.
TEST_F(SerialLinkTest, OpeningAgainTakesNewSettingsAndAnotherPort) {
  PseudoTerminal other;
  link_.SetPortLister([&] { return std::vector<std::string>{pty_.Path(), other.Path()}; });
  link_.port = pty_.Path();
  OpenAs("", "\r\n");
  link_.baudIndex = 12;  // 115200
  link_.Open();
  EXPECT_EQ(link_.TakeOpenError(), "");
  pty_.Write("EVA\r\n");
  EXPECT_EQ(NextFrame(), "EVA");

  link_.port = other.Path();
  link_.Open();
  EXPECT_EQ(link_.TakeOpenError(), "");
  other.Write("LOC\r\n");
  EXPECT_EQ(NextFrame(), "LOC");
  ASSERT_TRUE(link_.Send("ACK"));
  EXPECT_EQ(other.Read(5), "ACK\r\n");
}

class SerialLinkClosed : public testing::ScratchTest {};

// TakeOpenError hands out the specific reason once and is empty afterwards, while GetError keeps
// reporting the general message.
TEST_F(SerialLinkClosed, UnopenablePortLeavesTheLinkClosedWithItsReason) {
  SerialLink link(LogPath());
  link.SetPortLister([] { return std::vector<std::string>{"/nonexistent/ttyX"}; });
  link.Open();
  EXPECT_EQ(link.TakeOpenError(), "Can not open /nonexistent/ttyX");
  EXPECT_EQ(link.TakeOpenError(), "");
  EXPECT_EQ(link.GetError(), "Can not connect to COM port!");
  std::string frame;
  EXPECT_FALSE(link.Send("ACK"));
  EXPECT_FALSE(link.Receive(frame));
}

// An empty list clears the configured port, and no open is tried, so there is no open error, only
// the general one.
TEST_F(SerialLinkClosed, NoPortListedMeansNoPortAndNoOpenAttempt) {
  SerialLink link(LogPath());
  link.port = "/dev/ttyS7";
  link.SetPortLister([] { return std::vector<std::string>{}; });
  link.Open();
  EXPECT_EQ(link.port, "");
  EXPECT_EQ(link.TakeOpenError(), "");
  EXPECT_EQ(link.GetError(), "Can not connect to COM port!");
}

// Paths are sorted as strings ('S' before 'U'), and every entry, including the last, ends with a
// single CR.
TEST_F(SerialLinkClosed, PortListIsSortedEachFollowedByCr) {
  SerialLink link(LogPath());
  link.SetPortLister([] { return std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyS0"}; });
  EXPECT_EQ(link.GetPortList(), "/dev/ttyS0\r/dev/ttyS1\r/dev/ttyUSB0\r");
}

}  // namespace
}  // namespace benchor
