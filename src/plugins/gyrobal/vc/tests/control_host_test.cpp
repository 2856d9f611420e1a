// The control through the host's loader on the replacement host: its registration and picture,
// parameter checks of the commands, painting at 96 and 144 dpi, and whole balancing jobs on the
// simulated rotor driven only through the commands (paint, clicks, keys, stream).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/message_service.hpp"
#include "common/registry_store.hpp"
#include "gyrobal_control.hpp"
#include "gyrobal_identity.hpp"
#include "host/testing/fake_channel.hpp"
#include "host_channels.hpp"
#include "instance_link.hpp"
#include "simhost/vc/control_views.hpp"
#include "setup_stream.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/vc/control_record.hpp"
#include "simhost/vc/vc_display.hpp"
#include "steady_channels.hpp"
#include "test_link_scope.hpp"
#include "suite_runtime.hpp"

namespace gyrobal::vc {
namespace {

namespace fs = std::filesystem;
using simhost::vc::ControlRecord;
using simhost::vc::VcDisplay;

// The logical page size in 96-dpi pixels. Paint scales the image by dpi/96, so 144 dpi gives 1050
// × 750.
constexpr int kWidth = 700, kHeight = 500;

class GyrobalOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication needs argc and argv that outlive it, so they are static. It is created once per
    // process and shared by every test.
    static int argc = 1;
    static char name[] = "gyrobal_vc_host_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    // One folder per process id keeps concurrent test processes apart. It is removed first to drop
    // leftovers from an earlier run.
    dir_ = fs::temp_directory_path() / ("gyrobal_host_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    // Runs the host's registration tool on the built control library against the test registry.
    // Its output is discarded and only the exit code is checked.
    const std::string command = std::string(SIMHOST_REGISTER_TOOL) + " --registry " +
                                (dir_ / "registry").string() + " " + GYROBAL_CONTROL +
                                " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    store_ = std::make_unique<common::RegistryStore>(dir_ / "registry");
    // Reads back the control records the registration wrote and keeps the one with the control's
    // GUID. Each test builds its displays from this record.
    const auto records = simhost::vc::ReadControlRecords(*store_);
    const ControlRecord* record = simhost::vc::FindControl(records.controls, host::Guid::Parse(kGyrobalGuid));
    ASSERT_NE(record, nullptr);
    record_ = *record;
    simhost::Options options;
    options.historySeconds = 20;
    app_ = simhost::CreateApp(options);
  }
  void TearDown() override {
    // The store is released before the folder holding its files is removed.
    store_.reset();
    fs::remove_all(dir_);
  }

  // Each channel is looked up by name in the simulated data. A failed add is reported with the
  // channel's name, but the display is still returned.
  std::unique_ptr<VcDisplay> Display(std::initializer_list<const char*> channels) {
    auto display = std::make_unique<VcDisplay>(record_, app_);
    for (const char* channel : channels) {
      EXPECT_TRUE(display->AddChannel(app_->Data()->ChannelByName(channel))) << channel;
    }
    return display;
  }
  // Command 1 into an image of the given resolution; also kept as a picture when
  // $GYROBAL_SCREENSHOT_DIR names a folder.
  QImage Paint(VcDisplay& display, int dpi = 96, bool light = false, const std::string& name = "") {
    const double f = dpi / 96.0;
    QImage image(static_cast<int>(kWidth * f), static_cast<int>(kHeight * f), QImage::Format_RGB32);
    // Dots per metre follow the dpi (96 dpi is about 3780 per metre), so the control sees the
    // device resolution it must scale to.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    // The background matches the light flag passed to Paint: white for light, dark blue otherwise.
    image.fill(light ? Qt::white : QColor(0, 0, 48));
    {
      QPainter painter(&image);
      display.Paint(painter, image.rect(), light);
    }
    // A picture is saved only when the variable is set and the caller gave a name.
    if (const char* folder = std::getenv("GYROBAL_SCREENSHOT_DIR"); folder && !name.empty()) {
      image.save(QString::fromStdString((fs::path(folder) / ("gyrobal-" + name + ".png")).string()));
    }
    return image;
  }
  ControlSetup Stored(VcDisplay& display) {
    host::Variant result;
    // Command 4 returns the setup stream, and ReadSetupStream decodes it, so the tests check
    // stored values only through the command interface.
    EXPECT_EQ(display.Control().ProcessCommand(4, host::Variant(), result), host::kOk);
    return ReadSetupStream(result.AsBytes());
  }
  // Paints and clicks at a point given at 96 dpi (the buttons' centres: MEASURE (644, 36),
  // BACK (619, 62), NEXT (669, 62)).
  void Click(VcDisplay& display, int x, int y) {
    // Painting first brings the hit areas up to the current page before the click is tested
    // against them.
    Paint(display);
    display.Click(x, y);
  }
  void Next(VcDisplay& display) { Click(display, 669, 62); }
  void Type(VcDisplay& display, int x, int y, const std::string& text) {
    Click(display, x, y);
    // Each character goes in as a key, then 13 (Enter) commits the entry.
    for (char c : text) display.Key(c);
    display.Key(13);
  }
  // MEASURE, then paints while the host acquires until the measurement stopped by itself.
  void Measure(VcDisplay& display) {
    Click(display, 644, 36);
    // 140 steps of 0.05 s make 7 s, two seconds more than the 5 s auto-stop. The page is painted
    // after every step.
    for (int i = 0; i < 140; ++i) {  // 7 s of acquisition; a measurement lasts 5 s
      app_->Advance(0.05);
      Paint(display);
    }
  }

