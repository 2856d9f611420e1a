// The "Point Maker" window on a geometry of 100 000 nodes: the time from creating the window
// until it is shown with its node table filled and painted, and the time one keystroke in an
// existing node's X cell takes (the edit reaching the geometry and the table repainted).
// Each is the median of several runs. Prints
//   pointmaker open_ms=<t> edit_ms=<t> nodes=100000
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "modalyx/app/geoview/editor/point_maker_form.hpp"

namespace {

constexpr int kNodes = 100000;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// One keystroke of a digit, as the window system delivers it.
void TypeDigit(QWidget* widget, char digit) {
  const auto key = static_cast<int>(Qt::Key_0) + (digit - '0');
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QLatin1Char(digit)));
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QLatin1Char(digit)));
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  geometry::TUNVImport geometry;
  geometry.ClearGeometry();
  common::ScriptedMessageService messages;
  geometry::TUNVPointMaker maker(&geometry, messages);
  for (int label = 1; label <= kNodes; ++label) {
    auto node = std::make_shared<geometry::TNode>();
    node->Label = std::to_string(label);
    node->X = (label % 100) * 0.1;
    node->Y = ((label / 100) % 100) * 0.123456;
    node->Z = (label / 10000) * -2.5;
    geometry.StoreNode(label, std::move(node));
  }
  maker.GetMaxMin();
  std::uint8_t scale = 0;
  int repaints = 0;

  const auto open = [&] {
    auto form = std::make_unique<appgeo::PointMakerForm>(
        maker, messages, scale, appgeo::PointMakerCanvas{new QWidget, [&] { ++repaints; }, [] {}});
    form->show();
    QApplication::processEvents();
    return form;
  };

  std::vector<double> openTimes;
  std::unique_ptr<appgeo::PointMakerForm> form;
  for (int run = 0; run < 5; ++run) {
    if (form) {
      form->reject();
      form.reset();
      QApplication::processEvents();
    }
    QElapsedTimer timer;
    timer.start();
    form = open();
    openTimes.push_back(Milliseconds(timer));
    if (form->NodeTable()->model()->rowCount() != kNodes + 1) {
      std::fprintf(stderr, "the node table holds %d rows\n",
                   form->NodeTable()->model()->rowCount());
      return 1;
    }
  }

  // An existing node in the middle of the table, its X cell open for typing.
  QTableView* table = form->NodeTable();
  const int row = kNodes / 2 - 1;
  const QModelIndex cell = table->model()->index(row, 1);
  table->scrollTo(cell);
  table->setCurrentIndex(cell);
  table->edit(cell);
  QApplication::processEvents();
  auto* edit = qobject_cast<QLineEdit*>(table->indexWidget(cell));
  if (!edit) {
    std::fprintf(stderr, "no cell editor\n");
    return 1;
  }
  edit->clear();
  std::vector<double> editTimes;
  for (int key = 0; key < 21; ++key) {
    if (key % 8 == 7) {
      edit->clear();  // keep the text short
      QApplication::processEvents();
    }
    QElapsedTimer timer;
    timer.start();
    TypeDigit(edit, static_cast<char>('1' + key % 9));
    QApplication::processEvents();
    editTimes.push_back(Milliseconds(timer));
  }
  const double typed = geometry.Node(row + 1)->X;
  if (typed != std::stod(edit->text().toStdString())) {
    std::fprintf(stderr, "the edit did not reach the node (%g)\n", typed);
    return 1;
  }
  form->reject();

  std::printf("pointmaker open_ms=%.1f edit_ms=%.2f nodes=%d\n", Median(openTimes),
              Median(editTimes), kNodes);
  return 0;
}
