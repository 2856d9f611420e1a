/*
 * Provides a small tool window that shows the engine's current hammer point and moves it, either
 * to a typed point label or one node along the engine's list of lab nodes. Every move goes through
 * MoveTo, which parses the label and checks it against the lab's nodes before asking the engine to
 * move, then reloads the shown point. Step builds a label from the current point with only the
 * node changed and hands it to MoveTo.
 */
#include "simhost/widgets/lab_panel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <algorithm>

#include "simhost/point_label.hpp"

namespace simhost {

// Qt::Tool makes this a separate small window that stays on top of its parent, rather than a child
// widget inside it.
LabPanel::LabPanel(Engine& engine, QWidget* parent) : QWidget(parent, Qt::Tool), engine_(engine) {
  setObjectName("LabPanel");
  setWindowTitle("Simulated lab");
  current_ = new QLabel(this);
  current_->setObjectName("HammerPointLabel");
  point_ = new QLineEdit(this);
  point_->setObjectName("HammerPointEdit");
  point_->setPlaceholderText("e.g. 2Z+");
  point_->setMaxLength(12);
  auto* move = new QPushButton("&Move hammer", this);
  move->setObjectName("MoveHammerButton");
  auto* previous = new QPushButton("&Previous node", this);
  previous->setObjectName("PreviousNodeButton");
  auto* next = new QPushButton("&Next node", this);
  next->setObjectName("NextNodeButton");
  message_ = new QLabel(this);
  message_->setObjectName("LabMessage");
  message_->setWordWrap(true);

  connect(move, &QPushButton::clicked, this, [this] { MoveTo(point_->text()); });
  connect(point_, &QLineEdit::returnPressed, this, [this] { MoveTo(point_->text()); });
  connect(previous, &QPushButton::clicked, this, [this] { Step(-1); });
  connect(next, &QPushButton::clicked, this, [this] { Step(+1); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Hammer hits at:", this), 0, 0);
  grid->addWidget(current_, 0, 1);
  auto* pointLabel = new QLabel("Move to &point:", this);
  pointLabel->setBuddy(point_);
  grid->addWidget(pointLabel, 1, 0);
  grid->addWidget(point_, 1, 1);
  grid->addWidget(move, 1, 2);
  auto* steps = new QHBoxLayout;
  steps->addWidget(previous);
  steps->addWidget(next);
  grid->addLayout(steps, 2, 1, 1, 2);
  grid->addWidget(message_, 3, 0, 1, 3);
  // Reloads last so the label and the enabled state match the engine before the panel first shows.
  Reload();
}

void LabPanel::Reload() {
  const auto point = engine_.HammerPoint();
  current_->setText(point ? QString::fromStdString(point->ToString())
                          : QStringLiteral("no hammer"));
  // Without a hammer the whole panel is disabled, buttons and field included.
  setEnabled(point.has_value());
}

bool LabPanel::MoveTo(const QString& label) {
  // Input is trimmed and upper-cased before parsing, so " 3y- " reads as 3Y-.
  const auto point = ParsePointLabel(label.trimmed().toUpper().toStdString());
  const auto nodes = engine_.LabNodes();
  // A label that parses but names a node outside the lab is refused just like one that does not
  // parse.
  if (!point || std::find(nodes.begin(), nodes.end(), point->node) == nodes.end()) {
    // The message quotes the first and last entries of the node list, e.g. nodes 1 to 8; with no
    // nodes both read 0.
    message_->setText(QStringLiteral("\"%1\" is no point of the lab (nodes %2 to %3).")
                          .arg(label)
                          .arg(nodes.empty() ? 0 : nodes.front())
                          .arg(nodes.empty() ? 0 : nodes.back()));
    return false;
  }
  if (!engine_.MoveHammer(*point)) {
    message_->setText("The lab has no hammer.");
    return false;
  }
  message_->clear();
  Reload();
  return true;
}

void LabPanel::Step(int direction) {
  const auto point = engine_.HammerPoint();
  const auto nodes = engine_.LabNodes();
  if (!point || nodes.empty()) return;
  auto at = std::find(nodes.begin(), nodes.end(), point->node);
  // A hammer on a node missing from the list starts again at index 0; otherwise the neighbour is
  // taken, e.g. node 3 at index 2 with direction +1 gives index 3.
  int index = at == nodes.end() ? 0 : static_cast<int>(at - nodes.begin()) + direction;
  // Clamping keeps steps past either end on the first or last node instead of wrapping around.
  index = std::clamp(index, 0, static_cast<int>(nodes.size()) - 1);
  PointLabel next = *point;
  next.node = nodes[static_cast<std::size_t>(index)];
  MoveTo(QString::fromStdString(next.ToString()));
}

}  // namespace simhost
