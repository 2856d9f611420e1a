/*
 * Draws the setup page's channel grid by hand and wires the rate combos and chain tabs to
 * SetupPageLogic. TSetupGrid asks the logic for its rows each time it paints or hit-tests, so it
 * holds no channel list of its own; cell geometry comes from ColumnLeft, ColumnWidth and RowAt,
 * shifted by the vertical scroll value. Mouse presses toggle a channel's on/off state, while
 * releases open the name editor, the colour dialog or the channel setup. TSetupFrame fills the
 * combos from the logic, passes fast-rate picks straight on, and hands both selections over only
 * when TakeSelectedRates is called.
 */
#include "setup_frame.hpp"

#include <qdrawutil.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "qt_look.hpp"

namespace zentap::pages {

// --- Grid ---------------------------------------------------------------------------------

TSetupGrid::TSetupGrid(SetupPageLogic& logic, QWidget* parent)
    : QAbstractScrollArea(parent), logic_(logic) {
  setObjectName("SetupGrid");
  // Column widths are scaled to width() (see CellRect), so there is never anything to scroll
  // sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(true);
  UpdateScrollRange();
}

void TSetupGrid::Refresh() {
  UpdateScrollRange();
  viewport()->update();
}

void TSetupGrid::UpdateScrollRange() {
  // RowCount includes the header row, hence the minus one: a header plus 8 channel rows spans
  // kHeaderHeight + 8 * kRowHeight pixels, and the scroll maximum is whatever exceeds the
  // viewport, never below zero.
  const int content = kHeaderHeight + (logic_.RowCount() - 1) * kRowHeight;
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(kRowHeight);
}

void TSetupGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

QRect TSetupGrid::CellRect(int row, int column) const {
  // Rows are placed in content coordinates and moved up by the scroll value, so rows above the
  // view get negative tops.
  const int top =
      (row == 0 ? 0 : kHeaderHeight + (row - 1) * kRowHeight) - verticalScrollBar()->value();
  return QRect(ColumnLeft(column, width()), top, ColumnWidth(column, width()),
               row == 0 ? kHeaderHeight : kRowHeight);
}

bool TSetupGrid::HitCell(const QPoint& at, int& row, int& column) const {
  // Adding the scroll value turns the viewport y back into a content y before RowAt.
  row = RowAt(at.y() + verticalScrollBar()->value());
  column = ColumnAt(at.x(), width());
  // Header hits (row 0), clicks right of the last column (-1) and rows past the last channel all
  // fail.
  return row >= 1 && column >= 0 && logic_.ChannelOfRow(row) != nullptr;
}

void TSetupGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  // The window brush comes from the palette this grid inherits from TSetupFrame, which sets it to
  // the panel colour before creating the grid.
  p.fillRect(viewport()->rect(), palette().window());
  p.setFont(ArialFont(8));
  for (int column = 0; column < kGridColumns; ++column) {
    DrawHeader(p, column, CellRect(0, column));
  }
  for (int row = 1; row < logic_.RowCount(); ++row) {
    const TES4xxChannel* c = logic_.ChannelOfRow(row);
    for (int column = 0; column < kGridColumns; ++column) {
      const QRect r = CellRect(row, column);
      // Rows lying wholly above or below the viewport are skipped.
      if (r.bottom() < 0 || r.top() > viewport()->height()) continue;
      DrawCell(p, *c, column, r);
    }
  }
}

void TSetupGrid::DrawHeader(QPainter& p, int column, const QRect& r) {
  qDrawShadePanel(&p, r, palette(), false, 1, nullptr);
  p.fillRect(r.adjusted(1, 1, -1, -1), kInactiveCaption);
  p.save();
  p.setFont(ArialFont(6));
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, kColumnTitles[column]);
  p.restore();
}

