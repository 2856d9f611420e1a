/*
 * Exercises TcpLink as a listening server, with QTcpSocket clients on the loopback playing rigs.
 * The fixture uses STX/ETX delimiters and has logging on. Each connection's bytes are buffered
 * separately and frames come out one per Receive. Send answers the connection whose frame was
 * received last, and before any frame has been received it goes to the first connected rig. The
 * tests also cover the connection cap, reopening, the traffic log, the allowed-peer list and the
 * reasons an open fails.
 */
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

#include "link/rig_link.hpp"
#include "link_test_support.hpp"

namespace benchor {
namespace {

using testing::PumpUntil;

class TcpLinkTest : public testing::ScratchTest {
 protected:
  // port 0 asks for any free port, which ListeningPort reports after Open. Derived fixtures such
  // as TcpPeers may change further settings after this SetUp and before OpenLink.
  void SetUp() override {
    link_.port = 0;  // any free port
    link_.writeLog = true;
    link_.SetDelimiters("\x02", "\x03");
  }
  void OpenLink() {
    link_.Open();
    ASSERT_EQ(link_.TakeOpenError(), "");
    ASSERT_EQ(link_.GetError(), "");
    ASSERT_NE(link_.ListeningPort(), 0);
  }

  // A rig connecting from `source` (the default route picks 127.0.0.1).
  std::unique_ptr<QTcpSocket> Connect(const char* source = nullptr) {
    // Binding to source before connecting makes the server see that address as the peer.
    // waitForConnected only proves the TCP handshake, because the link may still close the
    // connection afterwards.
    auto socket = std::make_unique<QTcpSocket>();
    if (source) {
      EXPECT_TRUE(socket->bind(QHostAddress(source)));
    }
    socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(link_.ListeningPort()));
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
  }
  // Connects and waits until the link has taken the connection on.
  std::unique_ptr<QTcpSocket> ConnectAccepted() {
    // Counting from the current total lets this be called repeatedly, once per added rig.
    const int before = link_.ConnectionCount();
    auto socket = Connect();
    EXPECT_TRUE(PumpUntil([&] { return link_.ConnectionCount() == before + 1; }));
    return socket;
  }
  static void Write(QTcpSocket& socket, const std::string& bytes) {
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // flush pushes the bytes out without waiting for the event loop to run.
    socket.flush();
  }
  std::string NextFrame() {
    std::string frame;
    EXPECT_TRUE(PumpUntil([&] { return link_.Receive(frame); })) << "no frame arrived";
    return frame;
  }
  // Reads what a client got, waiting for `count` bytes.
  static std::string Reply(QTcpSocket& socket, qint64 count) {
    // The pump's result is ignored: whatever has arrived by the time-out is returned, and a short
    // reply then fails the comparison.
    PumpUntil([&] { return socket.bytesAvailable() >= count; });
    return socket.readAll().toStdString();
  }
  // A refused connection shows up as the client dropping back to UnconnectedState after the link
  // closes it.
  static bool IsRefused(QTcpSocket& socket) {
    return PumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
  }

