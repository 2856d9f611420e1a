// The instance link: a control in this process and one in a peer process following each other,
// a peer killed while it holds the lock, the record after every instance is gone, and records
// that a crashed or foreign process left damaged.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "common/message_service.hpp"
#include "gyrobal_control.hpp"
#include "steady_channels.hpp"
#include "test_link_scope.hpp"
#include "suite_runtime.hpp"

namespace gyrobal::vc {
namespace {

using namespace std::chrono_literals;

// The peer program on two pipes.
class Peer {
 public:
  // Forks; the child puts the pipe ends on its standard input and output and execs the peer,
  // calling _exit(127) if exec fails so it never runs on in the test. The parent closes the
  // child's ends, writes to `in` and reads `out` through a FILE, and expects the peer's first line
  // to report it linked.
  Peer() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(GYROBAL_LINK_PEER, GYROBAL_LINK_PEER, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
    EXPECT_EQ(ReadLine(), "ready linked=1");
  }
  // A live peer is asked to quit and reaped; after Kill pid_ is -1 and only the pipes are closed.
  ~Peer() {
    if (pid_ > 0) {
      Send("quit");
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(to_);
    std::fclose(from_);
  }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(to_, text.data(), text.size());
  }
  std::string ReadLine() {
    char buffer[512];
    // Reads at most 511 characters; "<closed>" stands for a peer that closed its output or died.
    if (!std::fgets(buffer, sizeof buffer, from_)) return "<closed>";
    std::string line(buffer);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  std::string Ask(const std::string& line) {
    Send(line);
    return ReadLine();
  }
  // Asks until the answer contains `text` (the link looks every 50 ms).
  std::string AskUntil(const std::string& line, const std::string& text) {
    // At most 60 tries 50 ms apart, about 3 s; the last answer is returned even when `text` never
    // showed, so callers still check it with find.
    std::string answer;
    for (int i = 0; i < 60; ++i) {
      answer = Ask(line);
      if (answer.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    return answer;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

class InstanceLinkTest : public ::testing::Test {
 protected:
  // Every control logs through its hook into log_, which the rejected-record test counts.
  std::unique_ptr<GyrobalControl> MakeControl() {
    auto control = std::make_unique<GyrobalControl>(
        ControlHooks{{}, {}, [this](const std::string& line) { log_.push_back(line); }});
    control->SetChannels(&channels_);
    return control;
  }
  // Applies link events until `done` holds (at most 3 s).
  template <class Done>
  static bool Await(GyrobalControl& control, Done done) {
    for (int i = 0; i < 60; ++i) {
      control.ProcessLinkEvents();
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  static void Click(GyrobalControl& control, HitKind kind) {
    // Hit areas come from the display list, so the page is painted first and then clicked one
    // pixel inside the area's corner.
    const DisplayList list = control.Paint({0, 0, 700, 500}, 1.0, false);
    const HitArea* hit = list.FindHit(kind);
    ASSERT_NE(hit, nullptr);
    control.Click(hit->rect.x + 1, hit->rect.y + 1);
  }

  TestLinkScope link_{"test"};
  // Declared after link_, so the reference binds to an already built member.
  const std::shared_ptr<common::ScriptedMessageService>& messages_ = link_.messages;
  testing::SteadyChannels channels_;
  std::vector<std::string> log_;
};

TEST_F(InstanceLinkTest, TwoProcessesFollowEachOther) {
  // The peer starts first, so it creates the record and this control attaches as number 1.
  Peer peer;
  EXPECT_NE(peer.Ask("state").find("creator=1"), std::string::npos);
  auto control = MakeControl();
  ASSERT_TRUE(control->Linked());
  EXPECT_FALSE(control->Link()->Creator());
  EXPECT_EQ(control->Link()->AttachNumber(), 1);

  // NEXT in the peer moves this one; NEXT here moves the peer.
  peer.Ask("next");
  EXPECT_TRUE(Await(*control, [&] { return control->Procedure().State().Step == 0; }));
  Click(*control, HitKind::kBack);
  EXPECT_NE(peer.AskUntil("state", "step=-1").find("step=-1"), std::string::npos);
  peer.Ask("next");
  ASSERT_TRUE(Await(*control, [&] { return control->Procedure().State().Step == 0; }));

  // MEASURE with the link starts both; without it only the clicked one.
  Click(*control, HitKind::kMeasure);
  // Each round paints before reading Measuring; the peer is asked with "paint" for the same
  // reason.
  EXPECT_TRUE(Await(*control, [&] {
    control->Paint({0, 0, 700, 500}, 1.0, false);
    return control->Procedure().State().Measuring;
  }));
  EXPECT_NE(peer.AskUntil("paint", "measuring=1").find("measuring=1"), std::string::npos);
  Click(*control, HitKind::kMeasure);  // STOP, both
  EXPECT_TRUE(Await(*control, [&] { return !control->Procedure().State().Measuring; }));
  EXPECT_NE(peer.AskUntil("paint", "measuring=0").find("measuring=0"), std::string::npos);
  // With instances unlinked, MEASURE starts only this control; the 200 ms wait covers four link
  // polls and the peer must still report measuring=0.
  control->SetLinkInstances(false);
  Click(*control, HitKind::kMeasure);
  control->Paint({0, 0, 700, 500}, 1.0, false);
  EXPECT_TRUE(control->Procedure().State().Measuring);
  std::this_thread::sleep_for(200ms);
  EXPECT_NE(peer.Ask("paint").find("measuring=0"), std::string::npos);
  Click(*control, HitKind::kMeasure);  // its own STOP
  EXPECT_FALSE(control->Procedure().State().Measuring);
  control->SetLinkInstances(true);

  // "Reset all values" here resets both.
  ASSERT_EQ(control->Procedure().State().Step, 0);
  // The scripted Yes answers the confirmation that AskResetAll shows.
  messages_->answers.push_back(common::MessageAnswer::kYes);
  control->AskResetAll();
  EXPECT_EQ(messages_->messages.back().text, "All values will be deleted. Are you sure?");
  EXPECT_TRUE(Await(*control, [&] { return control->Procedure().State().Step == -1; }));
  EXPECT_NE(peer.AskUntil("state", "step=-1").find("step=-1"), std::string::npos);

  // Dual plane chosen in the peer puts this one into dual plane (with a reset).
  EXPECT_NE(peer.Ask("dual").find("dual=1"), std::string::npos) << peer.Ask("state");
  // On failure the message prints byte 2 of the record and the current step.
  EXPECT_TRUE(Await(*control, [&] { return control->Procedure().State().DualPlane; }))
      << "record plane byte " << int(control->Link()->Read()[2]) << " step "
      << control->Procedure().State().Step;
  EXPECT_EQ(control->Procedure().State().Step, -1);

  // Linked trial weights end equal.
  peer.Ask("masses 30 40");
  // This control stores 10 and 20 while the peer stores 30 and 40; after linking is confirmed with
  // Yes, both end with the peer's masses once the peer handles its next command.
  ControlSetup setup = ReadSetupStream(control->SaveSetup());
  setup.procedure.TrialMass1 = "10";
  setup.procedure.TrialMass2 = "20";
  control->LoadSetup(WriteSetupStream(setup));
  std::this_thread::sleep_for(150ms);
  control->ProcessLinkEvents();
  messages_->answers.push_back(common::MessageAnswer::kYes);
  ASSERT_TRUE(control->ChangeLinkTrialWeights(true));
  // The peer applies the flag (and writes its masses) when it handles its next command.
  EXPECT_TRUE(Await(*control, [&] {
    peer.Ask("state");
    return control->Procedure().State().TrialMass1 == "30";
  }));
  EXPECT_EQ(control->Procedure().State().TrialMass2, "40");
  EXPECT_NE(peer.Ask("state").find("mass1=30 mass2=40"), std::string::npos);
}

TEST_F(InstanceLinkTest, LinkTrialWeightsAnswersOtherThanYesShareNothing) {
  auto control = MakeControl();
  for (auto answer : {common::MessageAnswer::kNo, common::MessageAnswer::kCancel}) {
    messages_->answers.push_back(answer);
    EXPECT_FALSE(control->ChangeLinkTrialWeights(true));
    EXPECT_FALSE(control->LinkTrialWeights());
  }
  EXPECT_EQ(messages_->messages.back().buttons, common::MessageButtons::kYesNoCancel);
}

TEST_F(InstanceLinkTest, APeerKilledWhileHoldingTheLockDoesNotStallTheSurvivor) {
  // The peer is killed inside Write while holding the lock; a Write here on another thread must
  // still finish within 2 s.
  auto peer = std::make_unique<Peer>();
  auto control = MakeControl();
  ASSERT_TRUE(control->Linked());
  peer->Send("hold");
  ASSERT_EQ(peer->ReadLine(), "holding");
  peer->Kill();
  auto done = std::async(std::launch::async, [&] {
    control->Link()->Write([](SharedBytes& b) { WriteStep(b, 0); });
    return true;
  });
  EXPECT_EQ(done.wait_for(2s), std::future_status::ready);
}

TEST_F(InstanceLinkTest, AfterEveryInstanceIsGoneTheNextOneWritesTheDefaults) {
  {
    auto peer = std::make_unique<Peer>();
    peer->Ask("next");
    peer->Ask("dual");
    // The killed peer leaves its record behind after moving the step and choosing dual plane.
    peer->Kill();  // a crash leaves the record behind
  }
  auto first = MakeControl();
  ASSERT_TRUE(first->Linked());
  // The next control still becomes creator and finds the defaults, not the dead peer's values:
  // step -1, single plane, 5 s, trial weights linked.
  EXPECT_TRUE(first->Link()->Creator());
  SharedBytes record = first->Link()->Read();
  EXPECT_EQ(ReadStep(record), -1);
  EXPECT_FALSE(ReadDualPlane(record));
  EXPECT_EQ(ReadSeconds(record), 5.0);
  EXPECT_TRUE(ReadFlag(record, SharedField::kLinkTrialWeights));
  Click(*first, HitKind::kNext);
  // Destroying the last attached control removes the record, so opening it by name must fail.
  first.reset();  // the last one leaves: the record goes
  struct stat st{};
  const int fd = ::shm_open(InstanceLink::RecordName().c_str(), O_RDONLY, 0);
  EXPECT_LT(fd, 0) << "the last instance removes the record";
  if (fd >= 0) ::close(fd);
  auto next = MakeControl();
  EXPECT_TRUE(next->Link()->Creator());
  EXPECT_EQ(ReadStep(next->Link()->Read()), -1);
  // The record that the next control creates is readable and writable by its owner only.
  ASSERT_EQ(::fstat(::shm_open(InstanceLink::RecordName().c_str(), O_RDONLY, 0), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// Writes raw bytes into the live record, as a broken peer would.
void Poke(const std::function<void(std::uint8_t*)>& change) {
  // Maps kSharedRecordSize bytes of the record shared, so writes land in the live record that the
  // control reads.
  const int fd = ::shm_open(InstanceLink::RecordName().c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  void* view = ::mmap(nullptr, kSharedRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(view, MAP_FAILED);
  change(static_cast<std::uint8_t*>(view));
  ::munmap(view, kSharedRecordSize);
  ::close(fd);
}

// Bad values are written in two rounds, each followed by 150 ms and ProcessLinkEvents, so the huge
// and the negative count at offset 69 are both seen; afterwards step, mass 1 and seconds must be
// unchanged, the table must have at most 2 rows, and painting must still work.
TEST_F(InstanceLinkTest, DamagedValuesInTheRecordAreSkipped) {
  auto control = MakeControl();
  ASSERT_TRUE(control->Linked());
  const auto before = control->Procedure().State();
  Poke([](std::uint8_t* v) { v[11] = 200; v[12] = '7'; });  // over-long mass text
  Poke([](std::uint8_t* v) { const std::int32_t huge = 2000000000; std::memcpy(v + 69, &huge, 4); });
  std::this_thread::sleep_for(150ms);
  control->ProcessLinkEvents();
  Poke([](std::uint8_t* v) { const std::int32_t negative = -7; std::memcpy(v + 69, &negative, 4); });
  Poke([](std::uint8_t* v) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(v + 53, &nan, 8);
  });
  std::this_thread::sleep_for(150ms);
  control->ProcessLinkEvents();
  const auto& after = control->Procedure().State();
  EXPECT_EQ(after.Step, before.Step);
  EXPECT_EQ(after.TrialMass1, before.TrialMass1);
  EXPECT_EQ(after.AutoStopSeconds, before.AutoStopSeconds);
  EXPECT_LE(control->Procedure().Table().Rows(), 2);
  control->Paint({0, 0, 700, 500}, 1.0, false);
}

TEST_F(InstanceLinkTest, AShortOrWorldWritableRecordIsNotUsed) {
  // A 10-byte record with mode 0600 and a 78-byte record with mode 0666 are each refused: the
  // control stays unlinked, logs exactly one line and still steps on its own; the record is
  // removed after each case so the next one starts afresh.
  for (auto [size, mode] : {std::pair{10, 0600}, std::pair{78, 0666}}) {
    const int fd = ::shm_open(InstanceLink::RecordName().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::fchmod(fd, mode), 0);
    log_.clear();
    auto control = MakeControl();
    EXPECT_FALSE(control->Linked());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("Gyrobal works alone"), std::string::npos) << log_[0];
    // It still works on its own.
    Click(*control, HitKind::kNext);
    EXPECT_EQ(control->Procedure().State().Step, 0);
    ::close(fd);
    ::shm_unlink(InstanceLink::RecordName().c_str());
  }
}

}  // namespace
}  // namespace gyrobal::vc