void TSetupGrid::DrawCell(QPainter& p, const TES4xxChannel& c, int column, const QRect& r) {
  p.save();
  p.setPen(Qt::black);
  switch (column) {
    case kDeviceColumn:
      p.fillRect(r, kButtonFace);
      p.drawText(r, Qt::AlignCenter, ToQt(DeviceCellText(c)));
      // The two-pixel shadow along the bottom of a module's last channel separates one module from
      // the next in the grid.
      if (LastOfModule(c)) p.fillRect(r.left(), r.bottom() - 1, r.width(), 2, kShadow);
      break;
    case kOnOffColumn: {
      QPalette face = palette();
      // A used channel is drawn as a pressed grey button, an unused one as a raised button in the
      // button face colour.
      face.setColor(QPalette::Button, c.used ? kInactiveCaption : kButtonFace);
      qDrawWinButton(&p, r, face, c.used, nullptr);
      p.fillRect(r.adjusted(2, 2, -2, -2), c.used ? kInactiveCaption : kButtonFace);
      p.setFont(ArialFont(8, true));
      p.drawText(r, Qt::AlignCenter, OnOffText(c.used));
      break;
    }
    case kColorColumn:
      qDrawShadePanel(&p, r, palette(), true, 1, nullptr);
      p.fillRect(r.adjusted(1, 1, -1, -1), ToQColor(c.color));
      break;
    case kNameColumn:
      p.fillRect(r, Qt::black);
      p.setPen(Qt::yellow);
      p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQt(c.name));
      break;
    case kRawColumn:
    case kPhysicalColumn:
      // When the logic shows no values, these cells stay unpainted and keep the window colour.
      if (logic_.ShowsValues()) {
        p.fillRect(r, kButtonFace);
        DrawValues(p, column == kRawColumn ? RawCell(c) : PhysicalCell(c), r);
      }
      break;
    case kSetupColumn:
      qDrawWinButton(&p, r, palette(), false, nullptr);
      p.fillRect(r.adjusted(2, 2, -2, -2), kButtonFace);
      p.drawText(r, Qt::AlignCenter, "Setup");
      break;
    default:
      break;
  }
  p.restore();
}

void TSetupGrid::DrawValues(QPainter& p, const ValueCell& cell, const QRect& r) {
  // PreviewBar gives offsets inside the cell with exclusive right and bottom edges, hence the
  // minus one for the inclusive QRect corner; the bar is red when the readings leave the range.
  const Bar bar = PreviewBar(r.width(), r.height(), cell.lo, cell.hi, cell.minimum, cell.maximum);
  p.fillRect(QRect(QPoint(r.left() + bar.left, r.top() + bar.top),
                   QPoint(r.left() + bar.right - 1, r.top() + bar.bottom - 1)),
             bar.red ? QColor(Qt::red) : QColor(0x00, 0xFF, 0x00));
  const ValueTexts texts = PreviewTexts(cell.lo, cell.hi, cell.minimum, cell.maximum, cell.unit);
  p.setFont(ArialFont(7));
  p.setPen(Qt::black);
  // Mean at the top centre, range minimum at bottom left and maximum at bottom right, both inset
  // two pixels.
  p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, ToQt(texts.mean));
  p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignBottom, ToQt(texts.minimum));
  p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom, ToQt(texts.maximum));
}

void TSetupGrid::mousePressEvent(QMouseEvent* event) {
  int row = 0, column = 0;
  if (event->button() != Qt::LeftButton || !HitCell(event->position().toPoint(), row, column)) {
    return;
  }
  // The on/off state changes on press while the other columns act on release; a repaint follows
  // only when the row still had a channel.
  if (column == kOnOffColumn && logic_.ToggleUsed(row)) viewport()->update();
}

void TSetupGrid::mouseReleaseEvent(QMouseEvent* event) {
  int row = 0, column = 0;
  if (event->button() != Qt::LeftButton || !HitCell(event->position().toPoint(), row, column)) {
    return;
  }
  switch (column) {
    case kNameColumn:
      OpenEditor(row);
      break;
    case kColorColumn:
      // ColorClicked returns false when the dialog is cancelled, so nothing is repainted then.
      if (logic_.ColorClicked(row)) viewport()->update();
      break;
    case kSetupColumn:
      logic_.SetupClicked(row);
      // The dialog is modal and has closed by now; Refresh recomputes the scroll range and
      // repaints with whatever the dialog changed.
      Refresh();
      break;
    default:
      break;
  }
}

void TSetupGrid::OpenEditor(int row) {
  // An editor already open is dropped without taking its text.
  CloseEditor(false);
  const TES4xxChannel* c = logic_.ChannelOfRow(row);
  if (!c) return;
  editorRow_ = row;
  editor_ = new QLineEdit(ToQt(c->name), viewport());
  editor_->setObjectName("NameEditor");
  editor_->setFont(ArialFont(8));
  editor_->setStyleSheet("background-color: black; color: yellow;");
  // The editor is placed over the name cell at the scroll position of this moment.
  editor_->setGeometry(CellRect(row, kNameColumn));
  // Return or leaving the field commits the text through CloseEditor(true).
  connect(editor_, &QLineEdit::editingFinished, this, [this] { CloseEditor(true); });
  editor_->show();
  editor_->setFocus();
  editor_->selectAll();
}