  fs::path dir_;
  std::unique_ptr<common::RegistryStore> store_;
  ControlRecord record_;
  std::shared_ptr<simhost::SimApp> app_;
  // messages_ refers to the scope's scripted message service. Its queued answers are handed to the
  // control's questions in order, and the texts it was shown are recorded.
  TestLinkScope link_{"host"};
  const std::shared_ptr<common::ScriptedMessageService>& messages_ = link_.messages;
};

// Checks the registered record's fields, the picture file beside the library, and the registry
// key. Calling the registration with true removes the key.
TEST_F(GyrobalOnHost, RegistrationWritesTheRecordAndThePictureLiesBesideTheLibrary) {
  EXPECT_EQ(record_.Label(), "Gyrobal");
  EXPECT_EQ(record_.maxParameters, 5);
  EXPECT_EQ(record_.width, 700);
  EXPECT_EQ(record_.height, 500);
  EXPECT_EQ(record_.columns, 4);
  EXPECT_TRUE(record_.extendOnAdd);
  EXPECT_TRUE(record_.drawPosition);
  EXPECT_TRUE(record_.supportsFreeze);
  EXPECT_EQ(record_.bitmap, "TEST");
  EXPECT_TRUE(fs::exists(simhost::vc::ControlPicturePath(record_)));
  EXPECT_EQ(simhost::vc::ControlPicturePath(record_).filename(), "gyrobal.TEST.png");
  auto key = store_->OpenKey(simhost::kMachineRoot, "Software\\Quillon\\VCs\\Gyrobal", false);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->ReadString("Version"), "1.3");
  EXPECT_EQ(key->ReadString("Vendor"), "Quillon");
  simhost::CallServerRegistration(GYROBAL_CONTROL, true);
  EXPECT_FALSE(
      store_->OpenKey(simhost::kMachineRoot, "Software\\Quillon\\VCs\\Gyrobal", false).has_value());
}

