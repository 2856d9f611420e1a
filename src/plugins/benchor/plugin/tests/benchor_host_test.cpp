// Benchor loaded by the replacement host through the real loader, driven by a scripted rig:
// Puma Open AK over a TCP socket (remote mode, measuring, cycle statistics against the known
// cycle signal, storing under the rig's name) and IndiMaster over a pseudo terminal (remote
// mode, a data request answered with checksummed result lines, the transfer counter).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/ini_file.hpp"
#include "common/stream.hpp"
#include "plugin/benchor_identity.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup_file.hpp"

namespace benchor {
namespace {
namespace fs = std::filesystem;

// Channel keys of one cycle-synchronous device: word 0 above 2, words 1 and 3 shared.
host::ChannelKey DeviceKey(std::int16_t serial) {
  host::ChannelKey key = host::ChannelKey::Unassigned();
  key.bytes.fill(0);
  key.SetWord(0, 3);
  key.SetWord(1, 0x0B17);
  key.SetWord(2, serial);
  key.SetWord(3, 0x4243);
  return key;
}

simhost::ChannelProperties Channel(host::ChannelKey key, const std::string& name,
                                   const std::string& source, std::int32_t type = 0) {
  simhost::ChannelProperties p;
  p.key = key;
  p.name = name;
  p.unit = "Nm";
  p.used = true;
  p.rangeMin = -1e6;
  p.rangeMax = 1e6;
  p.displayMin = -100;
  p.displayMax = 100;
  p.source = source;
  if (type != 0) p.typeCode = type;
  return p;
}

// A Benchor setup part: N cycles and the outputs (key, statistic type).
host::SetupBlob BenchorPart(std::int32_t cycles,
                            const std::vector<std::pair<host::ChannelKey, std::int32_t>>& outputs) {
  common::MemoryStream s;
  common::WriteInt32(s, 0);  // framework
  common::WriteInt32(s, 1);  // engine
  common::WriteInt32(s, cycles);
  common::WriteUInt8(s, 0);  // auto-restart
  common::WriteInt32(s, 0);  // link base
  common::WriteInt32(s, 0);  // link class
  common::WriteInt32(s, static_cast<std::int32_t>(outputs.size()));
  for (const auto& [key, type] : outputs) {
    common::WriteInt32(s, 0);
    s.Write(key.bytes.data(), key.bytes.size());
    common::WriteInt32(s, type);
  }
  const auto& bytes = s.Data();
  return host::SetupBlob(host::ByteArray(bytes.begin(), bytes.end()));
}

class BenchorOnTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "benchor_host_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    dir_ = fs::temp_directory_path() /
           ("benchor_host_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "host" / "Addons");
    fs::create_directories(dir_ / "data");
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    simhost::CallServerRegistration(BENCHOR_PLUGIN, false);
  }
  void TearDown() override {
    if (host_) host_->Exit();
    host_.reset();
    app_.reset();
    fs::remove_all(dir_);
  }

  // The host with the cycle counter, a cycle-synchronous torque (10 + 2k at cycle k), a sine,
  // and Benchor's part of the setup.
  void StartHost(int rigType, const std::vector<std::pair<host::ChannelKey, std::int32_t>>& outputs,
                 std::int32_t cycles) {
    common::IniFile ini(dir_ / "host" / "Addons" / "Benchor.ini");
    ini.WriteInteger("GeneralSettings", "BenchorType", rigType);
    ini.WriteString("TCPIPDevice", "Port", std::to_string(port_));
    if (!ptyPath_.empty()) ini.WriteString("RS232Device", "Port", ptyPath_);
    simhost::Setup setup = simhost::DefaultSetup();
    setup.sampleRate = 1000;
    for (auto& c : setup.channels) c.used = false;
    setup.channels.push_back(Channel(DeviceKey(1), "Cycle count", "cycle period=0.5", -9999));
    setup.channels.push_back(Channel(DeviceKey(2), "Torque", "cycle period=0.5 step=2 offset=10"));
    setup.channels.push_back(
        Channel(simhost::MakeChannelKey(1, 30), "Sine", "sine amplitude=1 frequency=5"));
    setup.plugins.push_back(
        {host::Guid::Parse(kPluginGuid), true, BenchorPart(cycles, outputs)});
    simhost::Options options;
    options.dataPath = (dir_ / "data").string() + "/";
    app_ = simhost::CreateApp(options);
    app_->GetEngine().ApplySetup(setup);
    host_ = std::make_unique<simhost::PluginHost>(app_);
    common::RegistryStore store(dir_ / "registry");
    host_->LoadRegistered(store);
    ASSERT_EQ(host_->Count(), 1u) << ::testing::PrintToString(app_->ErrorMessages());
    host_->Start();
  }

  bool Running() const { return app_->GetEngine().State() != simhost::kStateStopped; }

