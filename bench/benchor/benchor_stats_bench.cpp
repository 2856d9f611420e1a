// One statistics window update of the IndiMaster dialect: 32 cycle-synchronous outputs (mode 0)
// and 32 synchronous outputs (mode 3), rings of 25 600 samples, N = 120. The acquisition between
// two updates is not timed; the poll that finds N new cycles and updates every output is.
//
// Cycles complete every 256 samples at 2560 samples/s, so a window (about 12 s) spans more than
// a synchronous ring holds (10 s): each mode-3 output walks its whole ring, the worst case.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/benchor_engine.hpp"
#include "host/testing/fake_app.hpp"
#include "link/rig_link.hpp"

namespace {

using host::testing::FakeChannel;

constexpr int kRing = 25600;
constexpr double kRate = 2560;
constexpr int kSamplesPerCycle = 256;
constexpr int kCycles = 120;
constexpr int kOutputsPerMode = 32;
constexpr int kUpdates = 300;

// A link without a line: the rig's frames come from a queue, replies are dropped.
class QueueLink : public benchor::RigLink {
 public:
  explicit QueueLink(std::filesystem::path logPath) : RigLink(std::move(logPath)) {}
  std::deque<std::string> inbox;
  benchor::LinkKind Kind() const override { return benchor::LinkKind::kSerial; }
  void Open() override {}
  void Close() override {}
  std::string GetError() const override { return {}; }
  void LoadFromIni(const common::IniFile&) override {}
  void SaveToIni(common::IniFile&) const override {}
  bool Send(const std::string&) override { return true; }
  bool Receive(std::string& frame) override {
    if (inbox.empty()) return false;
    frame = inbox.front();
    inbox.pop_front();
    return true;
  }
};

// The host's data object with an acquisition position, which dates the synchronous samples.
class AcquiringData : public host::testing::FakeData {
 public:
  std::int64_t acquired = 0;
  host::BlockPosition CurrentPosition() const override {
    return {static_cast<std::int32_t>(acquired / BlockSize()),
            static_cast<std::int32_t>(acquired % BlockSize())};
  }
};

std::shared_ptr<FakeChannel> Channel(const std::string& name, std::int16_t word0,
                                     std::int16_t word2, bool async) {
  auto c = std::make_shared<FakeChannel>(name, word0);
  c->key_.SetWord(1, 0x17);  // words 1 and 3: the device of the cycle counter
  c->key_.SetWord(2, word2);
  c->key_.SetWord(3, 0x42);
  c->async_ = async;
  c->ring_.assign(kRing, 0.0f);
  c->times_.assign(kRing, 0.0);
  return c;
}

struct Rig {
  std::shared_ptr<AcquiringData> data = std::make_shared<AcquiringData>();
  std::shared_ptr<FakeChannel> counter;
  std::vector<std::shared_ptr<FakeChannel>> perCycle;  // one value per cycle
  std::vector<std::shared_ptr<FakeChannel>> sampled;   // one value per sample
  std::int64_t cycle = 0;

  // `count` cycles of acquisition. Only the synchronous samples a ring still holds afterwards
  // are written; the position counts all of them.
  void Acquire(std::int64_t count) {
    const std::int64_t kept = kRing / kSamplesPerCycle + 1;
    for (std::int64_t k = 0; k < count; ++k) {
      ++cycle;
      if (count - k <= kept) {
        for (int s = 0; s < kSamplesPerCycle; ++s) {
          const std::int64_t n = data->acquired + s;
          for (std::size_t i = 0; i < sampled.size(); ++i) {
            sampled[i]->Push(static_cast<float>(i) + static_cast<float>(n % 977) * 0.01f,
                             static_cast<double>(n) / kRate);
          }
        }
      }
      data->acquired += kSamplesPerCycle;
      const double time = static_cast<double>(data->acquired - 1) / kRate;
      counter->Push(static_cast<float>(cycle), time);
      for (std::size_t i = 0; i < perCycle.size(); ++i) {
        perCycle[i]->Push(static_cast<float>(i) + static_cast<float>(cycle % 13), time);
      }
    }
  }
};

int Run(const std::filesystem::path& root) {
  Rig rig;
  rig.data->sampleRate = kRate;
  rig.counter = Channel("Cycle count", 3, 0, true);
  rig.counter->typeCode_ = -9999;
  rig.data->channels->channels.push_back(rig.counter);
  for (int i = 0; i < kOutputsPerMode; ++i) {
    rig.perCycle.push_back(Channel("Cycle " + std::to_string(i), 3, 1 + i, true));
    rig.data->channels->channels.push_back(rig.perCycle.back());
  }
  for (int i = 0; i < kOutputsPerMode; ++i) {
    rig.sampled.push_back(Channel("Sampled " + std::to_string(i), 1, i, false));
    rig.data->channels->channels.push_back(rig.sampled.back());
  }
  rig.Acquire(kRing);  // a long run: every ring full

  auto app = std::make_shared<host::testing::FakeApp>();
  app->data = rig.data;
  benchor::BenchorEngine engine(root / "Addons", root);
  QueueLink* link = nullptr;
  engine.SetLinkFactory([&link](int, const std::filesystem::path& logPath) {
    auto made = std::make_unique<QueueLink>(logPath);
    link = made.get();
    return made;
  });
  engine.Initiate(app);  // IndiMaster, N = 120
  engine.DeleteOutput(0);
  for (int used = 1; used <= 2 * kOutputsPerMode; ++used) {
    engine.AddOutput();
    engine.BindOutput(engine.Outputs().size() - 1, used);
    engine.Outputs().back().type = benchor::kAverage + used % 5;  // Average … Variance
  }
  int modes[4] = {};
  for (const auto& out : engine.Outputs()) ++modes[out.mode & 3];
  if (!engine.CycleChannel() || modes[0] != kOutputsPerMode || modes[3] != kOutputsPerMode) {
    std::fprintf(stderr, "benchor stats: the outputs are not 32 of mode 0 and 32 of mode 3\n");
    return 1;
  }
  link->inbox.push_back("REM");  // remote: the poll keeps the window going without requests
  engine.Poll();

  using Clock = std::chrono::steady_clock;
  Clock::duration timed{};
  for (int u = -10; u < kUpdates; ++u) {  // the first ten warm up
    // The poll timer runs far more often than cycles complete, so a window closes as soon as
    // f = WritePosition − end reaches N, which is N − 1 cycles after the previous end.
    rig.Acquire(kCycles - 1);
    const std::int64_t before = engine.WindowEndIndex();
    const auto start = Clock::now();
    engine.Poll();
    const auto elapsed = Clock::now() - start;
    if (u >= 0) timed += elapsed;
    // A poll that moved no window, or a window that gathered nothing, measured the wrong thing.
    const auto& outs = engine.Outputs();
    if (engine.WindowEndIndex() == before || outs.front().scratch.size() != kCycles ||
        outs.back().scratch.size() != kRing) {
      std::fprintf(stderr, "benchor stats: the poll did not update the window\n");
      return 1;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(timed).count() / kUpdates;
  std::printf("benchor stats outputs=%d n=%d update_ms=%.3f\n", 2 * kOutputsPerMode, kCycles, ms);
  return 0;
}

}  // namespace

int main() {
  const auto root = std::filesystem::temp_directory_path() /
                    ("benchor_stats_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Addons");
  const int result = Run(root);
  std::filesystem::remove_all(root);
  return result;
}
