// app-analysis-preview <folder>: draws the analysis page with a few generated results into
// PNG files (run with QT_SCALE_FACTOR=2 for the high-resolution look):
//   analysis-page.png      list and graph, the settings preview shown, a geometry stand-in
//   analysis-circlefit.png circle-fit mode with the mode at 148 Hz fitted: the list's two
//                          fit columns, the averages and the circle plot of the current row
//   analysis-menu.png      the clipboard button's drop-down
//   analysis-mif.png       the MIF/significance view (list hidden)
//   analysis-empty.png     a project without results
//   analysis-print.png     the first printed page at 100 dpi
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <complex>
#include <cstdio>

#include "common/message_service.hpp"
#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/analysis/qt_print.hpp"
#include "modalyx/app/analysis/settings_preview_widget.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace {

// Three modes, response point p.
std::complex<double> Frf(double f, int p) {
  static const double kFreq[] = {62, 148, 305};
  std::complex<double> h;
  for (int m = 0; m < 3; ++m) {
    const double wn = 2 * M_PI * kFreq[m], w = 2 * M_PI * f;
    const double shape = std::cos((m + 1) * 0.5 * p);
    h += shape * 2e4 / std::complex<double>(wn * wn - w * w, 0.02 * wn * wn);
  }
  return h;
}

void AddResults(project::TFRFProject& project, int count) {
  const int lines = 800;
  const float df = 0.5f;
  for (int r = 0; r < count; ++r) {
    project::TFRFResult& result = project.Results.AddItem();
    result.SetSize(lines, true);
    result.FreqStep = df;
    result.Excitation.point = 1;
    result.Excitation.direction = 'Z';
    result.Excitation.sign = '+';
    result.Response.point = 2 + r;
    result.Response.direction = r % 3 == 0 ? 'X' : 'Z';
    result.Response.sign = r % 2 ? '-' : '+';
    for (int i = 0; i < lines; ++i) {
      const auto h = Frf(i * df, r);
      result.Re[i] = static_cast<float>(h.real());
      result.Im[i] = static_cast<float>(h.imag());
      result.Coherence[i] = 0.97f;
    }
  }
  project.AddMIFData();
}

bool Save(QWidget& widget, const QString& file) {
  QApplication::processEvents();
  const bool ok = widget.grab().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(folder);

  engine::TAveFRFCalc calc;
  project::TFRFProject project(nullptr, calc, QDir::tempPath().toStdString());
  project.ProjectName =
      "/home/lab/projects/2024/plate-free-free/roving-hammer-grid-12x8/plate_free_free.vfs";
  project.ExportedFiles = {"/home/lab/export/plate_001.unv", "/home/lab/export/plate_002.unv"};
  AddResults(project, 9);

  appshell::ScriptedFileDialogs dialogs;
  common::ScriptedMessageService messages;
  appshell::ScriptedPrinter printer;
  appanalysis::AnalysisPage page(project, dialogs, messages, printer);
  auto* geometry = new QLabel("geometry view");
  geometry->setAlignment(Qt::AlignCenter);
  geometry->setFrameShape(QFrame::StyledPanel);
  geometry->setMinimumHeight(120);
  page.SetGeometryView(geometry);
  page.resize(1100, 700);
  page.show();
  page.Update();
  page.Logic().List().Select(2, 6);
  page.Logic().List().Click(appanalysis::ClickSource::kList);
  page.InfoAction()->trigger();
  page.Logic().Preview().SetComment("Steel plate, free-free, roving hammer");
  bool ok = Save(page, folder + "/analysis-page.png");

  // Circle fit around the second mode, picked as a click in the graph would.
  page.InfoAction()->trigger();
  page.Logic().List().Select(1, 6);
  page.CircleFitAction()->trigger();
  page.Graph().SelectedLine = static_cast<std::int32_t>(148 / 0.5);
  page.Logic().DisplayPressed(false);
  ok = Save(page, folder + "/analysis-circlefit.png") && ok;

  page.ClipboardMenu()->popup(
      page.ClipboardButton()->mapToGlobal(QPoint(0, page.ClipboardButton()->height())));
  ok = Save(*page.ClipboardMenu(), folder + "/analysis-menu.png") && ok;
  page.ClipboardMenu()->hide();

  page.Logic().SetDisplayMode(graphs::kShowMIF);
  ok = Save(page, folder + "/analysis-mif.png") && ok;

  project::TFRFProject empty(nullptr, calc, QDir::tempPath().toStdString());
  appanalysis::AnalysisPage emptyPage(empty, dialogs, messages, printer);
  emptyPage.resize(900, 560);
  emptyPage.show();
  emptyPage.Update();
  ok = Save(emptyPage, folder + "/analysis-empty.png") && ok;

  QImage sheet(850, 1100, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  appanalysis::PrintSummaryOn(painter, sheet.size(), 100, project.SettingsText, [] {});
  painter.end();
  ok = sheet.save(folder + "/analysis-print.png") && ok;
  return ok ? 0 : 1;
}