  // Waits for a complete reply frame in `pending` (ending in `end`), ticking the host so that
  // polls and deferred commands run.
  template <class ReadMore>
  std::string AwaitReply(std::string& pending, const std::string& end, ReadMore readMore) {
    for (int i = 0; i < 80; ++i) {
      QTest::qWait(10);
      app_->Advance(Running() ? 0.1 : 0.0);
      QTest::qWait(5);
      readMore(pending);
      const auto at = pending.find(end);
      if (at != std::string::npos) {
        std::string frame = pending.substr(0, at);
        pending.erase(0, at + end.size());
        return frame;
      }
    }
    ADD_FAILURE() << "no reply; pending '" << pending << "'";
    return {};
  }

  fs::path dir_;
  int port_ = 0;
  std::string ptyPath_;
  std::shared_ptr<simhost::SimApp> app_;
  std::unique_ptr<simhost::PluginHost> host_;
};

// --- Puma Open AK over TCP -------------------------------------------------------------------

class PumaRig {
 public:
  explicit PumaRig(int port) {
    socket_.connectToHost("127.0.0.1", static_cast<quint16>(port));
    socket_.waitForConnected(2000);
  }
  bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void Send(const std::string& request) {
    const std::string frame = "\x02" + request + "\x03";
    socket_.write(frame.data(), static_cast<qint64>(frame.size()));
    socket_.flush();
  }
  void ReadMore(std::string& pending) {
    socket_.waitForReadyRead(5);
    const QByteArray bytes = socket_.readAll();
    pending.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  std::string pending;

 private:
  QTcpSocket socket_;
};

int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

std::vector<std::string> Fields(const std::string& reply) {
  std::istringstream in(reply);
  std::vector<std::string> fields;
  std::string f;
  while (in >> f) fields.push_back(f);
  return fields;
}

TEST_F(BenchorOnTheHost, APumaRigMeasuresFetchesCycleStatisticsAndStoresUnderItsName) {
  port_ = FreePort();
  const host::ChannelKey torque = DeviceKey(2);
  StartHost(3,
            {{torque, 0}, {torque, 1}, {torque, 2}, {torque, 3}, {torque, 4}, {torque, 5},
             {simhost::MakeChannelKey(1, 30), 3}},
            120);
  PumaRig rig(port_);
  ASSERT_TRUE(rig.Connected());
  auto ask = [&](const std::string& request) {
    rig.Send(request);
    return AwaitReply(rig.pending, "\x03", [&](std::string& p) { rig.ReadMore(p); });
  };
  EXPECT_EQ(ask("AMES"), "\x02_AMES 1");  // not remote yet
  EXPECT_EQ(ask("SREM"), "\x02_SREM 0");
  EXPECT_EQ(ask("ASTZ"), "\x02_ASTZ 0 SREM STBY");
  EXPECT_EQ(ask("ESPC K0 4"), "\x02_ESPC 0");
  EXPECT_EQ(ask("SMES"), "\x02_SMES 0");
  EXPECT_TRUE(Running());
  app_->Advance(3.0);

  const std::string ames = ask("AMES");
  ASSERT_EQ(ames.rfind("\x02_AMES 0 ", 0), 0u) << ames;
  const std::vector<std::string> f = Fields(ames.substr(1));
  ASSERT_EQ(f.size(), 2u + 1 + 50) << ames;  // code, status, cycle value, 50 values
  const double c = std::stod(f[2]);
  ASSERT_GE(c, 6);
  // Torque over the last 4 cycles: 10 + 2k for k = c − 3 … c.
  const double newest = 10 + 2 * c;
  const double mean = newest - 3;
  const std::vector<std::string> expected = {"", "", "", std::to_string(static_cast<int>(newest)),
                                             std::to_string(static_cast<int>(mean)),
                                             std::to_string(static_cast<int>(newest - 6)),
                                             std::to_string(static_cast<int>(newest)), "2.23607",
                                             "5"};
  for (std::size_t i = 3; i < expected.size(); ++i) EXPECT_EQ(f[i], expected[i]) << ames;
  // The sine's maximum over the window, and 1E10 for every field without an output.
  EXPECT_NEAR(std::stod(f[9]), 1.0, 0.05) << ames;
  for (std::size_t i = 10; i < f.size(); ++i) EXPECT_EQ(f[i], "1E10") << i;

  EXPECT_EQ(ask("SSTP"), "\x02_SSTP 0");
  EXPECT_FALSE(Running());

  // Storing under the rig's name.
  EXPECT_EQ(ask("ESPS K0 1"), "\x02_ESPS 0");
  EXPECT_EQ(ask("ESPD K0 run7"), "\x02_ESPD 0");
  EXPECT_EQ(ask("SMES"), "\x02_SMES 0");
  EXPECT_TRUE(app_->GetEngine().IsStoring());
  app_->Advance(1.0);
  EXPECT_EQ(ask("SSTP"), "\x02_SSTP 0");
  EXPECT_FALSE(Running());
  EXPECT_EQ(ask("SSTO K0 run7"), "\x02_SSTO 0");
  EXPECT_TRUE(fs::exists(dir_ / "data" / "run7.qld"));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "LastPY.qld"));
  EXPECT_NO_THROW(app_->OpenDataFile((dir_ / "data" / "run7.qld").string()));
  app_->CloseDataFile();