  TcpLink link_{LogPath()};
};

// a's "STX AV" waits in a's own buffer while b's frame completes. The reply "_SMAN 0" (7
// characters plus STX and ETX, 9 bytes) goes to b. Once a's frame completes, "_AVER 0 6.5" (11
// plus 2, 13 bytes) goes to a, and b receives nothing.
TEST_F(TcpLinkTest, RepliesGoToTheConnectionThatAskedAndBuffersStaySeparate) {
  OpenLink();
  auto a = ConnectAccepted();
  auto b = ConnectAccepted();

  Write(*a, "\x02" "AV");  // a's frame is incomplete while b's arrives whole
  Write(*b, "\x02SMAN\x03");
  EXPECT_EQ(NextFrame(), "\x02SMAN");
  ASSERT_TRUE(link_.Send("_SMAN 0"));
  EXPECT_EQ(Reply(*b, 9), "\x02_SMAN 0\x03");

  Write(*a, "ER\x03");
  EXPECT_EQ(NextFrame(), "\x02" "AVER");
  ASSERT_TRUE(link_.Send("_AVER 0 6.5"));
  EXPECT_EQ(Reply(*a, 13), "\x02_AVER 0 6.5\x03");
  EXPECT_EQ(b->bytesAvailable(), 0);
}

TEST_F(TcpLinkTest, FramesOfOneChunkComeOneAtATime) {
  OpenLink();
  auto a = ConnectAccepted();
  Write(*a, "\x02SREM\x03\x02STBY\x03");
  EXPECT_EQ(NextFrame(), "\x02SREM");
  EXPECT_EQ(NextFrame(), "\x02STBY");
  std::string frame;
  EXPECT_FALSE(link_.Receive(frame));
}

// Once the asking rig b has left, Send fails instead of falling back to a. processEvents gives a
// wrongly routed write the chance to reach a before the check.
TEST_F(TcpLinkTest, ReplyFailsWhenTheAskerHasGone) {
  OpenLink();
  auto a = ConnectAccepted();
  auto b = ConnectAccepted();
  Write(*b, "\x02SRES\x03");
  EXPECT_EQ(NextFrame(), "\x02SRES");
  b->disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return link_.ConnectionCount() == 1; }));

  EXPECT_FALSE(link_.Send("_SRES 0"));
  QCoreApplication::processEvents();
  EXPECT_EQ(a->bytesAvailable(), 0);
  EXPECT_THAT(testing::ReadFile(LogPath()), ::testing::HasSubstr("asking rig has disconnected"));
}

TEST_F(TcpLinkTest, SendWithoutAnyRigFails) {
  OpenLink();
  EXPECT_FALSE(link_.Send("_AIDN 0"));
}

// No frame has been received yet, so the reply goes to the earliest connection, a.
TEST_F(TcpLinkTest, BeforeAnyRequestTheFirstConnectedRigGetsTheFrame) {
  OpenLink();
  auto a = ConnectAccepted();
  auto b = ConnectAccepted();
  ASSERT_TRUE(link_.Send("_ERR 2"));
  EXPECT_EQ(Reply(*a, 7), "\x02_ERR 2\x03");
  EXPECT_EQ(b->bytesAvailable(), 0);
}

// After the cap is reached, a further connection is closed by the link while every accepted rig
// stays connected. Waiting for the count to fall after one rig leaves shows the freed place can be
// taken again.
TEST_F(TcpLinkTest, AFifthConnectionIsClosedAtOnce) {
  OpenLink();
  std::vector<std::unique_ptr<QTcpSocket>> rigs;
  for (int i = 0; i < TcpLink::kMaxConnections; ++i) rigs.push_back(ConnectAccepted());
  auto fifth = Connect();
  EXPECT_TRUE(IsRefused(*fifth));
  EXPECT_EQ(link_.ConnectionCount(), TcpLink::kMaxConnections);
  for (auto& rig : rigs) EXPECT_EQ(rig->state(), QAbstractSocket::ConnectedState);
  EXPECT_THAT(testing::ReadFile(LogPath()), ::testing::HasSubstr("too many connections"));

  // A place freed is a place to take.
  rigs.front()->disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return link_.ConnectionCount() == 3; }));
  auto again = ConnectAccepted();
  EXPECT_EQ(again->state(), QAbstractSocket::ConnectedState);
}

// Calling Open on a running link keeps the same listening port and the accepted rig, whose frames
// still arrive.
TEST_F(TcpLinkTest, OpeningAgainKeepsTheServerAndItsRigs) {
  OpenLink();
  const int listening = link_.ListeningPort();
  auto a = ConnectAccepted();
  link_.Open();
  EXPECT_EQ(link_.TakeOpenError(), "");
  EXPECT_EQ(link_.ListeningPort(), listening);
  Write(*a, "\x02SREM\x03");
  EXPECT_EQ(NextFrame(), "\x02SREM");
}

