/*
 * Puts the channel grid on screen through Qt's model/view classes. FrfGridModel exposes the grid's
 * cell counts and texts; FrfGridDelegate paints each cell from TFRFGrid::Cell, including live
 * reliefs and level bars, and opens a pick list or a validated text edit in setup mode.
 * FrfGridWidget owns model and delegate, registers itself as the grid's view and, on every
 * GridChanged, refreshes the model and moves the current index to the grid's selection. User moves
 * and live clicks go back to the grid through Select and MouseUp.
 */
#include "modalyx/app/setup/frf_grid_widget.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QValidator>
#include <algorithm>

#include "modalyx/app/setup/qt_support.hpp"

namespace appsetup {
namespace {

// Accepts what TChListEntry takes as a point label; anything else may still be typed on
// the way to one, but Enter does not take it.
class PointLabelValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // The input is tried on a fresh entry, so validation never changes a real entry's label;
  // Intermediate rather than Invalid lets partial text be typed.
  State validate(QString& input, int&) const override {
    engine::TChListEntry probe;
    return probe.SetModePoint(FromQt(input)) ? Acceptable : Intermediate;
  }
};

// Height of a live channel cell's level bar and width of its overload frame, at 96 dpi.
constexpr int kLevelBarHeight = 4;
// Both sizes are at 96 dpi and pass through Scaled before use.
constexpr int kLevelFrameWidth = 2;

// A caption or label left-aligned in `textRect`; an FRF cell's "H" with its labels as a
// smaller subscript.
void DrawCellText(QPainter* painter, const GridCell& cell, const QRect& textRect,
                  const QFont& font) {
  painter->setFont(font);
  painter->setPen(ColorFromBgr(cell.textColor));
  const QString text = ToQt(cell.text);
  if (cell.subscript.empty()) {
    // Plain text is cut with an ellipsis to the cell's width rather than spilling into the next
    // cell.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    return;
  }
  const QFontMetrics base(font);
  QFont small = font;
  small.setPointSizeF(font.pointSizeF() * 0.75);
  const QFontMetrics sub(small);
  // The baseline centres the main font's ascent and descent in the rect, raised by half the small
  // font's descent so the lowered subscript still fits.
  const int baseline =
      textRect.top() + (textRect.height() + base.ascent() - base.descent()) / 2 - sub.descent() / 2;
  painter->drawText(textRect.left(), baseline, text);
  painter->setFont(small);
  // The subscript starts one pixel after the "H" and is elided to the space left up to the rect's
  // right edge.
  const int subLeft = textRect.left() + base.horizontalAdvance(text) + 1;
  const QString labels =
      sub.elidedText(ToQt(cell.subscript), Qt::ElideRight, textRect.right() - subLeft);
  painter->drawText(subLeft, baseline + sub.ascent() / 2, labels);
}

void ShowValidity(QLineEdit* edit) {
  QPalette palette = edit->palette();
  // Red text marks input the validator does not accept yet; Enter will not take it.
  palette.setColor(QPalette::Text, edit->hasAcceptableInput() ? Qt::black : Qt::red);
  edit->setPalette(palette);
}

}  // namespace

FrfGridModel::FrfGridModel(TFRFGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.RowCount()), cols_(grid.ColCount()) {}

int FrfGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int FrfGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant FrfGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const GridCell cell = grid_.Cell(index.column(), index.row());
      // Item views and tooltips get the "H" followed directly by its labels; painting uses Cell
      // itself.
      return ToQt(cell.text + cell.subscript);
    }
    case Qt::EditRole:
      return ToQt(grid_.GetEditText(index.column(), index.row()));
    case Qt::ToolTipRole: {
      const std::string hint = grid_.Hint(index.column(), index.row());
      return hint.empty() ? QVariant() : QVariant(ToQt(hint));
    }
    default:
      return {};
  }
}

Qt::ItemFlags FrfGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Editability follows the cell's editor, which Cell sets only in setup mode for name and point
  // cells.
  if (grid_.Cell(index.column(), index.row()).editor != CellEditor::kNone) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool FrfGridModel::Refresh() {
  // A change of counts resets the whole model, so views drop indices that may no longer exist;
  // returns true only then.
  if (rows_ != grid_.RowCount() || cols_ != grid_.ColCount()) {
    beginResetModel();
    rows_ = grid_.RowCount();
    cols_ = grid_.ColCount();
    endResetModel();
    return true;
  }
  // Same size: every cell is announced as changed, since the grid does not say which ones did.
  if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
  return false;
}

FrfGridDelegate::FrfGridDelegate(TFRFGrid& grid, QObject* parent)
    : QStyledItemDelegate(parent), grid_(grid) {}

void FrfGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  // The painter state is saved around the whole cell, so pen, brush and font changes do not leak
  // into the next cell.
  painter->save();
  GuardedSlot("FRFSetupGridUnit.DrawCell", [&] {
    const int col = index.column(), row = index.row();
    const GridCell cell = grid_.Cell(col, row);
    const QRect rect = option.rect;
    painter->fillRect(rect, ColorFromBgr(cell.background));
    const int pad = Scaled(option.widget, 3);
    QRect textRect = rect.adjusted(pad, 0, -pad, 0);
    if (grid_.Mode == GridMode::kLive) {
      PaintLive(painter, option, cell, col, row);
      // The text stays clear of the level bar.
      if (cell.levelBar) textRect.setBottom(rect.bottom() - Scaled(option.widget, kLevelBarHeight));
    }
    QFont font = option.font;
    font.setBold(cell.bold);
    DrawCellText(painter, cell, textRect, font);
    if (option.state & QStyle::State_Selected) {
      QPen pen(option.palette.color(QPalette::Highlight));
      pen.setWidth(Scaled(option.widget, 2));
      pen.setJoinStyle(Qt::MiterJoin);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      // A pen is centred on its path; insetting by half its width keeps the stroke inside the
      // cell, and the extra −1 allows for QRect's inclusive right and bottom.
      const int inset = pen.width() / 2;
      painter->drawRect(rect.adjusted(inset, inset, -inset - 1, -inset - 1));
    }
  });
  painter->restore();
}

void FrfGridDelegate::PaintLive(QPainter* painter, const QStyleOptionViewItem& option,
                                const GridCell& cell, int col, int row) const {
  const QRect rect = option.rect;
  // At least one device pixel, so reliefs and the tick never vanish at small scales; the same
  // value is the tick width passed to PaintLevelBar.
  const int edge = std::max(1, Scaled(option.widget, 1));
  if (cell.relief != CellRelief::kFlat) {
    const bool sunken = cell.relief == CellRelief::kSunken;
    const QColor light(Qt::white), dark(0x80, 0x80, 0x80);
    // A raised cell is light at top and left and dark at bottom and right; sunken swaps them.
    const QColor& topLeft = sunken ? dark : light;
    const QColor& bottomRight = sunken ? light : dark;
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), edge), topLeft);
    painter->fillRect(QRect(rect.left(), rect.top(), edge, rect.height()), topLeft);
    painter->fillRect(QRect(rect.left(), rect.bottom() - edge + 1, rect.width(), edge),
                      bottomRight);
    painter->fillRect(QRect(rect.right() - edge + 1, rect.top(), edge, rect.height()), bottomRight);
  }
  const ChannelLevel* level = cell.levelBar ? grid_.LevelAt(col, row) : nullptr;
  if (!level) return;
  const int barHeight = Scaled(option.widget, kLevelBarHeight);
  // The bar sits on the cell's bottom edge; +1 because QRect::bottom is the last row inside the
  // rect.
  const int barTop = rect.bottom() - barHeight + 1;
  const LevelBarPaint bar = PaintLevelBar(*level, rect.width(), edge);
  for (int k = 0; k < bar.runCount; ++k) {
    const BarRun& run = bar.runs[static_cast<std::size_t>(k)];
    painter->fillRect(QRect(rect.left() + run.left, barTop, run.right - run.left, barHeight),
                      ColorFromBgr(run.color));
  }
  if (bar.framed) {
    const QColor frame = ColorFromBgr(bar.frameColor);
    const int width = std::max(1, Scaled(option.widget, kLevelFrameWidth));
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), width), frame);
    painter->fillRect(QRect(rect.left(), rect.top(), width, rect.height()), frame);
    painter->fillRect(QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width), frame);
    painter->fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), frame);
  }
}

QWidget* FrfGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex& index) const {
  const GridCell cell = grid_.Cell(index.column(), index.row());
  if (cell.editor == CellEditor::kPickList) {
    auto* combo = new PickListEditor(parent);
    combo->setObjectName("GridPickList");
    // The drop-down takes its choice only after it has closed, so the edit ends a moment later.
    auto* self = const_cast<FrfGridDelegate*>(this);
    connect(
        combo, &PickListEditor::popupClosed, self,
        [self, editor = QPointer<PickListEditor>(combo)] {
          // QPointer turns an editor deleted before the queued call into null, so the commit is
          // skipped instead of using a dead widget.
          if (!editor) return;
          emit self->commitData(editor);
          emit self->closeEditor(editor);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return combo;
  }
  if (cell.editor == CellEditor::kText) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("GridPointEdit");
    edit->setFrame(false);
    edit->setValidator(new PointLabelValidator(edit));
    // Colours the text on every change, so invalid input shows while typing.
    connect(edit, &QLineEdit::textChanged, edit, [edit] { ShowValidity(edit); });
    return edit;
  }
  return nullptr;
}

void FrfGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const int col = index.column(), row = index.row();
  GuardedSlot("FRFSetupGridUnit.GetItems", [&] {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // Blocking signals keeps clear and addItem from sending index changes while the list is
      // rebuilt.
      QSignalBlocker blocker(combo);
      combo->clear();
      for (const auto& name : grid_.GetItems(col, row)) combo->addItem(ToQt(name));
      const auto* entry = grid_.ChannelEntryAt(col, row);
      int current = -1;
      // The current item is the picked channel whose key matches the entry's; with no match the
      // box starts with no choice (-1).
      for (std::size_t i = 0; entry && i < grid_.PickChannels.size(); ++i) {
        if (grid_.PickChannels[i]->Key() == entry->Key) current = static_cast<int>(i);
      }
      combo->setCurrentIndex(current);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(ToQt(grid_.GetEditText(col, row)));
      edit->selectAll();
    }
  });
}

void FrfGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                   const QModelIndex& index) const {
  const int col = index.column(), row = index.row();
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    GuardedSlot("FRFSetupGridUnit.PickListClick", [&] {
      const int chosen = combo->currentIndex();
      const auto* entry = grid_.ChannelEntryAt(col, row);
      // A cancelled or out-of-range choice, or a cell that is no longer a channel cell, binds
      // nothing.
      if (chosen < 0 || chosen >= static_cast<int>(grid_.PickChannels.size()) || !entry) return;
      const bool same = entry->Channel &&
                        grid_.PickChannels[static_cast<std::size_t>(chosen)]->Key() == entry->Key;
      // Choosing the channel already bound is skipped, so it is not rebound and no change is sent.
      if (!same) grid_.PickListClick(col, row, chosen);
    });
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    GuardedSlot("FRFSetupGridUnit.SetEditText",
                [&] { grid_.SetEditText(col, row, FromQt(edit->text())); });
  }
}

void PickListEditor::showPopup() {
  popupShown_ = true;
  QComboBox::showPopup();
}

void PickListEditor::hidePopup() {
  QComboBox::hidePopup();
  // The flag makes only the hide after a showPopup emit popupClosed; a hidePopup without an open
  // popup stays silent.
  if (!popupShown_) return;
  popupShown_ = false;
  emit popupClosed();
}

FrfGridWidget::FrfGridWidget(TFRFGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new FrfGridModel(grid, this)) {
  setObjectName("FRFGrid");
  setModel(model_);
  setItemDelegate(new FrfGridDelegate(grid, this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Live mode has no selection and no editors; clicks are handled in mouseReleaseEvent instead.
  if (grid.Mode == GridMode::kLive) {
    // A click toggles what the display shows; the sunken cells are the selection to see.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
  } else {
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
  }
  setTabKeyNavigation(false);
  setFont(QFont(kGridFontName, kGridFontSize));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ColorFromBgr(kGridBackground));
  pal.setColor(QPalette::Window, ColorFromBgr(kGridBackground));
  setPalette(pal);
  ApplySizes();
  // The grid keeps a raw pointer to this widget; the destructor clears it so the grid never calls
  // a destroyed view.
  grid_.SetView(this);
  GridChanged();
}

FrfGridWidget::~FrfGridWidget() { grid_.SetView(nullptr); }

void FrfGridWidget::ApplySizes() {
  horizontalHeader()->setDefaultSectionSize(Scaled(this, kGridColumnWidth));
  verticalHeader()->setDefaultSectionSize(Scaled(this, kGridRowHeight));
}

void FrfGridWidget::showEvent(QShowEvent* event) {
  // Sizes are applied again once shown, since Scaled may give other values on the actual screen.
  ApplySizes();  // the screen, and with it the resolution, is known now
  QTableView::showEvent(event);
}

void FrfGridWidget::GridChanged() {
  model_->Refresh();
  const QModelIndex wanted = model_->index(grid_.Row(), grid_.Col());
  if (wanted.isValid() && wanted != currentIndex()) {
    // syncing_ keeps currentChanged from calling Select and MouseUp back into the grid for a move
    // the grid itself made.
    syncing_ = true;
    setCurrentIndex(wanted);
    syncing_ = false;
  }
  viewport()->update();
}

int FrfGridWidget::LiveWidth() const {
  // Width for all columns plus Scaled 30 pixels beyond them.
  return grid_.ColCount() * Scaled(this, kGridColumnWidth) + Scaled(this, 30);
}

void FrfGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  // The base class runs first so Qt's own release handling is done before the grid toggles the
  // item.
  QTableView::mouseReleaseEvent(event);
  if (grid_.Mode != GridMode::kLive || event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  GuardedSlot("FRFSetupGridUnit.MouseUp", [&] { grid_.MouseUp(index.column(), index.row()); });
}

void FrfGridWidget::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter opens the editor of an editable current cell instead of taking Qt's default, and only
  // when no edit is already open.
  if (enter && state() != QAbstractItemView::EditingState && currentIndex().isValid() &&
      (model_->flags(currentIndex()) & Qt::ItemIsEditable)) {
    edit(currentIndex());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void FrfGridWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (syncing_ || !current.isValid()) return;
  GuardedSlot("FRFSetupGridUnit.MouseUp", [&] {
    grid_.Select(current.column(), current.row());
    // Live, the click itself (mouseReleaseEvent) toggles; moving the cursor does nothing more.
    if (grid_.Mode == GridMode::kSetup) grid_.MouseUp(current.column(), current.row());
  });
}

}  // namespace appsetup
