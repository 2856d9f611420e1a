// modalyx-screenshots: walks through the example roving-hammer test in the window program the
// way a test engineer does it, on the replacement host with its clock stepped here, and writes a
// picture of the window (and of the lab's window) at every step, for looking at the layout at
// any scale (QT_SCALE_FACTOR). Usage: modalyx-screenshots <host setup> <output folder>
// [program folder]
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include "common/message_service.hpp"
#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/analysis/results_list_widget.hpp"
#include "modalyx/app/geoview/geometry_view.hpp"
#include "modalyx/graphs/graph_widget.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/widgets/qt_host.hpp"

namespace {

// Focuses the edit and selects all of its text, so the typed keys replace the old value. Return
// then commits it as a user would. A null edit, such as a combo with no line edit or a name that
// was not found, is skipped.
void Type(QLineEdit* edit, const QString& text) {
  if (!edit) return;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Too few arguments end the program with 2 before any folder is created.
  if (argc < 3) {
    std::cerr << "Usage: modalyx-screenshots <host setup> <output folder> [program folder]\n";
    return 2;
  }
  const std::filesystem::path output = argv[2];
  std::filesystem::create_directories(output);
  // Without a third argument the program folder is a "program" folder inside the output folder.
  // Both folders are created if missing.
  const std::filesystem::path folder =
      argc > 3 ? std::filesystem::path(argv[3]) : output / "program";
  std::filesystem::create_directories(folder);

  simhost::Options options;
  options.defaultSetup = simhost::LoadSetupFile(argv[1]);
  simhost::QtHost host;
  common::ScriptedMessageService messages;
  appshell::ScriptedFileDialogs dialogs;
  appshell::ScriptedHelpViewer help;
  appshell::ScriptedPrinter printer;
  // The form reads the time from this variable through services.clock. Only run() moves it
  // forward, together with the host, so the program sees exactly the simulated time pass.
  double now = 100;
  appforms::MainFormServices services;
  services.programFolder = folder;
  services.createHost = simhost::QtHostFactory(host, options);
  services.messages = &messages;
  services.fileDialogs = &dialogs;
  services.help = &help;
  services.printer = &printer;
  services.clock = [&] { return now; };
  appforms::TMainForm form(services);
  // If the form could not start, the program ends with 1 and writes no pictures.
  if (!form.Started()) return 1;
  form.resize(1280, 860);
  form.show();
  // The lab panel comes from the host's presenter, which exists only once the form has created its
  // host through services.createHost.
  simhost::LabPanel* lab = host.presenter->Lab();
  lab->show();

  // Five rounds of event processing let queued layout and paint events land before a picture is
  // grabbed.
  const auto settle = [] {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  // Grabs only the main form, not the lab window, saves it under the output folder and prints its
  // path.
  const auto shoot = [&](const char* name) {
    settle();
    const QString file = QString::fromStdString((output / name).string());
    form.grab().save(file);
    std::cout << file.toStdString() << "\n";
  };
  // Each round moves the form's clock and the host forward by 0.1 s, so a call makes about ten
  // steps per second asked for.
  const auto run = [&](double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      now += 0.1;
      host.app->Advance(0.1);
      QApplication::processEvents();
    }
  };
  // A button that is not found is skipped without a message, so a renamed widget shows only as an
  // unchanged picture.
  const auto click = [&](const char* name) {
    if (auto* button = form.findChild<QAbstractButton*>(name))
      QTest::mouseClick(button, Qt::LeftButton);
  };
  const auto line = [&](const char* name) { return form.findChild<QLineEdit*>(name); };
  // Gives the line edit of an editable combo. A missing or non-editable combo gives nullptr, which
  // Type ignores.
  const auto comboLine = [&](const char* name) {
    auto* combo = form.findChild<QComboBox*>(name);
    return combo ? combo->lineEdit() : nullptr;
  };

  shoot("01-start.png");
  click("SetupButton");
  shoot("02-channel-setup.png");
  click("FRFSetupToolButton");
  Type(comboLine("SpanComboBox"), "500");
  // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
  // is emitted by hand to make the form take the new line count.
  if (auto* lines = form.findChild<QComboBox*>("LinesComboBox")) {
    lines->setCurrentIndex(lines->findText("1600"));
    emit lines->activated(lines->currentIndex());
  }
  click("FRFHammerPanel");
  Type(line("TriggerLevelEdit"), "20");
  Type(comboLine("PretriggerComboBox"), "5");
  Type(comboLine("FRFDecayComboBox"), "100");
  Type(line("StopXAveEdit"), "5");
  click("StopXAvgChkBox");
  shoot("03-frf-setup.png");
  click("MeasureButton");
  shoot("04-waiting-for-trigger.png");
  run(4.0);
  shoot("05-first-hit.png");
  // Waits in 0.1 s steps while the controller is running, for at most 400 steps, about 40 s of
  // simulated time. A measurement that never stops therefore cannot hang the program.
  for (int step = 0; step < 400 && form.Controller().Running(); ++step) run(0.1);
  shoot("06-stopped-at-5.png");
  // The lab window is saved without its own settle, because the shoot just above has already
  // processed the pending events.
  lab->grab().save(QString::fromStdString((output / "06-lab-window.png").string()));
  // For each further node, the lab steps once and F10 goes to the form. The loop then waits as
  // above while the controller runs. Only node 2 is pictured, after 7 s of running.
  for (int node = 2; node <= 9; ++node) {
    lab->Step(+1);
    QTest::keyClick(&form, Qt::Key_F10);
    if (node == 2) {
      run(7.0);
      shoot("07-second-point.png");
    }
    for (int step = 0; step < 400 && form.Controller().Running(); ++step) run(0.1);
  }
  QTest::keyClick(&form, Qt::Key_F9);
  shoot("08-analysis.png");

  // The geometry of the example (beside the lab's setup), all nine rows, the circle fit at the
  // first mode and its largest deflection, then the animation and the set-up page with it.
  auto* page = form.findChild<appanalysis::AnalysisPage*>("AnalysePage");
  // plate.unv is looked for beside the host setup file. When it is missing, or the form has no
  // AnalysePage, the geometry pictures are skipped and only the info picture follows.
  const auto geometry = std::filesystem::path(argv[1]).parent_path() / "plate.unv";
  if (std::filesystem::exists(geometry) && page) {
    // Preloads the scripted file dialog, so the import action gets this path as its answer.
    dialogs.answers = {geometry.string()};
    if (QAction* import = form.findChild<QAction*>("ImportGeometry")) import->trigger();
    QWidget* list = page->ListWidget()->viewport();
    // A click on row 1 and a shift-click on row 9 select rows 1 to 9 as one range.
    QTest::mouseClick(list, Qt::LeftButton, {}, page->ListWidget()->RowRect(1).center());
    QTest::mouseClick(list, Qt::LeftButton, Qt::ShiftModifier,
                      page->ListWidget()->RowRect(9).center());
    page->CircleFitAction()->trigger();
    const int modeLine = 134;  // 42 Hz at 0.3125 Hz per line
    graphs::GraphWidget* display = page->GraphView();
    // Up to two tries to select the mode line. Picture() redraws first, so LowerPos maps the line
    // to its current pixel position. A move, press and release are then sent there directly, and
    // each is handled before sendEvent returns.
    for (int attempt = 0; attempt < 2 && page->Graph().SelectedLine != modeLine; ++attempt) {
      display->Picture();
      const graphs::Point at = page->Graph().LowerPos.At(1, modeLine);
      const QPointF local(at.x, at.y), global(display->mapToGlobal(local));
      QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, {});
      QCoreApplication::sendEvent(display, &move);
      QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                        Qt::LeftButton, {});
      QCoreApplication::sendEvent(display, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                          Qt::NoButton, {});
      QCoreApplication::sendEvent(display, &release);
    }
    // Labels are switched on, the largest deflection is toggled on for the picture and toggled off
    // again afterwards.
    form.GeometryView().Canvas().ShowLabels = true;
    form.GeometryView().MaxShapeAction()->trigger();
    shoot("09-circle-fit-max-shape.png");
    form.GeometryView().MaxShapeAction()->trigger();
    form.GeometryView().AnimateAction()->trigger();
    // qWait keeps processing events for 300 ms of real time, so the animation has drawn some
    // frames before the picture.
    QTest::qWait(300);
    shoot("10-animation.png");
    form.GeometryView().AnimateAction()->trigger();
    click("FRFSetupToolButton");
    shoot("11-frf-setup-geometry.png");
    // The "Point Maker" over the plate, pictured and left with "Cancel".
    QTimer::singleShot(0, [&] {
      QWidget* editor = QApplication::activeModalWidget();
      if (!editor) return;
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      editor->grab().save(QString::fromStdString((output / "11-point-maker.png").string()));
      if (auto* cancel = editor->findChild<QAbstractButton*>("CancelButton")) cancel->click();
    });
    form.GeometryView().EditGeometry();
    click("AnalyseButton");
  }
  // The info action is triggered even when the geometry steps were skipped, as long as the
  // analysis page exists.
  if (page) page->InfoAction()->trigger();
  shoot("12-analysis-info.png");
  // Prints every message the scripted message service collected during the run, then the window
  // title.
  for (const auto& m : messages.messages) std::cout << "message: " << m.text << "\n";
  std::cout << "title: " << form.windowTitle().toStdString() << "\n";
  return 0;
}