// The Read line shows the frame as delivered (STX kept, ETX stripped). The Write line shows the
// full bytes sent, with both delimiters, and is the last line after Close.
TEST_F(TcpLinkTest, TrafficIsLoggedAsReadAndWriteLines) {
  OpenLink();
  auto a = ConnectAccepted();
  Write(*a, "\x02" "AIDN\x03");
  NextFrame();
  link_.Send("_AIDN 0");
  link_.Close();
  const std::string log = testing::ReadFile(LogPath());
  EXPECT_THAT(log, ::testing::ContainsRegex(
                       "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{1,3}\tRead\t\x02" "AIDN\r\n"));
  EXPECT_THAT(log, ::testing::ContainsRegex("\tWrite\t\x02_AIDN 0\x03\r\n$"));
}

struct PeerCase {
  const char* name;
  std::vector<std::string> allowedPeers;
  const char* clientSource;
  bool accepted;
};

// Through TcpLinkTest, SetUp runs before the test body sets allowedPeers from the parameter.
class TcpPeers : public TcpLinkTest, public ::testing::WithParamInterface<PeerCase> {};

// A refused peer still completes the TCP handshake in Connect, and the link then closes it without
// counting it.
TEST_P(TcpPeers, OnlyAllowedPeersStayConnected) {
  link_.allowedPeers = GetParam().allowedPeers;
  OpenLink();
  auto rig = Connect(GetParam().clientSource);
  if (GetParam().accepted) {
    ASSERT_TRUE(PumpUntil([&] { return link_.ConnectionCount() == 1; }));
    Write(*rig, "\x02SREM\x03");
    EXPECT_EQ(NextFrame(), "\x02SREM");
  } else {
    EXPECT_TRUE(IsRefused(*rig));
    EXPECT_EQ(link_.ConnectionCount(), 0);
    EXPECT_THAT(testing::ReadFile(LogPath()), ::testing::HasSubstr("not an allowed peer"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TcpPeers,
    ::testing::Values(PeerCase{"EmptyListAllowsTheBindAddress", {}, "127.0.0.1", true},
                      PeerCase{"EmptyListRefusesOtherLoopbackAddresses", {}, "127.0.0.2", false},
                      PeerCase{"ListedPeerAllowed", {"127.0.0.2"}, "127.0.0.2", true},
                      PeerCase{"UnlistedPeerRefused", {"127.0.0.2"}, "127.0.0.1", false},
                      PeerCase{"StarAllowsAnyPeer", {"*"}, "127.0.0.3", true}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

class TcpLinkOpenFailure : public testing::ScratchTest {};

// The bind address must be a literal IP address, so a host name is an open error. The link stays
// closed and Send and Receive both fail.
TEST_F(TcpLinkOpenFailure, BadBindAddressLeavesTheLinkClosedWithItsReason) {
  TcpLink link(LogPath());
  link.bindAddress = "rig.local";
  link.Open();
  EXPECT_THAT(link.TakeOpenError(), ::testing::HasSubstr("\"rig.local\" is not an IP address"));
  EXPECT_EQ(link.GetError(), "Can not connected to LAN port!");
  std::string frame;
  EXPECT_FALSE(link.Send("_AIDN 0"));
  EXPECT_FALSE(link.Receive(frame));
}

// first binds a free port and second asks for the same one. The open error starts with that port
// number, and GetError shows the general LAN message.
TEST_F(TcpLinkOpenFailure, PortInUseIsAnOpenError) {
  TcpLink first(LogPath());
  first.port = 0;
  first.Open();
  ASSERT_EQ(first.GetError(), "");
  TcpLink second(LogPath());
  second.port = first.ListeningPort();
  second.Open();
  EXPECT_THAT(second.TakeOpenError(),
              ::testing::StartsWith("Can not open TCP/IP port " +
                                    std::to_string(first.ListeningPort())));
  EXPECT_EQ(second.GetError(), "Can not connected to LAN port!");
}

}  // namespace
}  // namespace benchor
