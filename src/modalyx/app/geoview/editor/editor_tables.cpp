/*
 * Puts the Point Maker editor's string tables behind Qt table models and supplies the per-cell
 * line edit. EditorTableModel answers the view from the sizes it cached at the last Sync, and
 * reads texts live from the editor through the Rows, Columns, Cell and Header hooks of its
 * subclasses. Sync compares the editor's current size and fill counter with that cache and then
 * resets the model, inserts or removes rows, or only repaints. The node and trace models skip the
 * editor's element 0, which holds the header text. KeystrokeDelegate never writes to the model: it
 * passes each textEdited to its callback.
 */
#include "modalyx/app/geoview/editor/editor_tables.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QToolTip>

#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appgeo {

using appqt::ToQt;

EditorTableModel::EditorTableModel(geometry::TPointMakerEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor) {}

int EditorTableModel::rowCount(const QModelIndex& parent) const {
  // The cached rows_, not Rows(), is reported, so the view learns of a size change only through
  // Sync's begin/end calls.
  return parent.isValid() ? 0 : rows_;
}

int EditorTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant EditorTableModel::data(const QModelIndex& index, int role) const {
  // Only display and edit text come from the editor; every other role gets an empty variant.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  // Between a change of the editor and Sync() the view may ask for rows that are gone.
  if (index.row() >= Rows() || index.column() >= Columns()) return QString();
  return ToQt(Cell(index.row(), index.column()));
}

QVariant EditorTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  return Header(section, orientation);
}

Qt::ItemFlags EditorTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Editable(index.row(), index.column())) flags |= Qt::ItemIsEditable;
  return flags;
}

bool EditorTableModel::Editable(int, int) const { return true; }

bool EditorTableModel::Sync() {
  const int rows = Rows(), columns = Columns();
  // A new filling or a new column count cannot be described as row changes, so the model resets,
  // and the view loses its current cell and any open editor.
  if (fills_ != Fills() || columns != columns_) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    // fills_ is updated inside the reset, so Stale() turns false only once the view has been told.
    fills_ = Fills();
    endResetModel();
    return true;
  }
  // Within one filling, rows change only at the end; e.g. rows_ 5 and rows 7 inserts rows 5 and 6,
  // and the reverse removes them.
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  // Texts can change while the size stays the same, so every cell and the header are repainted.
  RefreshTexts();
  return false;
}

