// Draws the "Point Maker" window on a small geometry, one picture per page, for looking at
// the layout: point_maker_preview <folder> [suffix] writes <folder>/pointmaker-<page><suffix>.png.
// Run it again with QT_SCALE_FACTOR=2 and another suffix for the high-resolution look.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <cstdio>

#include "modalyx/app/geoview/editor/point_maker_form.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [suffix]\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QDir().mkpath(folder);

  geometry::TUNVImport geometry;
  geometry.ClearGeometry();
  common::ScriptedMessageService messages;
  geometry::TUNVPointMaker maker(&geometry, messages);
  // A box of eight corners with its outline and a circle of six nodes.
  const char* const nodes[] = {"1;0;0;0", "2;1;0;0", "3;1;1;0",       "4;0;1;0",
                               "5;0;0;1", "6;1;0;1", "7;1;1;1.23456", "8;0;1;1"};
  for (const char* node : nodes) maker.CreateNodes(node);
  maker.GetMaxMin();
  maker.CreateTraceLine("Bottom", "1,2,3,4,1,");
  maker.CreateTraceLine("Top", "5,6,7,8,5,");
  maker.EditCircle(6, "XY", 2, 0.5);

  std::uint8_t scale = 1;
  auto* canvas = new QWidget;  // stands for the geometry canvas: the panel's colour shows
  appgeo::PointMakerForm form(maker, messages, scale, {canvas, {}, {}});
  form.show();
  QApplication::processEvents();

  bool ok = true;
  const auto shoot = [&](const char* page) {
    QApplication::processEvents();
    const QString file = folder + "/pointmaker-" + page + suffix + ".png";
    if (!form.grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      ok = false;
    }
  };
  form.NodeTable()->setCurrentIndex(form.NodeTable()->model()->index(1, 1));
  form.NodeTable()->setFocus();
  shoot("nodes");
  form.Pages()->setCurrentIndex(1);
  // A label without a node in the entries list: the notice shows under it.
  QTableView* entries = form.TraceEntriesTable();
  const QModelIndex cell = entries->model()->index(5, 0);
  entries->setFocus();
  entries->setCurrentIndex(cell);
  QTest::keyClick(entries, '4');
  if (QWidget* editor = entries->indexWidget(cell)) QTest::keyClick(editor, '2');
  shoot("tracelines");
  form.Pages()->setCurrentIndex(2);
  form.GridTraceLinesBox()->setChecked(true);
  shoot("objects");
  return ok ? 0 : 1;
}
