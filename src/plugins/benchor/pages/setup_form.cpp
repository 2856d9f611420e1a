/*
 * Builds the setup page and its self-drawn output grid, and forwards user actions to
 * SetupPageLogic. SetupForm owns the logic object and hands ChannelsGrid a reference, so both read
 * the same state. Reload refills every control from the logic, Repaint refreshes only the parts
 * that change while running, and LayButtons shows the buttons the logic allows. ChannelsGrid
 * paints its header and rows, maps clicks to cells, selects rows and opens a combo box as an
 * in-place pick list whose choice goes back to the logic.
 */
#include "pages/setup_form.hpp"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <exception>

namespace benchor {

namespace {

const QColor kPanelColour(0xB9, 0xBD, 0xCB);
const QColor kCyclesBack(0x5B, 0x74, 0xBB);
const QColor kCyclesText(0xF7, 0xFE, 0x9E);

// Example: 0x00123456 gives red 0x56, green 0x34 and blue 0x12; the top byte is ignored.
QColor FromHostColour(std::int32_t bgr) {
  // Host colours are 0x00BBGGRR.
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Makes a fixed 33×33 button whose glyph is bold at 1.3 times the default point size; the hint
// becomes its tooltip.
QToolButton* SpeedButton(const QString& hint, const QString& glyph, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setFixedSize(33, 33);
  b->setToolTip(hint);
  b->setText(glyph);
  QFont f = b->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.3);
  b->setFont(f);
  return b;
}

// Light top and left edges with dark bottom and right edges give a raised look, drawn on the
// rectangle's own border pixels.
void Frame3d(QPainter& p, const QRect& r, const QPalette& palette) {
  p.setPen(palette.light().color());
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(palette.dark().color());
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

// --- SetupForm -----------------------------------------------------------------------------

SetupForm::SetupForm(BenchorEngine& engine, PageErrorReport report, QWidget* parent)
    : QWidget(parent), logic_(engine), report_(std::move(report)) {
  setObjectName("BenchorSetupPage");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPanelColour);
  setPalette(pal);

  remote_ = new QLabel(this);
  remote_->setObjectName("pRemote");
  remote_->setFixedWidth(97);
  remote_->setAlignment(Qt::AlignCenter);
  remote_->setAutoFillBackground(true);
  QFont bold = remote_->font();
  bold.setBold(true);
  remote_->setFont(bold);
  // A QLabel has no click signal, so eventFilter watches this label for mouse releases.
  remote_->installEventFilter(this);
  remote_->setToolTip(tr("Shift+Ctrl+click: set the host's trigger up for cycle-driven restarts"));

  // The label, the edit and the caption sit in one panel so that Reload can hide or show them
  // together.
  cyclesPanel_ = new QWidget(this);
  cyclesPanel_->setObjectName("pCycles");
  cycles_ = new QLineEdit(cyclesPanel_);
  cycles_->setObjectName("eCycles");
  cycles_->setFixedWidth(70);
  cycles_->setFont(bold);
  auto* cyclesLayout = new QHBoxLayout(cyclesPanel_);
  cyclesLayout->setContentsMargins(4, 0, 4, 0);
  cyclesLayout->addWidget(new QLabel(tr("Statistics over"), cyclesPanel_));
  cyclesLayout->addWidget(cycles_);
  cyclesLayout->addWidget(new QLabel(tr("cycles"), cyclesPanel_));

  add_ = SpeedButton(tr("Add"), "+", this);
  delete_ = SpeedButton(tr("Delete"), "\u2212", this);
  up_ = SpeedButton(tr("Up"), "\u25b2", this);
  down_ = SpeedButton(tr("Down"), "\u25bc", this);
  error_ = new QLabel(this);
  error_->setObjectName("lError");
  QFont errorFont = bold;
  error_->setFont(errorFont);
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, Qt::red);
  error_->setPalette(errorPalette);

  autoRestart_ = new QCheckBox(
      tr("Auto restart on 1st stop trigger with un-armed measurement (only valid for Remote Off)"),
      this);
  autoRestart_->setObjectName("AutoRestartOnStopTriggerCheckBox");

