#include "modalyx/app/setup/frf_grid_widget.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QValidator>

#include "modalyx/app/setup/qt_support.hpp"

namespace appsetup {
namespace {

// Accepts what TChListEntry takes as a point label; anything else may still be typed on
// the way to one, but Enter does not take it.
class PointLabelValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    engine::TChListEntry probe;
    return probe.SetModePoint(FromQt(input)) ? Acceptable : Intermediate;
  }
};

void ShowValidity(QLineEdit* edit) {
  QPalette palette = edit->palette();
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
  if (grid_.Cell(index.column(), index.row()).editor != CellEditor::kNone) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool FrfGridModel::Refresh() {
  if (rows_ != grid_.RowCount() || cols_ != grid_.ColCount()) {
    beginResetModel();
    rows_ = grid_.RowCount();
    cols_ = grid_.ColCount();
    endResetModel();
    return true;
  }
  if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
  return false;
}

FrfGridDelegate::FrfGridDelegate(TFRFGrid& grid, QObject* parent)
    : QStyledItemDelegate(parent), grid_(grid) {}

void FrfGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const GridCell cell = grid_.Cell(index.column(), index.row());
  const QRect rect = option.rect;
  painter->save();
  painter->fillRect(rect, ColorFromBgr(cell.background));
  QFont font = option.font;
  font.setBold(cell.bold);
  painter->setFont(font);
  painter->setPen(ColorFromBgr(cell.textColor));
  const int pad = Scaled(option.widget, 3);
  QRect textRect = rect.adjusted(pad, 0, -pad, 0);
  const QString text = ToQt(cell.text);
  if (cell.subscript.empty()) {
    const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
  } else {
    // "H" on the base line, the labels as a smaller subscript below it.
    const QFontMetrics base(font);
    QFont small = font;
    small.setPointSizeF(font.pointSizeF() * 0.75);
    const QFontMetrics sub(small);
    const int baseline =
        rect.top() + (rect.height() + base.ascent() - base.descent()) / 2 - sub.descent() / 2;
    painter->drawText(textRect.left(), baseline, text);
    painter->setFont(small);
    const int subLeft = textRect.left() + base.horizontalAdvance(text) + 1;
    const QString labels =
        sub.elidedText(ToQt(cell.subscript), Qt::ElideRight, textRect.right() - subLeft);
    painter->drawText(subLeft, baseline + sub.ascent() / 2, labels);
  }
  if (option.state & QStyle::State_Selected) {
    QPen pen(option.palette.color(QPalette::Highlight));
    pen.setWidth(Scaled(option.widget, 2));
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const int inset = pen.width() / 2;
    painter->drawRect(rect.adjusted(inset, inset, -inset - 1, -inset - 1));
  }
  painter->restore();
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
    connect(edit, &QLineEdit::textChanged, edit, [edit] { ShowValidity(edit); });
    return edit;
  }
  return nullptr;
}

void FrfGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const int col = index.column(), row = index.row();
  GuardedSlot("FRFSetupGridUnit.GetItems", [&] {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      QSignalBlocker blocker(combo);
      combo->clear();
      for (const auto& name : grid_.GetItems(col, row)) combo->addItem(ToQt(name));
      const auto* entry = grid_.ChannelEntryAt(col, row);
      int current = -1;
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
      if (chosen < 0 || chosen >= static_cast<int>(grid_.PickChannels.size()) || !entry) return;
      const bool same = entry->Channel &&
                        grid_.PickChannels[static_cast<std::size_t>(chosen)]->Key() == entry->Key;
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
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed);
  setTabKeyNavigation(false);
  setFont(QFont(kGridFontName, kGridFontSize));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ColorFromBgr(kGridBackground));
  pal.setColor(QPalette::Window, ColorFromBgr(kGridBackground));
  setPalette(pal);
  ApplySizes();
  grid_.SetView(this);
  GridChanged();
}

FrfGridWidget::~FrfGridWidget() { grid_.SetView(nullptr); }

void FrfGridWidget::ApplySizes() {
  horizontalHeader()->setDefaultSectionSize(Scaled(this, kGridColumnWidth));
  verticalHeader()->setDefaultSectionSize(Scaled(this, kGridRowHeight));
}

void FrfGridWidget::showEvent(QShowEvent* event) {
  ApplySizes();  // the screen, and with it the resolution, is known now
  QTableView::showEvent(event);
}

void FrfGridWidget::GridChanged() {
  model_->Refresh();
  const QModelIndex wanted = model_->index(grid_.Row(), grid_.Col());
  if (wanted.isValid() && wanted != currentIndex()) {
    syncing_ = true;
    setCurrentIndex(wanted);
    syncing_ = false;
  }
  viewport()->update();
}

void FrfGridWidget::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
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
    grid_.MouseUp(current.column(), current.row());
  });
}

}  // namespace appsetup