// Every malformed command must answer kFail and leave the stored setup unchanged byte for byte.
// Command 0 is the baseline and answers 1.
TEST_F(GyrobalOnHost, BadParametersAnswerAFailureAndChangeNothing) {
  auto display = Display({"Amp 1", "Phase 1", "Speed"});
  host::IVisualControl& control = display->Control();
  host::Variant result;
  EXPECT_EQ(control.ProcessCommand(0, host::Variant(), result), host::kOk);
  EXPECT_EQ(result.AsInt(), 1);
  const ControlSetup before = Stored(*display);
  const host::Variant text("text");
  const host::Variant shortArray(host::VariantArray{host::Variant(std::int32_t{1})});
  struct Case {
    std::int32_t command;
    host::Variant parameter;
    host::Variant result;
  };
  // Each case gives a command a parameter or result of the wrong shape or type. The marked ones
  // have the right shape but unusable content.
  const Case cases[] = {
      {1, shortArray, {}},
      {1, host::VariantArray(8), {}},  // no device context
      {2, host::VariantArray{text, text}, {}},
      {3, host::VariantArray{text}, {}},
      {5, text, {}},
      {5, host::ByteArray{1, 0, 0, 0, 1}, {}},  // damaged stream
      {6, {}, host::VariantArray(3)},
      {11, shortArray, {}},
      {11, host::VariantArray{1, 2, text, 4}, {}},
      {17, text, {}},
      {19, host::VariantArray{host::Variant(std::int64_t{987654321})}, {}},  // unknown window
      {21, {}, host::VariantArray()},
  };
  for (const Case& c : cases) {
    host::Variant r = c.result;
    EXPECT_EQ(control.ProcessCommand(c.command, c.parameter, r), host::kFail) << c.command;
  }
  // Command 7 answers kFalse and the unknown command 99 answers kOk; neither counts as a failure.
  EXPECT_EQ(control.ProcessCommand(7, host::Variant(), result), host::kFalse);
  EXPECT_EQ(control.ProcessCommand(99, host::Variant(), result), host::kOk);
  // Comparing the written streams checks every stored field at once.
  EXPECT_EQ(WriteSetupStream(Stored(*display)), WriteSetupStream(before));
  // Command 21 succeeds once its result is a one-element array, unlike the empty array in the
  // cases above.
  host::Variant height = host::VariantArray(1);
  EXPECT_EQ(control.ProcessCommand(21, host::Variant(), height), host::kOk);
  EXPECT_EQ(height.AsArray()[0].AsInt(), 400);
}

TEST_F(GyrobalOnHost, HitAreasFollowTheResolution) {
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.5);
  for (int dpi : {96, 144}) {
    auto display = Display({"Amp 1", "Phase 1", "Speed"});
    Paint(*display, dpi, false, "channels-" + std::to_string(dpi));
    const double f = dpi / 96.0;
    // Only at 144 dpi do the two points differ. At 96 dpi this click would already move the step.
    if (dpi != 96) {
      display->Click(669, 62);  // where NEXT is at 96 dpi
      EXPECT_EQ(Stored(*display).procedure.Step, -1) << dpi;
    }
    const double lw = kWidth;  // logical width: the image is f times wider
    // NEXT's centre is measured from the right edge. At 96 dpi, 669.5 rounds to 670 and 62 stays
    // 62. At 144 dpi, 669.5 × 1.5 = 1004.25 rounds to 1004, and 62 × 1.5 = 93.
    display->Click(static_cast<int>(std::lround((lw - 30.5) * f)), static_cast<int>(std::lround(62 * f)));
    EXPECT_EQ(Stored(*display).procedure.Step, 0) << dpi;
    // Painted again after the step change, on a light background at 144 dpi, for the picture
    // files.
    Paint(*display, dpi, dpi == 144, "initial-" + std::to_string(dpi));
  }
}

TEST_F(GyrobalOnHost, TheOptionsPanelFollowsItsRules) {
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.5);
  auto display = Display({"Amp 1", "Phase 1", "Speed"});
  QWidget window;
  window.resize(200, 420);
  // A second ShowOptions on the same window must fail while the panel is shown.
  ASSERT_TRUE(display->ShowOptions(static_cast<host::WindowHandle>(window.winId())));
  EXPECT_FALSE(display->ShowOptions(static_cast<host::WindowHandle>(window.winId())))
      << "shown already";
  auto* panel = window.findChild<QWidget*>("GyrobalOptions");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->size(), QSize(174, 400));
  // Finds a check box by its text, or returns null when none has it.
  auto box = [&](const QString& text) {
    for (QCheckBox* b : panel->findChildren<QCheckBox*>()) {
      if (b->text() == text) return b;
    }
    return static_cast<QCheckBox*>(nullptr);
  };
  ASSERT_NE(box("Leave trial weight on rotor"), nullptr);
  EXPECT_FALSE(box("Leave trial weight on rotor")->isEnabled()) << "single plane, step 3 only";
  EXPECT_FALSE(box("Divide plane 2 to")->isEnabled()) << "dual plane only";
  EXPECT_TRUE(box("Link multiple instances")->isChecked());

  // "Link trial weights": No and Cancel put the box back, Yes shares it.
  QCheckBox* link = box("Link trial weights");
  ASSERT_FALSE(link->isChecked());
  // Three answers for three clicks: after No and after Cancel the box is cleared again, and Yes
  // sets it and reaches the stored setup.
  messages_->answers = {common::MessageAnswer::kNo, common::MessageAnswer::kCancel,
                        common::MessageAnswer::kYes};
  link->click();
  EXPECT_FALSE(link->isChecked());
  EXPECT_EQ(messages_->messages.back().text,
            "If your trial weights on different instances were different, enabling link option "
            "will equal them. Are you shure you want to do that?");
  link->click();
  EXPECT_FALSE(link->isChecked());
  link->click();
  EXPECT_TRUE(link->isChecked());
  EXPECT_TRUE(Stored(*display).linkTrialWeights.value());

  // "Reset all values" after a step forward: the shared toggle brings every instance back.
  Next(*display);
  ASSERT_EQ(Stored(*display).procedure.Step, 0);
  messages_->answers = {common::MessageAnswer::kYes};
  panel->findChild<QPushButton*>()->click();
  // The reset arrives through the shared toggle rather than at once, so the step is polled for up
  // to 40 × 25 ms = 1 s.
  for (int i = 0; i < 40 && Stored(*display).procedure.Step != -1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(Stored(*display).procedure.Step, -1);
  display->HideOptions();
  // Hiding removes the panel from the window, not only from view.
  EXPECT_EQ(window.findChild<QWidget*>("GyrobalOptions"), nullptr);
}