  // The grid keeps references to logic_ and report_, which are members already constructed before
  // this body runs.
  grid_ = new ChannelsGrid(logic_, report_, this);

  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  header->addWidget(remote_);
  header->addWidget(cyclesPanel_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  for (QToolButton* b : {add_, delete_, up_, down_}) buttons->addWidget(b);
  header->addLayout(buttons);
  header->addWidget(error_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(header);
  layout->addWidget(autoRestart_);
  layout->addWidget(grid_, 1, Qt::AlignLeft);

  // Every keystroke goes to the logic. The text turns red when the logic rejects the value, and
  // the background is set again each time.
  connect(cycles_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const bool ok = logic_.CyclesEdited(text.toStdString());
    QPalette p = cycles_->palette();
    p.setColor(QPalette::Base, kCyclesBack);
    p.setColor(QPalette::Text, ok ? kCyclesText : QColor(Qt::red));
    cycles_->setPalette(p);
  });
  // Reload sets this box under a QSignalBlocker, so only the user's toggles reach SetAutoRestart.
  connect(autoRestart_, &QCheckBox::toggled, this, [this](bool on) { logic_.SetAutoRestart(on); });
  // Add and Delete change the row count, so the grid is re-initiated to resize itself and drop any
  // open editor. Up and Down only need the repaint that Guarded does.
  connect(add_, &QToolButton::clicked, this, [this] {
    Guarded("TSetupForm.sbAddClick: ", [this] {
      logic_.Add();
      grid_->Initiate();
    });
  });
  connect(delete_, &QToolButton::clicked, this, [this] {
    Guarded("TSetupForm.sbDeleteClick: ", [this] {
      logic_.Delete();
      grid_->Initiate();
    });
  });
  connect(up_, &QToolButton::clicked, this,
          [this] { Guarded("TSetupForm.sbUpClick: ", [this] { logic_.Up(); }); });
  connect(down_, &QToolButton::clicked, this,
          [this] { Guarded("TSetupForm.sbDownClick: ", [this] { logic_.Down(); }); });
  // Selecting a row changes which buttons apply, so the buttons are laid out again.
  grid_->onRowSelected = [this] {
    LayButtons();
    Repaint();
  };
  Reload();
}

// The repaint and button layout run even after a failure, so steps finished before the exception
// still show on screen.
void SetupForm::Guarded(const char* place, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    // Without a report callback, the failure is dropped silently.
    if (report_) report_(std::string(place) + e.what());
  }
  Repaint();
  LayButtons();
}

void SetupForm::Reload() {
  cycles_->setText(QString::fromStdString(logic_.CyclesText()));
  QPalette p = cycles_->palette();
  p.setColor(QPalette::Base, kCyclesBack);
  p.setColor(QPalette::Text, kCyclesText);
  cycles_->setPalette(p);
  cyclesPanel_->setVisible(logic_.CyclesVisible());
  {
    // Blocking signals keeps the loaded value from going back to the logic through the toggled
    // handler.
    const QSignalBlocker quiet(autoRestart_);
    autoRestart_->setChecked(logic_.AutoRestart());
  }
  grid_->Initiate();
  // The grid's width comes from the form's width; resizeEvent repeats this on every resize.
  grid_->setFixedWidth(SetupPageLogic::GridWidth(width()));
  LayButtons();
  Repaint();
}

void SetupForm::Repaint() {
  grid_->InvalidateValues();
  autoRestart_->setVisible(logic_.AutoRestartVisible());
  const bool remote = logic_.RemoteOn();
  remote_->setText(QString::fromStdString(logic_.RemoteText()));
  QPalette p = remote_->palette();
  p.setColor(QPalette::Window, remote ? QColor(Qt::green) : QColor(Qt::red));
  remote_->setPalette(p);
  autoRestart_->setEnabled(logic_.AutoRestartEnabled());
  error_->setText(QString::fromStdString(logic_.ErrorLabel()));
}

void SetupForm::LayButtons() {
  // Hidden buttons leave no gap: the layout closes up the visible ones in their order.
  const ButtonStates b = logic_.Buttons();
  add_->setVisible(b.add);
  delete_->setVisible(b.remove);
  up_->setVisible(b.up);
  down_->setVisible(b.down);
}

void SetupForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  grid_->setFixedWidth(SetupPageLogic::GridWidth(width()));
}

// Only a left-button release on the remote label counts. The logic gets Shift and Ctrl separately,
// plus any other modifiers held, so Shift+Ctrl can be told apart from Shift+Ctrl+Alt.
bool SetupForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == remote_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::KeyboardModifiers mods = mouse->modifiers();
    if (mouse->button() == Qt::LeftButton) {
      try {
        logic_.TriggerShortcut(mods & Qt::ShiftModifier, mods & Qt::ControlModifier,
                               mods & ~(Qt::ShiftModifier | Qt::ControlModifier));
      } catch (const std::exception&) {
        // A failing host call ends the shortcut; the steps done stay done.
      }
      Repaint();
    }
  }
  // The event is passed on in every case, so the label still receives it.
  return QWidget::eventFilter(watched, event);
}

// --- ChannelsGrid --------------------------------------------------------------------------

