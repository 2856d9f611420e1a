// Draws the setup widgets on the replacement host's channels into PNG files, for looking at
// them at any scale (QT_SCALE_FACTOR) without the main window:
//   app-setup-preview <folder>
// writes points_setup_free_run.png, points_setup_triggered.png, measure_page_options.png and
// measure_page_live_grid.png.
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/setup/frf_grid_widget.hpp"
#include "modalyx/app/setup/options_panel.hpp"
#include "modalyx/app/setup/points_setup_tool_bar.hpp"
#include "modalyx/app/setup/qt_support.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/engine/real_fft.hpp"
#include "modalyx/graphs/simple_vc.hpp"
#include "simhost/app.hpp"

namespace {

// Prints what the main window would be asked to do.
class PrintingOwner : public appsetup::SetupOwner {
 public:
  // Always false, so span and lines changes in the preview never ask for StopTest or StartTest.
  bool MeasurePageShown() const override { return false; }
  void StopTest() override { Say("StopTest"); }
  void StartTest() override { Say("StartTest"); }
  void ParameterApplied() override { Say("ParameterApplied"); }
  void TriggerChanged() override { Say("TriggerChanged"); }
  void TrigTypeChanged(bool triggered) override { Say(triggered ? "triggered" : "free run"); }
  void StopOptionsChanged() override { Say("StopOptionsChanged"); }
  void SpanAxisChanged(int span) override { Say("SpanAxisChanged " + std::to_string(span)); }
  void ScopeTimeAxisChanged(double ms) override {
    Say("ScopeTimeAxisChanged " + std::to_string(ms));
  }
  void ClearInfoTag() override { Say("ClearInfoTag"); }
  void OfferClearAnalysis() override { Say("OfferClearAnalysis"); }

 private:
  static void Say(const std::string& text) { std::printf("owner: %s\n", text.c_str()); }
};

// adjustSize and show give the widget its real layout size before the grab, and processEvents lets
// the show and layout events run. The printed size is logical; under QT_SCALE_FACTOR the saved
// image has more pixels.
bool Save(QWidget& widget, const QString& path) {
  widget.adjustSize();
  widget.show();
  QApplication::processEvents();
  const bool saved = widget.grab().save(path);
  std::printf("%s %s (%dx%d logical)\n", saved ? "wrote" : "could not write",
              path.toStdString().c_str(), widget.width(), widget.height());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Checked after QApplication is built, because QApplication removes its own options from argc
  // and argv first.
  if (argc != 2) {
    std::fprintf(stderr, "usage: app-setup-preview <folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/";

  const auto app = simhost::CreateApp();
  const auto channels = app->Data()->Channels();
  // Five used channels: AssignChannels makes the first one the excitation and the other four
  // responses; then a second excitation is requested.
  for (int i : {0, 1, 2, 3, 15}) channels->Item(i)->SetUsed(true);
  engine::TAveFRFCalc calc;
  project::TFRFProject project(app, calc, "/tmp");
  common::ScriptedMessageService messages;
  PrintingOwner owner;
  appsetup::TFRFGrid grid(calc, app);
  appsetup::TFRFSetupFrame frame(calc, project, grid, owner, messages);
  appsetup::MeasureSetup setup(app, calc, project, grid, owner, messages);
  if (!setup.AssignChannels()) return 1;
  setup.AddExcButtonClick();

  QWidget window;
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* options = new appsetup::OptionsPanel(setup, frame, &window);
  row->addWidget(options, 0);
  auto* right = new QVBoxLayout();
  right->setSpacing(0);
  right->addWidget(new appsetup::PointsSetupToolBar(setup, &window));
  auto* gridView = new appsetup::FrfGridWidget(grid, &window);
  // The minimum size is 5 × 2 inches by logical DPI, so 96 dpi gives 480 × 192.
  gridView->setMinimumSize(gridView->logicalDpiY() * 5, gridView->logicalDpiY() * 2);
  right->addWidget(gridView, 1);
  row->addLayout(right, 1);

  // The controls are filled from the project, then the frame and the grid, before the first
  // picture.
  setup.UpdateMeasureProps();
  frame.Initiate();
  grid.UpdateGrid();
  bool ok = Save(window, folder + "points_setup_free_run.png");

  // Triggered mode, exponential averaging, a grid click, a user range of 250 and a non-numeric
  // pretrigger text.
  frame.CalcTypeClick(engine::kTriggered);
  frame.AveTypeComboBoxChange(engine::kExpAverage);
  grid.MouseUp(0, 3);
  frame.UserRangeBtnClick("250", false);
  frame.Initiate();
  frame.PretriggerComboBoxChange("abc");
  ok &= Save(window, folder + "points_setup_triggered.png");

  // The Measure page's look: the method row and the overload section are hidden, and only the
  // options panel is grabbed.
  options->SetMethodRowVisible(false);
  options->SetOverloadSectionVisible(false);
  ok &= Save(*options, folder + "measure_page_options.png");

  // The live grid after a second of the host's data: two FRFs shown, a user range on the
  // second response, the sine's block pushed to overload, the latch set.
  appsetup::TFRFGrid live(calc, app, appsetup::GridMode::kLive);
  graphs::TSimpleVC display;
  // The display counts one FRF per excitation-response pair; 2 excitations and 4 responses give 8.
  display.Channels = [&calc] { return calc.ExcCount() * calc.RespCount(); };
  display.AddChannelByIndex(0);
  display.AddChannelByIndex(calc.RespCount() + 1);
  live.SetDisplay(&display, appsetup::DisplayItems::kFrfs);
  // Order: connect to the host's data, set the line count, reset, run the host for one second,
  // then calculate once.
  calc.EstablishConnections(app->Data());
  calc.SetLines(project::LineCountForLines(project.Lines));
  calc.Reset(true);
  app->SetRunMode(2);
  app->Advance(1.0);
  calc.Calculate();
  auto& second = *calc.RespEntries[1];
  project::UserRange limit;
  if (second.Channel &&
      project::CheckAndSetLimits(second.Channel->RangeMin(), second.Channel->RangeMax(),
                                 static_cast<float>(second.Channel->RangeMax() / 2), limit)) {
    second.UserRange = limit.range;
    second.UserRangeSet = limit.set;
  }
  auto& last = *calc.RespEntries.back();
  if (last.FFT && last.Channel) last.FFT->BlockMax = static_cast<float>(last.Channel->RangeMax());
  calc.Overloaded = 1;
  live.UpdateGrid();
  appsetup::FrfGridWidget liveView(live);
  live.RefreshLive();
  // The height is one scaled row per grid row plus one; 5 rows give 6 row heights.
  liveView.setFixedSize(
      liveView.LiveWidth(),
      appsetup::Scaled(&liveView, appsetup::kGridRowHeight) * (live.RowCount() + 1));
  ok &= Save(liveView, folder + "measure_page_live_grid.png");
  // Exit code 0 only when all four PNG files were written.
  return ok ? 0 : 1;
}