// Text and colours of the display list, on a control of its own.
TEST(GyrobalPage, AnalyseModeAndLightBackgroundColours) {
  testing::SteadyChannels channels;
  // Built without the link, so no shared record can change its state during the test.
  GyrobalControl control({}, /*useLink=*/false);
  control.SetChannels(&channels);
  DisplayList list = control.Paint({0, 0, 700, 500}, 1.0, true);
  const DisplayItem* next = list.FindText("NEXT");
  ASSERT_NE(next, nullptr);
  // Clicks 2 px inside NEXT's text rectangle taken from the display list, so no fixed coordinates
  // are needed.
  control.Click(next->rect.x + 2, next->rect.y + 2);
  list = control.Paint({0, 0, 700, 500}, 1.0, true);
  ASSERT_NE(list.FindText("Initial Measure"), nullptr);
  EXPECT_EQ(list.FindText("Initial Measure")->color, (Rgb{0, 0, 0}));
  // The light flag keeps 60 % of each channel: 255 × 0.6 = 153, and 0 stays 0.
  EXPECT_EQ(list.FindText("Initial run")->color, (Rgb{0, 153, 0})) << "lime less 40 %";
  EXPECT_EQ(RunColor(7, true), (Rgb{77, 77, 153}));
  list = control.Paint({0, 0, 700, 500}, 1.0, false);
  EXPECT_EQ(list.FindText("Initial run")->color, (Rgb{0, 255, 0}));
  EXPECT_EQ(list.FindText("Analyse mode."), nullptr);

  // A channel source that reports no acquisition: the page must show the analyse notice and offer
  // no MEASURE hit area.
  class Stored : public testing::SteadyChannels {
    bool Acquiring() const override { return false; }
  } analysing;
  control.SetChannels(&analysing);
  list = control.Paint({0, 0, 700, 500}, 1.0, false);
  EXPECT_NE(list.FindText("Analyse mode."), nullptr);
  EXPECT_EQ(list.FindHit(HitKind::kMeasure), nullptr);
  // At 144 dpi every hit area is one and a half times as far and as large.
  control.SetChannels(&channels);
  const HitArea at96 = *control.Paint({0, 0, 700, 500}, 1.0, false).FindHit(HitKind::kBack);
  const HitArea at144 = *control.Paint({0, 0, 1050, 750}, 1.5, false).FindHit(HitKind::kBack);
  // x is compared after rounding, and the width within one pixel, since each scaled edge is
  // rounded on its own.
  EXPECT_EQ(at144.rect.x, static_cast<int>(std::lround(at96.rect.x * 1.5)));
  EXPECT_NEAR(at144.rect.w, at96.rect.w * 1.5, 1.0);
}