void EditorTableModel::RefreshTexts() {
  // index(rows_ - 1, ...) would be invalid for an empty table, so the cell repaint is skipped
  // then.
  if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

// ---- Nodes ----

NodeTableModel::NodeTableModel(geometry::TPointMakerEditor& editor, QObject* parent)
    : EditorTableModel(editor, parent) {}

QVariant NodeTableModel::data(const QModelIndex& index, int role) const {
  if (index.isValid() && index.column() == 0 && role == Qt::BackgroundRole) {
    // The label column takes the palette's button colour instead of the editor's text background.
    return QApplication::palette().color(QPalette::Button);
  }
  return EditorTableModel::data(index, role);
}

int NodeTableModel::Rows() const { return static_cast<int>(editor_.NodeRowCount()) - 1; }

std::string NodeTableModel::Cell(int row, int column) const {
  // Model row r reads editor row r + 1; e.g. model row 0 is editor row 1, the first node.
  return editor_.NodeRow(static_cast<std::size_t>(row) + 1)[static_cast<std::size_t>(column)];
}

QVariant NodeTableModel::Header(int section, Qt::Orientation orientation) const {
  if (orientation == Qt::Vertical || section < 0 || section > 3) return {};
  return ToQt(editor_.NodeRow(0)[static_cast<std::size_t>(section)]);
}

// ---- Trace lines ----

int TraceNamesModel::Rows() const {
  // An empty list gives no rows rather than -1.
  return editor_.TraceNames.empty() ? 0 : static_cast<int>(editor_.TraceNames.size()) - 1;
}

std::string TraceNamesModel::Cell(int row, int) const {
  return editor_.TraceNames[static_cast<std::size_t>(row) + 1];
}

QVariant TraceNamesModel::Header(int section, Qt::Orientation orientation) const {
  if (orientation == Qt::Vertical || section != 0) return {};
  // With no names yet, the header falls back to a fixed padded label.
  return ToQt(editor_.TraceNames.empty() ? std::string("        TraceLines  ")
                                         : editor_.TraceNames.front());
}

int TraceEntriesModel::Rows() const {
  return editor_.TraceEntries.empty() ? 0 : static_cast<int>(editor_.TraceEntries.size()) - 1;
}

std::string TraceEntriesModel::Cell(int row, int) const {
  return editor_.TraceEntries[static_cast<std::size_t>(row) + 1];
}

QVariant TraceEntriesModel::Header(int section, Qt::Orientation orientation) const {
  if (orientation == Qt::Vertical || section != 0) return {};
  return ToQt(editor_.TraceEntries.empty() ? std::string() : editor_.TraceEntries.front());
}

// ---- Objects ----

std::string GridTableModel::Cell(int row, int column) const {
  // GridCells has no header row, so model row and column index it directly.
  return editor_.GridCells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

QVariant GridTableModel::Header(int section, Qt::Orientation orientation) const {
  // Every label is fourteen characters, padding included.
  static const char* const kColumns[] = {"       X      ", "       Y      ", "       Z      "};
  static const char* const kRows[] = {"Num. Of Nodes ", "    Delta     ", "    Offset    ",
                                      "Rotation Angle"};
  if (orientation == Qt::Horizontal) {
    return section >= 0 && section < 3 ? QVariant(QString::fromLatin1(kColumns[section]))
                                       : QVariant();
  }
  return section >= 0 && section < 4 ? QVariant(QString::fromLatin1(kRows[section])) : QVariant();
}

std::string CircleTableModel::Cell(int row, int) const {
  return editor_.CircleCells[static_cast<std::size_t>(row)];
}

QVariant CircleTableModel::Header(int section, Qt::Orientation orientation) const {
  static const char* const kRows[] = {"    Radius    ", "Num. Of Nodes ", "    Offset    "};
  // The circle table has only row labels; a horizontal header gets no text.
  if (orientation == Qt::Horizontal) return {};
  return section >= 0 && section < 3 ? QVariant(QString::fromLatin1(kRows[section])) : QVariant();
}

// ---- Delegate ----

KeystrokeDelegate::KeystrokeDelegate(Edited onEdited, QObject* parent)
    : QStyledItemDelegate(parent), onEdited_(std::move(onEdited)) {}

QWidget* KeystrokeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName("CellEditor");
  edit->setFrame(false);
  // The persistent index follows the cell when rows are inserted or removed while the edit is
  // open, and turns invalid if the cell goes away, which the check below catches.
  const QPersistentModelIndex cell(index);
  // textEdited fires for user changes but not for setText, so setEditorData's refresh does not
  // come back here; the edit is the context, so the connection ends with it.
  connect(edit, &QLineEdit::textEdited, edit, [this, cell](const QString& text) {
    if (cell.isValid() && onEdited_) onEdited_(cell, text);
  });
  return edit;
}

void KeystrokeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (!edit) return;
  // The model repaints its cells after every keystroke; the text typed is already there, and
  // setting it again would move the cursor.
  const QString text = index.data(Qt::EditRole).toString();
  if (edit->text() != text) edit->setText(text);
}

void KeystrokeDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

bool KeystrokeDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!event || !view || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QString text = index.data(Qt::DisplayRole).toString();
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  // Inset on each side is the focus frame margin plus one; e.g. a 100-pixel cell with margin 3
  // shows the tooltip only for text wider than 94 pixels.
  if (!text.isEmpty() &&
      option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 2 * margin) {
    // The tooltip stays while the pointer is inside the cell's rectangle.
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
  } else {
    QToolTip::hideText();
  }
  // Both branches mark the tooltip event as handled.
  return true;
}

}  // namespace appgeo
