// The tables of the "Point Maker" window as item models that read TPointMakerEditor's texts
// on every paint (no copy per cell), and the delegate whose line edit hands every keystroke
// to the editor. Structural changes (rows added, the table filled anew) reach the view
// through Sync(), which the form runs after the editor widget's signal has returned.
#pragma once

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <string>

#include "modalyx/geometry/point_maker_editor.hpp"

namespace appgeo {

// A table of the editor: subclasses give the size, the texts and how many times the editor
// has filled the table anew; the model keeps the size the view knows until Sync().
class EditorTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit EditorTableModel(geometry::TPointMakerEditor& editor, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Brings the view up to the editor: a new filling resets the model, a changed row count
  // inserts or removes rows at the end, and every cell is repainted. True after a reset.
  bool Sync();
  // Repaints every cell without changing the structure.
  void RefreshTexts();
  // True while the editor has filled the table anew and the view still shows the old rows:
  // edits from the old rows' editors must not reach the editor then.
  bool Stale() const { return fills_ != Fills(); }

 protected:
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  virtual std::string Cell(int row, int column) const = 0;
  virtual QVariant Header(int section, Qt::Orientation orientation) const = 0;
  virtual bool Editable(int row, int column) const;
  virtual std::uint64_t Fills() const { return 0; }

  geometry::TPointMakerEditor& editor_;

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::uint64_t fills_ = 0;
};

// "Nodes": model row r is editor row r + 1 (editor row 0 is the header); the label column
// is read-only and drawn like a fixed column.
class NodeTableModel : public EditorTableModel {
  Q_OBJECT

 public:
  NodeTableModel(geometry::TPointMakerEditor& editor, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 protected:
  int Rows() const override;
  int Columns() const override { return 4; }
  std::string Cell(int row, int column) const override;
  QVariant Header(int section, Qt::Orientation orientation) const override;
  bool Editable(int, int column) const override { return column > 0; }
  std::uint64_t Fills() const override { return editor_.NodeTableFills; }
};

// The trace-line names: header "TraceLines", one row per trace line, an empty last row.
class TraceNamesModel : public EditorTableModel {
  Q_OBJECT

 public:
  using EditorTableModel::EditorTableModel;

 protected:
  int Rows() const override;
  int Columns() const override { return 1; }
  std::string Cell(int row, int column) const override;
  QVariant Header(int section, Qt::Orientation orientation) const override;
  std::uint64_t Fills() const override { return editor_.TraceNamesFills; }
};

// The entries of the selected trace line: its name as header, one label per row, an empty
// last row.
class TraceEntriesModel : public EditorTableModel {
  Q_OBJECT

 public:
  using EditorTableModel::EditorTableModel;

 protected:
  int Rows() const override;
  int Columns() const override { return 1; }
  std::string Cell(int row, int column) const override;
  QVariant Header(int section, Qt::Orientation orientation) const override;
  std::uint64_t Fills() const override { return editor_.TraceEntriesFills; }
};

// The grid parameters: rows count, delta, offset, angle; columns X, Y, Z.
class GridTableModel : public EditorTableModel {
  Q_OBJECT

 public:
  using EditorTableModel::EditorTableModel;

 protected:
  int Rows() const override { return 4; }
  int Columns() const override { return 3; }
  std::string Cell(int row, int column) const override;
  QVariant Header(int section, Qt::Orientation orientation) const override;
};

// The circle parameters radius, count, offset, one per row.
class CircleTableModel : public EditorTableModel {
  Q_OBJECT

 public:
  using EditorTableModel::EditorTableModel;

 protected:
  int Rows() const override { return 3; }
  int Columns() const override { return 1; }
  std::string Cell(int row, int column) const override;
  QVariant Header(int section, Qt::Orientation orientation) const override;
};

// A line edit per cell whose every change of text (typing, deleting, pasting, undo) goes to
// OnEdited at once. Committing does nothing more: the editor has every keystroke already.
class KeystrokeDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using Edited = std::function<void(const QPersistentModelIndex&, const QString&)>;
  KeystrokeDelegate(Edited onEdited, QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  // A cell too narrow for its text shows the whole text as its tooltip.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  Edited onEdited_;
};

}  // namespace appgeo
