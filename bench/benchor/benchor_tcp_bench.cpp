// AK round trips over loopback TCP/IP: a rig client sends "AIDN", the engine answers from its
// poll, the client waits for the whole reply before asking again. Counts complete round trips
// per second over about two seconds.
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/benchor_engine.hpp"
#include "host/testing/fake_app.hpp"
#include "link/rig_link.hpp"

namespace {

const QByteArray kRequest = QByteArray("\x02") + "AIDN" + "\x03";
const QByteArray kReply("\x02_AIDN 0 QUILLON_PY\x03");

// The engine's TCP/IP link, listening on a free port whatever the ini says, so the benchmark
// never takes the rig's configured port.
class LoopbackLink : public benchor::TcpLink {
 public:
  using TcpLink::TcpLink;
  void LoadFromIni(const common::IniFile& ini) override {
    TcpLink::LoadFromIni(ini);
    port = 0;
  }
};

// Runs the event loop until done() holds, calling the engine's poll after every turn as the
// plugin's poll timer would (the poll does nothing until a whole frame has arrived).
bool PumpUntil(benchor::BenchorEngine& engine, const std::function<bool()>& done) {
  QDeadlineTimer deadline(5000);  // a hung link, not a slow one
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    engine.Poll();
  }
  return true;
}

bool RoundTrip(QTcpSocket& rig, benchor::BenchorEngine& engine) {
  rig.write(kRequest);
  rig.flush();
  QByteArray reply;
  const bool complete = PumpUntil(engine, [&] {
    reply += rig.readAll();
    return reply.size() >= kReply.size();
  });
  return complete && reply == kReply;
}

int Run(const std::filesystem::path& root) {
  auto app = std::make_shared<host::testing::FakeApp>();
  benchor::BenchorEngine engine(root / "Addons", root);
  engine.SetLinkFactory([](int type, const std::filesystem::path& logPath) {
    return type == benchor::kAkTcp ? std::make_unique<LoopbackLink>(logPath)
                                   : std::unique_ptr<LoopbackLink>();
  });
  engine.Initiate(app);
  engine.SetRigType(benchor::kAkTcp, true);
  const auto* link = dynamic_cast<const benchor::TcpLink*>(engine.Link());
  if (!link || !link->GetError().empty()) {
    std::fprintf(stderr, "benchor tcp: the link did not open\n");
    return 1;
  }

  QTcpSocket rig;
  rig.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(link->ListeningPort()));
  if (!rig.waitForConnected(5000) ||
      !PumpUntil(engine, [&] { return link->ConnectionCount() == 1; })) {
    std::fprintf(stderr, "benchor tcp: the rig could not connect\n");
    return 1;
  }

  for (int i = 0; i < 100; ++i) {  // warm up
    if (!RoundTrip(rig, engine)) {
      std::fprintf(stderr, "benchor tcp: no or wrong reply to AIDN\n");
      return 1;
    }
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(2);
  long trips = 0;
  while (Clock::now() < end) {
    if (!RoundTrip(rig, engine)) {
      std::fprintf(stderr, "benchor tcp: no or wrong reply to AIDN\n");
      return 1;
    }
    ++trips;
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  std::printf("benchor tcp roundtrips_per_s=%.0f\n", static_cast<double>(trips) / elapsed.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const auto root =
      std::filesystem::temp_directory_path() / ("benchor_tcp_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Addons");
  const int result = Run(root);
  std::filesystem::remove_all(root);
  return result;
}