ChannelsGrid::ChannelsGrid(SetupPageLogic& logic, PageErrorReport report, QWidget* parent)
    : QWidget(parent), logic_(logic), report_(std::move(report)) {
  setObjectName("ChannelsGrid");
  // The opaque-paint flag holds because paintEvent fills the whole rectangle before drawing.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// An open editor is discarded because its row may no longer exist.
void ChannelsGrid::Initiate() {
  try {
    if (editor_) {
      editor_->deleteLater();
      editor_ = nullptr;
    }
    // The header counts as row 0, so 4 rows give 20 + 3×30 = 110 px.
    setMinimumHeight(kHeaderHeight + (logic_.RowCount() - 1) * kRowHeight);
    update();
  } catch (const std::exception& e) {
    if (report_) report_(std::string("TTCustomChannelsGrid.Initiate: ") + e.what());
  }
}

// Only the VALUE column is repainted; its left edge is the sum of the widths of the columns before
// it.
void ChannelsGrid::InvalidateValues() {
  int left = 0;
  for (int c = 0; c < kColumnValue; ++c) left += kColumnWidths[c];
  update(QRect(left, 0, kColumnWidths[kColumnValue], height()));
}

// Row 0 is the header. Data row r starts at 20 + (r−1)×30, so row 3 starts at y = 80 and is 30 px
// high.
QRect ChannelsGrid::CellRect(int row, int column) const {
  int left = 0;
  for (int c = 0; c < column; ++c) left += kColumnWidths[c];
  const int top = row == 0 ? 0 : kHeaderHeight + (row - 1) * kRowHeight;
  return QRect(left, top, kColumnWidths[column], row == 0 ? kHeaderHeight : kRowHeight);
}

// Reverse of CellRect's rows: y = 85 gives 1 + 65/30 = 3. Rows past RowCount are not checked here.
int ChannelsGrid::RowAt(int y) const {
  if (y < kHeaderHeight) return 0;
  return 1 + (y - kHeaderHeight) / kRowHeight;
}

// Returns -1 for an x past the last column.
int ChannelsGrid::ColumnAt(int x) const {
  int left = 0;
  for (int c = 0; c < kGridColumns; ++c) {
    if (x >= left && x < left + kColumnWidths[c]) return c;
    left += kColumnWidths[c];
  }
  return -1;
}

// Headers are painted even with no outputs. An exception stops painting the remaining cells, and
// the failure is reported.
void ChannelsGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kPanelColour);
  QFont base = font();
  base.setPointSize(8);
  p.setFont(base);
  for (int c = 0; c < kGridColumns; ++c) DrawHeader(p, c);
  try {
    if (!logic_.HasOutputs()) return;
    for (int row = 1; row < logic_.RowCount(); ++row) {
      for (int c = 0; c < kGridColumns; ++c) DrawCell(p, row, c);
    }
  } catch (const std::exception& e) {
    if (report_) report_(std::string("TCustomChannelsGrid.DrawCell: ") + e.what());
  }
}

void ChannelsGrid::DrawHeader(QPainter& p, int column) const {
  const QRect r = CellRect(0, column);
  p.fillRect(r, palette().color(QPalette::Inactive, QPalette::Highlight));
  Frame3d(p, r, palette());
  QFont f("Arial", 6);
  p.save();
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, kColumnTitles[column]);
  p.restore();
}

void ChannelsGrid::DrawCell(QPainter& p, int row, int column) const {
  const QRect r = CellRect(row, column);
  switch (column) {
    case kColumnIndex: {
      // The index column shows row−1, so the first data row is numbered 0; the selected row is
      // grey.
      p.fillRect(r, row == logic_.SelectedRow() ? QColor(Qt::gray) : palette().highlight().color());
      Frame3d(p, r, palette());
      p.setPen(Qt::black);
      p.drawText(r, Qt::AlignCenter, QString::number(row - 1));
      break;
    }
    case kColumnName: {
      p.fillRect(r, Qt::black);
      const std::optional<std::int32_t> colour = logic_.ChannelColour(row);
      // A name without a host colour is drawn in yellow.
      p.setPen(colour ? FromHostColour(*colour) : QColor(Qt::yellow));
      p.drawText(r.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromStdString(logic_.NameText(row)));
      break;
    }
    case kColumnType:
      p.fillRect(r, Qt::black);
      p.setPen(Qt::yellow);
      p.drawText(r, Qt::AlignCenter, QString::fromStdString(logic_.TypeText(row)));
      break;
    default:
      DrawValue(p, r, row);
  }
}