  // A name that leaves the data folder is refused, and nothing is written there.
  EXPECT_EQ(ask("ESPS K0 1"), "\x02_ESPS 0");
  EXPECT_EQ(ask("ESPD K0 ..\\evil"), "\x02_ESPD 7");  // refused like storing
  EXPECT_EQ(ask("SMES"), "\x02_SMES 0");
  app_->Advance(0.5);
  EXPECT_EQ(ask("SSTP"), "\x02_SSTP 0");
  const std::string refused = ask("SSTO K0 ../evil");
  EXPECT_NE(refused, "\x02_SSTO 0");
  EXPECT_FALSE(fs::exists(dir_ / "evil.qld"));

  // The transfer counter channel is the plugin's.
  EXPECT_NE(app_->Data()->ChannelByName("TransferCount"), nullptr);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
}

// --- IndiMaster over a pseudo terminal --------------------------------------------------------

class IndiMasterRig {
 public:
  IndiMasterRig() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
      path_ = name;
      ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~IndiMasterRig() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  const std::string& Path() const { return path_; }
  void Send(const std::string& request) {
    const std::string line = request + "\r\n";
    ASSERT_EQ(::write(master_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  void ReadMore(std::string& pending) {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::string pending;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// "N01," + name field + ", " + value field + "," + two hex digits of the byte sum.
bool ChecksumHolds(const std::string& line) {
  const auto comma = line.rfind(',');
  if (comma == std::string::npos || line.size() != comma + 3) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i <= comma; ++i) sum += static_cast<unsigned char>(line[i]);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", sum % 256);
  return line.substr(comma + 1) == hex;
}

TEST_F(BenchorOnTheHost, AnIndiMasterRigGetsResultLinesAndCountsTransfers) {
  IndiMasterRig rig;
  ASSERT_FALSE(rig.Path().empty());
  ptyPath_ = rig.Path();
  const host::ChannelKey torque = DeviceKey(2);
  StartHost(0, {{torque, 0}, {torque, 1}, {torque, 3}}, 4);
  auto ask = [&](const std::string& request) {
    rig.Send(request);
    return AwaitReply(rig.pending, "\r\n", [&](std::string& p) { rig.ReadMore(p); });
  };
  EXPECT_EQ(ask("IDN"), "INDIMASTER_670");
  EXPECT_EQ(ask("REM"), "ACK");
  EXPECT_EQ(ask("T01,0,0,4"), "NXT");
  EXPECT_EQ(ask("BEG"), "ACK");
  EXPECT_TRUE(Running());
  app_->Advance(1.0);

  // The data request: BSY until a window of 4 cycles is complete, then the lines.
  std::string reply = ask("DRQ");
  for (int i = 0; i < 30 && reply == "BSY"; ++i) {
    app_->Advance(0.5);
    // Nothing asked: the engine answers BSY on its own every half second.
    reply = AwaitReply(rig.pending, "\r\n", [&](std::string& p) { rig.ReadMore(p); });
  }
  std::vector<std::string> lines;
  while (reply.rfind("N01,", 0) == 0) {
    EXPECT_TRUE(ChecksumHolds(reply)) << reply;
    lines.push_back(reply);
    reply = ask("NXT");
  }
  EXPECT_EQ(reply, "ACK");
  // The Actual line put in at the request, then every output's line of the first complete
  // window of 4 cycles (torque 10 + 2k): name fields padded to 8 characters, values to 8.
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  const double atRequest = std::stod(lines[0].substr(14, 8));
  const double newest = std::stod(lines[1].substr(14, 8));
  EXPECT_EQ(lines[0].substr(4, 10), "Torquea , ");
  EXPECT_EQ(lines[1].substr(4, 10), "Torquea , ");
  EXPECT_EQ(lines[2], "N01,Torquem , " + std::to_string(static_cast<int>(newest - 3)) + "      ," +
                          lines[2].substr(lines[2].size() - 2));
  EXPECT_EQ(lines[3].substr(4, 18), "Torquex , " + lines[1].substr(14, 8));
  EXPECT_GT(newest, atRequest);

  // The transfer counter reached the host's channel.
  auto count = app_->Data()->ChannelByName("TransferCount");
  ASSERT_NE(count, nullptr);
  app_->Advance(0.1);
  ASSERT_GT(count->SampleCount(), 0);
  EXPECT_EQ(count->ValueAt(count->WritePosition() - 1), 1.0f);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
}

}  // namespace
}  // namespace benchor