// Frozen reads go through the display's own view of the host, as the control sees it.
struct FrozenHost {
  // The clock is frozen at construction, so reads through the view use the time pinned on the
  // clock rather than the newest data.
  explicit FrozenHost(const std::shared_ptr<simhost::SimApp>& app)
      : view(std::make_shared<simhost::vc::ControlAppView>(app, clock)) {
    clock->SetFrozen(true);
  }
  // Declared before view, so the clock is constructed by the time the constructor's initialiser
  // hands it to the view. Reordering these members would pass the view an unconstructed pointer.
  std::shared_ptr<simhost::vc::DisplayClock> clock = std::make_shared<simhost::vc::DisplayClock>();
  std::shared_ptr<simhost::vc::ControlAppView> view;
  std::shared_ptr<simhost::vc::DisplayContext> context =
      std::make_shared<simhost::vc::DisplayContext>();
};

TEST_F(GyrobalOnHost, AFrozenReadAfterTheRingWrappedGivesTheSampleAtTheDisplayTime) {
  app_->SetRunMode(host::kRunModeModalyx);
  auto vib = app_->Data()->ChannelByName("Vib 1");
  const double rate = app_->Data()->SampleRate();
  // Three buffer lengths plus 0.37 s leave the ring wrapped and full.
  app_->Advance(3.0 * vib->BufferSize() / rate + 0.37);  // wrapped three times
  ASSERT_EQ(vib->SampleCount(), vib->BufferSize());
  FrozenHost frozen(app_);
  frozen.context->SetChannels({vib});
  HostChannels channels;
  channels.SetHost(frozen.view, frozen.context);
  const std::int32_t block = app_->Data()->BlockSize();
  // The newest absolute sample number, taken from the last position counted in blocks.
  const std::int64_t newest = simhost::vc::SampleOf(app_->Data()->LastPosition(), block);
  const std::int64_t size = vib->BufferSize();
  // Three pin points: 3000 samples back, half a buffer back, and two seconds short of a whole
  // buffer back. Even the last one's window start, one and a half seconds after the oldest slot,
  // is still in the ring.
  for (std::int64_t back : {std::int64_t{3000}, size / 2, std::int64_t(size - 2 * std::llround(rate))}) {
    frozen.clock->Pin(newest - back);
    const auto window = DrawWindow(*frozen.view->Data());
    // The draw window is a block number plus an offset within the block, so start = block ×
    // BlockSize + offset.
    const std::int64_t start = std::int64_t{window[0]} * block + window[1];
    // The window starts half a second's worth of samples before the pinned sample.
    EXPECT_EQ(start, newest - back - std::llround(rate) / 2);
    // The ring holds sample n at n mod size.
    const std::int32_t index = static_cast<std::int32_t>(start % vib->BufferSize());
    // Confirms the slot holds that sample's time before the values are compared.
    ASSERT_NEAR(vib->TimeAt(index), start / rate, 1e-6);
    EXPECT_EQ(channels.Value(0), vib->ValueAt(index)) << back;
    EXPECT_NEAR(channels.NewestSampleTime(), start / rate, 1e-6);
  }
}

TEST_F(GyrobalOnHost, TheBufferHoldIsReleasedOnEveryPath) {
  class Counting : public host::testing::FakeChannel {
   public:
    using FakeChannel::FakeChannel;
    // Lock argument −1 counts as a hold; any other value counts as a release.
    void LockData(std::int32_t lock) override { (lock == -1 ? holds : releases)++; }
    double TimeAt(std::int32_t i) const override {
      if (fail) throw host::HostError("read failed");
      return FakeChannel::TimeAt(i);
    }
    int holds = 0, releases = 0;
    bool fail = false;
  };
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(1.0);
  auto channel = std::make_shared<Counting>("Fake", 1);
  // 40 samples, sample n having value n at time n × 0.1 s.
  for (int n = 0; n < 40; ++n) channel->Push(static_cast<float>(n), n * 0.1);
  FrozenHost frozen(app_);
  frozen.context->SetChannels({channel});
  HostChannels channels;
  channels.SetHost(frozen.view, frozen.context);
  // A successful read: one hold and one release.
  channels.Value(0);
  channel->fail = true;
  // A read that throws yields 0 and must still release the hold.
  EXPECT_EQ(channels.Value(0), 0.0);
  channel->ring_.clear();  // no sample at all
  channel->times_.clear();
  channel->fail = false;
  // An empty ring also yields 0. Three reads must give three holds and three releases.
  EXPECT_EQ(channels.Value(0), 0.0);
  EXPECT_EQ(channel->holds, 3);
  EXPECT_EQ(channel->releases, 3);
}