void ChannelsGrid::DrawValue(QPainter& p, const QRect& r, int row) const {
  p.fillRect(r, palette().button());
  Frame3d(p, r, palette());
  Frame3d(p, r.adjusted(1, 1, -1, -1), palette());
  const ValueCell v = logic_.Value(row);
  const int left = r.left() + 2;
  const int right = r.right() - 2;
  const int bottom = r.bottom();
  p.setPen(Qt::black);
  p.drawLine(left, bottom - 14, right, bottom - 14);
  p.drawLine(left, bottom - 14, left, bottom - 10);
  p.drawLine(right, bottom - 14, right, bottom - 10);
  if (!v.bound) return;
  QFont small = p.font();
  p.save();
  p.drawText(QRect(r.left() + 5, bottom - 10, r.width() / 2, 10), Qt::AlignLeft | Qt::AlignBottom,
             QString::fromStdString(v.minimumText));
  p.drawText(QRect(r.center().x(), bottom - 10, r.width() / 2 - 5, 10),
             Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(v.maximumText));
  QFont bold = small;
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(r.adjusted(5, 1, -5, 0), Qt::AlignRight | Qt::AlignTop,
             QString::fromStdString(v.unitText));
  p.drawText(r.adjusted(5, 1, -5, 0), Qt::AlignLeft | Qt::AlignTop,
             QString::fromStdString(v.valueText));
  p.restore();
  const int width = r.width();
  // The centre tick and the marker both measure from left across width−6. With width 100, the
  // centre is left+47, and a marker of 0.5 gives left+47, right on the tick.
  const int centre = left + (width - 6) / 2;
  p.drawLine(centre, bottom - 13, centre, bottom - 8);
  if (v.marker) {
    const int x = left + static_cast<int>((width - 6) * *v.marker);
    p.fillRect(QRect(x, bottom - 13, 2, 13), QColor(0, 255, 0));
    p.setPen(QColor(0, 128, 0));
    p.drawRect(QRect(x, bottom - 13, 1, 12));
  }
}

void ChannelsGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int row = RowAt(at.y());
  const int column = ColumnAt(at.x());
  // Selecting needs a data row and existing outputs.
  if (row >= 1 && row < logic_.RowCount() && logic_.HasOutputs()) {
    logic_.Select(row);
    if (onRowSelected) onRowSelected();
    update();
  }
  // Edit is tried for any hit column, the header row included, and CanEdit decides whether an
  // editor opens.
  if (column >= 0) Edit(row, column);
}

bool ChannelsGrid::Edit(int row, int column) {
  // Any open editor is removed first, so at most one exists at a time.
  if (editor_) {
    editor_->deleteLater();
    editor_ = nullptr;
  }
  if (!logic_.CanEdit(row, column)) return false;
  std::vector<std::string> items;
  try {
    items = logic_.PickList(column);
  } catch (const std::exception& e) {
    if (report_) report_(std::string("TCustomChannelsGrid.GetItems: ") + e.what());
    // A failing pick list leaves no editor open.
    return false;
  }
  // The cell is kept for CloseEditor, because the activated signal carries only the item index.
  editRow_ = row;
  editColumn_ = column;
  editor_ = new QComboBox(this);
  editor_->setObjectName("InplaceEditList");
  editor_->setMaxVisibleItems(15);
  editor_->setStyleSheet("QComboBox, QComboBox QAbstractItemView { background: black; color: yellow; }");
  for (const std::string& item : items) editor_->addItem(QString::fromStdString(item));
  try {
    const std::string current =
        column == kColumnName ? logic_.NameText(row) : logic_.TypeText(row);
    // Text not found in the list gives -1, an empty selection.
    editor_->setCurrentIndex(editor_->findText(QString::fromStdString(current)));
  } catch (const std::exception& e) {
    if (report_) report_(std::string("TCustomChannelsGrid.GetEditText: ") + e.what());
  }
  editor_->setGeometry(CellRect(row, column));
  editor_->show();
  // activated fires only on a user's choice, not on the setCurrentIndex above.
  connect(editor_, qOverload<int>(&QComboBox::activated), this,
          [this](int item) { CloseEditor(item); });
  return true;
}

// A logic failure is reported, but the editor is still removed and the grid repainted. deleteLater
// defers the deletion because this runs inside the combo's own signal.
void ChannelsGrid::CloseEditor(int item) {
  try {
    logic_.PickClosed(editRow_, editColumn_, item);
  } catch (const std::exception& e) {
    if (report_) report_(std::string("TMyInplaceEditList.CloseUp: ") + e.what());
  }
  if (editor_) {
    editor_->deleteLater();
    editor_ = nullptr;
  }
  update();
}

}  // namespace benchor
