// The "Point Maker" window: a modal dialog over TPointMakerEditor with the pages "Nodes",
// "TraceLines" and "Objects" in a left panel and the caller's geometry canvas filling the
// rest. Every table cell hands each keystroke to the editor; what a keystroke changes in
// the table's rows reaches the view once the cell editor's signal has returned.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>

#include "common/message_service.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/point_maker_editor.hpp"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QFrame;

namespace appgeo {

class EditorTableModel;
class KeystrokeDelegate;

// The canvas the window shows the geometry on. The form makes the widget its child (and so
// owns it); the caller sets it up beforehand (node labels on, trace-line names off, its own
// editor button and selectors hidden, the geometry edited as its geometry). `repaint` and
// `autoFocus` are called whenever the editor asks for them.
struct PointMakerCanvas {
  QWidget* widget = nullptr;
  std::function<void()> repaint;
  std::function<void()> autoFocus;
};

class PointMakerForm : public QDialog {
  Q_OBJECT

 public:
  // `maker` edits the geometry shown; `scaleGeometry` is the project's "Auto scale" setting;
  // warnings go to `messages`.
  PointMakerForm(geometry::TUNVPointMaker& maker, common::MessageService& messages,
                 std::uint8_t& scaleGeometry, PointMakerCanvas canvas, QWidget* parent = nullptr);
  ~PointMakerForm() override;

  // Shows the window modally, centred on its parent. QDialog::Accepted after "Save",
  // QDialog::Rejected after "Cancel" (or Escape, or closing the window), which restores the
  // geometry as it was at opening.
  int Execute();

  geometry::TPointMakerEditor& Editor() { return editor_; }

  // "Save" / "Cancel" (also Escape and the window's close button).
  void accept() override;
  void reject() override;

  // The controls, by page; for the tests and the program's own pictures.
  QTabWidget* Pages() const { return pages_; }
  QTableView* NodeTable() const { return nodeView_; }
  QPushButton* DeleteNodeButton() const { return deleteNodeButton_; }
  QPushButton* DeleteAllNodesButton() const { return deleteAllNodesButton_; }
  QTableView* TraceNamesTable() const { return namesView_; }
  QTableView* TraceEntriesTable() const { return entriesView_; }
  QLabel* NoticeLabel() const { return notice_; }
  QPushButton* DeleteTraceButton() const { return deleteTraceButton_; }
  QPushButton* DeleteAllTracesButton() const { return deleteAllTracesButton_; }
  QTableView* GridTable() const { return gridView_; }
  QCheckBox* GridTraceLinesBox() const { return gridTraceBox_; }
  QLineEdit* GridNameEdit() const { return gridName_; }
  QPushButton* CreateGridButton() const { return createGridButton_; }
  QTableView* CircleTable() const { return circleView_; }
  QComboBox* PlaneBox() const { return planeBox_; }
  QPushButton* CreateCircleButton() const { return createCircleButton_; }
  QCheckBox* AutoScaleBox() const { return autoScaleBox_; }
  QPushButton* AutoScaleButton() const { return autoScaleButton_; }
  QPushButton* SaveButton() const { return saveButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QFrame* CanvasPanel() const { return canvasPanel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildNodesPage(QWidget* page);
  void BuildTraceLinesPage(QWidget* page);
  void BuildObjectsPage(QWidget* page);
  QTableView* MakeTable(EditorTableModel* model, KeystrokeDelegate* delegate);
  void FitHeight(QTableView* view, int rows);
  void SetPageMargins(QBoxLayout* layout) const;
  void FitLabelColumn();

  void Open();
  // Runs SyncAll once control is back in the event loop.
  void ScheduleSync();
  void SyncAll();
  void UpdateControls();
  void SelectNodeCellInView();
  void SelectTraceNameInView();

  void NodeCellEdited(const QModelIndex& cell, const QString& text);
  void NodeCurrentChanged(const QModelIndex& current);
  void NodeHeaderClicked(int column);
  void TraceNameEdited(const QModelIndex& cell, const QString& text);
  void TraceNameCurrentChanged(const QModelIndex& current);
  void TraceEntryEdited(const QModelIndex& cell, const QString& text);
  void GridCellEdited(const QModelIndex& cell, const QString& text);
  void CircleCellEdited(const QModelIndex& cell, const QString& text);
  void PageChanged(int page);

  geometry::TUNVPointMaker& maker_;
  geometry::TPointMakerEditor editor_;
  bool opened_ = false;
  bool syncQueued_ = false;
  bool quiet_ = false;  // selections made by the form itself, not by the user

  QTabWidget* pages_ = nullptr;
  EditorTableModel* nodeModel_ = nullptr;
  EditorTableModel* namesModel_ = nullptr;
  EditorTableModel* entriesModel_ = nullptr;
  EditorTableModel* gridModel_ = nullptr;
  EditorTableModel* circleModel_ = nullptr;
  QTableView* nodeView_ = nullptr;
  QPointer<QWidget> nodeHeaderViewport_;
  QPushButton* deleteNodeButton_ = nullptr;
  QPushButton* deleteAllNodesButton_ = nullptr;
  QLabel* traceHint_ = nullptr;
  QTableView* namesView_ = nullptr;
  QTableView* entriesView_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* deleteTraceButton_ = nullptr;
  QPushButton* deleteAllTracesButton_ = nullptr;
  QTableView* gridView_ = nullptr;
  QCheckBox* gridTraceBox_ = nullptr;
  QLineEdit* gridName_ = nullptr;
  QPushButton* createGridButton_ = nullptr;
  QTableView* circleView_ = nullptr;
  QComboBox* planeBox_ = nullptr;
  QPushButton* createCircleButton_ = nullptr;
  QCheckBox* autoScaleBox_ = nullptr;
  QPushButton* autoScaleButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QFrame* canvasPanel_ = nullptr;
};

}  // namespace appgeo