// The simulated rotor's remaining vibration amplitude in plane 0 or 1.
double Residual(const simhost::SimApp& app, int plane) {
  return app.Lab().Rotor().AmplitudeAt(plane);
}

TEST_F(GyrobalOnHost, SinglePlaneJobBalancesTheSimulatedRotor) {
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.5);
  auto display = Display({"Amp 1", "Phase 1", "Speed"});
  // The reference for the 5 % goal at the end.
  const double initial = Residual(*app_, 0);
  Next(*display);
  ASSERT_EQ(Stored(*display).procedure.Step, 0);
  Measure(*display);
  Paint(*display, 96, false, "single-initial");
  Next(*display);
  ASSERT_EQ(Stored(*display).procedure.Step, 1);
  Paint(*display, 96, false, "single-trial-attach");
  // The trial mass field at (636, 176) on the attach page gets 20, committed with Enter.
  Type(*display, 636, 176, "20");
  ASSERT_EQ(Stored(*display).procedure.TrialMass1, "20");
  // Puts the same 20 g at angle 0 on the simulated rotor, so the trial run measures it.
  app_->GetEngine().SetRotorMass(0, 20, 0);
  Next(*display);
  Measure(*display);
  Next(*display);
  const ControlSetup stored = Stored(*display);
  ASSERT_EQ(stored.procedure.Step, 3);
  Paint(*display, 96, false, "single-correction");
  const RunTable& t = stored.procedure.Table;
  // In single plane, columns 4 and 5 of the last row hold the correction mass and angle.
  const double mass = t.Value(t.Rows() - 1, 4), angle = t.Value(t.Rows() - 1, 5);
  ASSERT_GT(mass, 0);
  app_->GetEngine().SetRotorMass(0, mass, angle);  // trial weight off, correction on
  // Success means the residual drops below 5 % of the initial amplitude.
  EXPECT_LT(Residual(*app_, 0), 0.05 * initial)
      << "initial " << initial << " corrected " << Residual(*app_, 0) << " with " << mass
      << " g at " << angle;
}

TEST_F(GyrobalOnHost, DualPlaneJobBalancesTheSimulatedRotor) {
  app_->SetRunMode(host::kRunModeModalyx);
  app_->Advance(0.5);
  auto display = Display({"Amp 1", "Phase 1", "Amp 2", "Phase 2", "Speed"});
  const double initial[2] = {Residual(*app_, 0), Residual(*app_, 1)};
  // Dual plane is chosen on the first page, before the first NEXT.
  Click(*display, 100, 121);  // "Dual plane balancing"
  ASSERT_TRUE(Stored(*display).procedure.DualPlane);
  Next(*display);
  Measure(*display);
  Next(*display);
  Type(*display, 636, 176, "20");
  app_->GetEngine().SetRotorMass(0, 20, 0);
  Next(*display);
  Measure(*display);
  Next(*display);
  ASSERT_EQ(Stored(*display).procedure.Step, 3);
  // The first trial weight comes off before the second trial run.
  app_->GetEngine().SetRotorMass(0, 0, 0);
  // On this page the second mass field sits at y 172 rather than 176.
  Type(*display, 636, 172, "15");
  ASSERT_EQ(Stored(*display).procedure.TrialMass2, "15");
  app_->GetEngine().SetRotorMass(1, 15, 0);
  Next(*display);
  Measure(*display);
  Next(*display);
  const ControlSetup stored = Stored(*display);
  ASSERT_EQ(stored.procedure.Step, 5);
  Paint(*display, 96, false, "dual-correction");
  const RunTable& t = stored.procedure.Table;
  const int last = t.Rows() - 1;
  // Columns 6–9 of the last row hold mass and angle for plane 1, then for plane 2.
  app_->GetEngine().SetRotorMass(0, t.Value(last, 6), t.Value(last, 7));
  app_->GetEngine().SetRotorMass(1, t.Value(last, 8), t.Value(last, 9));
  for (int plane = 0; plane < 2; ++plane) {
    EXPECT_LT(Residual(*app_, plane), 0.05 * initial[plane])
        << "plane " << plane + 1 << ": initial " << initial[plane] << " corrected "
        << Residual(*app_, plane);
  }
}

}  // namespace
}  // namespace gyrobal::vc