void TSetupGrid::CloseEditor(bool take) {
  if (!editor_) return;
  QLineEdit* editor = editor_;
  // editor_ is cleared before anything else, so a second editingFinished, such as from the focus
  // loss when the editor hides, finds no editor and returns at once.
  editor_ = nullptr;
  // NameEdited asks the driver only when the text differs from the channel's current name.
  if (take) logic_.NameEdited(editorRow_, FromQt(editor->text()));
  editor->hide();
  // deleteLater rather than delete, because this can run inside the editor's own editingFinished
  // signal.
  editor->deleteLater();
  viewport()->update();
}

// --- Page ---------------------------------------------------------------------------------

TSetupFrame::TSetupFrame(ModuleControl& control, PageDialogs& dialogs, QWidget* parent)
    : QWidget(parent), logic_(control, dialogs) {
  setObjectName("SetupFrame");
  setAutoFillBackground(true);
  QPalette pal = palette();
  // This panel colour is also what the grid paints as its background.
  pal.setColor(QPalette::Window, kPanelColor);
  setPalette(pal);

  auto* strip = new QWidget(this);
  auto* stripLayout = new QHBoxLayout(strip);
  auto* rateLabel = new QLabel("Sample rate [Hz]", strip);
  rateLabel->setFont(ArialFont(8, true));
  stripLayout->addWidget(rateLabel);
  // Each rate column is a caption above a combo box in the valid field style; the lambda returns
  // the combo.
  const auto column = [&](const char* title, const char* name) {
    auto* box = new QWidget(strip);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, box));
    auto* combo = new QComboBox(box);
    combo->setObjectName(name);
    combo->setMaxVisibleItems(kRateDropDownRows);
    combo->setStyleSheet(FieldStyle(true));
    layout->addWidget(combo);
    stripLayout->addWidget(box);
    return combo;
  };
  fast_ = column("ZENTAP-V4", "FastSampleRateComboBox");
  slow_ = column("ZENTAP-TH8", "SlowSampleRateComboBox");
  stripLayout->addStretch();

  tabs_ = new QTabBar(this);
  tabs_->setObjectName("ChainsTabControl");
  tabs_->setShape(QTabBar::RoundedNorth);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  grid_ = new TSetupGrid(logic_, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(strip);
  layout->addWidget(tabs_);
  layout->addWidget(grid_, 1);

  // Tabs follow the order of Chains(), so a tab index is the chain index SelectChain expects.
  for (const auto& tab : logic_.ChainTabs()) tabs_->addTab(ToQt(tab));
  // Connected after the tabs are added, so filling the bar does not reach the logic.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    logic_.SelectChain(index);
    grid_->Refresh();
  });
  ShowRates();
  // Only fast-rate picks reach the logic at once; the slow combo's choice is taken only through
  // TakeSelectedRates.
  connect(fast_, &QComboBox::activated, this, [this](int index) {
    if (!filling_) logic_.FastRateSelected(index);
  });
}

void TSetupFrame::ShowRates() {
  // filling_ stays set while the combos are rebuilt, so no pick reaches FastRateSelected during
  // the refill.
  filling_ = true;
  const auto fill = [](QComboBox* combo, const std::vector<std::string>& texts, int selected) {
    combo->clear();
    for (const auto& t : texts) combo->addItem(ToQt(t));
    // An index of -1, when the current period is not in the list, leaves the combo with no entry
    // shown.
    combo->setCurrentIndex(selected);
  };
  fill(fast_, logic_.FastRateTexts(), logic_.FastSelection());
  fill(slow_, logic_.SlowRateTexts(), logic_.SlowSelection());
  const bool enabled = logic_.FastRateEnabled();
  fast_->setEnabled(enabled);
  // Supplying the clock: a plain field in the parent's colour.
  fast_->setStyleSheet(
      enabled ? FieldStyle(true)
              : QString("background-color: %1; color: black;").arg(kPanelColor.name()));
  // A disabled fast combo also loses its frame, not just its field colours.
  fast_->setFrame(enabled);
  filling_ = false;
}

void TSetupFrame::TakeSelectedRates() {
  // Either index may be -1; the logic skips any index outside its period list.
  logic_.TakeSelectedRates(fast_->currentIndex(), slow_->currentIndex());
}

}  // namespace zentap::pages
