/*
 * Builds the Point Maker dialog around a TPointMakerEditor that holds all the data. On the left
 * are three tabbed pages of editor-backed tables and buttons, on the right the caller's canvas,
 * and Auto scale, Save and Cancel sit below. Every user action calls one editor method inside
 * GuardedSlot and then brings the widgets up to the editor: SyncAll updates the table structure,
 * the Select...InView helpers set the current cell, and UpdateControls sets button and label
 * visibility. Cell keystrokes only queue a SyncAll, so no model reset runs inside the editor's own
 * signal. The quiet_ flag marks current-cell moves made by the form, which must not reach the
 * editor as user choices.
 */
#include "modalyx/app/geoview/editor/point_maker_form.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "modalyx/app/geoview/editor/editor_tables.hpp"
#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appgeo {

using appqt::FromQt;
using appqt::GuardedSlot;
using appqt::Scaled;
using appqt::ToQt;

namespace {

// Sizes in this form are unscaled pixels that go through Scaled before use.
constexpr int kWidth = 798;
constexpr int kHeight = 666;
constexpr int kPanelWidth = 272;
constexpr std::uint32_t kCanvasBackground = 0x400000;  // 0x00BBGGRR

// A button that keeps its place in the row while hidden, so its neighbours do not move.
QPushButton* MakeButton(const char* text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Not auto-default, so Enter pressed in a cell editor does not press a dialog button.
  button->setAutoDefault(false);
  QSizePolicy policy = button->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  button->setSizePolicy(policy);
  return button;
}

// The view's focus is inside it (the view or its open cell editor).
bool HasFocusWithin(const QWidget* view) {
  const QWidget* focus = QApplication::focusWidget();
  // isAncestorOf also covers an open cell editor, which sits inside the view.
  return focus && (focus == view || view->isAncestorOf(focus));
}

}  // namespace

PointMakerForm::PointMakerForm(geometry::TUNVPointMaker& maker, common::MessageService& messages,
                               std::uint8_t& scaleGeometry, PointMakerCanvas canvas,
                               QWidget* parent)
    : QDialog(parent), maker_(maker), editor_(maker, messages, scaleGeometry) {
  setObjectName("UnvPointMakerUnit1");
  setWindowTitle("Point Maker");
  resize(Scaled(this, kWidth), Scaled(this, kHeight));
  // The canvas callbacks move into the editor, so the editor itself repaints and refocuses the
  // canvas.
  editor_.OnRepaint = std::move(canvas.repaint);
  editor_.OnAutoFocus = std::move(canvas.autoFocus);

  auto* leftPanel = new QWidget(this);
  leftPanel->setObjectName("LeftPanel");
  leftPanel->setFixedWidth(Scaled(this, kPanelWidth));
  auto* leftLayout = new QVBoxLayout(leftPanel);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QTabWidget(leftPanel);
  pages_->setObjectName("PageControl");
  leftLayout->addWidget(pages_);
  auto* nodesPage = new QWidget;
  auto* tracePage = new QWidget;
  auto* objectsPage = new QWidget;
  nodesPage->setObjectName("NodesPage");
  tracePage->setObjectName("TraceLinesPage");
  objectsPage->setObjectName("ObjectsPage");
  // The Build functions must run before the tab order and SyncAll below, which use the views and
  // buttons they create.
  BuildNodesPage(nodesPage);
  BuildTraceLinesPage(tracePage);
  BuildObjectsPage(objectsPage);
  pages_->addTab(nodesPage, "Nodes");
  pages_->addTab(tracePage, "TraceLines");
  pages_->addTab(objectsPage, "Objects");

  canvasPanel_ = new QFrame(this);
  canvasPanel_->setObjectName("CanvasPanel");
  canvasPanel_->setAutoFillBackground(true);
  QPalette palette = canvasPanel_->palette();
  palette.setColor(QPalette::Window, appqt::ColorFromBgr(kCanvasBackground));
  canvasPanel_->setPalette(palette);
  auto* canvasLayout = new QVBoxLayout(canvasPanel_);
  canvasLayout->setContentsMargins(0, 0, 0, 0);
  if (canvas.widget) canvasLayout->addWidget(canvas.widget);

  autoScaleBox_ = new QCheckBox("Auto scale", this);
  autoScaleBox_->setObjectName("AutoScaleCheckBox");
  autoScaleButton_ = MakeButton("Auto scale", "AutoScaleButton", this);
  saveButton_ = MakeButton("Save", "SaveButton", this);
  cancelButton_ = MakeButton("Cancel", "CancelButton", this);

  auto* body = new QHBoxLayout;
  body->setSpacing(Scaled(this, 4));
  body->addWidget(leftPanel);
  body->addWidget(canvasPanel_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(autoScaleBox_);
  bottom->addWidget(autoScaleButton_);
  bottom->addStretch(1);
  bottom->addWidget(saveButton_);
  bottom->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  const int margin = Scaled(this, 6);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(margin);
  layout->addLayout(body, 1);
  layout->addLayout(bottom);

  // Connected after the tabs are added, so adding the first tab does not call PageChanged.
  connect(pages_, &QTabWidget::currentChanged, this, &PointMakerForm::PageChanged);
  connect(autoScaleBox_, &QCheckBox::toggled, this, [this](bool checked) {
    GuardedSlot("PointMakerUnit.AutoScaleCheckBoxClick", [&] { editor_.SetAutoScale(checked); });
  });
  connect(autoScaleButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.AutoScaleButtonClick", [&] { editor_.AutoScaleClick(); });
  });
  connect(saveButton_, &QPushButton::clicked, this, &PointMakerForm::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &PointMakerForm::reject);

  // The tab order chains the focus stops across all three pages and the bottom row.
  setTabOrder(pages_, nodeView_);
  setTabOrder(nodeView_, deleteNodeButton_);
  setTabOrder(deleteNodeButton_, deleteAllNodesButton_);
  setTabOrder(deleteAllNodesButton_, namesView_);
  setTabOrder(namesView_, entriesView_);
  setTabOrder(entriesView_, deleteTraceButton_);
  setTabOrder(deleteTraceButton_, deleteAllTracesButton_);
  setTabOrder(deleteAllTracesButton_, gridView_);
  setTabOrder(gridView_, gridTraceBox_);
  setTabOrder(gridTraceBox_, gridName_);
  setTabOrder(gridName_, createGridButton_);
  setTabOrder(createGridButton_, circleView_);
  setTabOrder(circleView_, planeBox_);
  setTabOrder(planeBox_, createCircleButton_);
  setTabOrder(createCircleButton_, autoScaleBox_);
  setTabOrder(autoScaleBox_, autoScaleButton_);
  setTabOrder(autoScaleButton_, saveButton_);
  setTabOrder(saveButton_, cancelButton_);
  // Fills the views once before the first show; Open syncs again after editor_.Show().
  SyncAll();
  UpdateControls();
}

PointMakerForm::~PointMakerForm() {
  // Views, models and delegates read and call the editor; they go before it does, while
  // their signals still reach a whole form.
  quiet_ = true;
  // The header viewport belongs to the node view, so its filter is removed before the views go.
  if (nodeHeaderViewport_) nodeHeaderViewport_->removeEventFilter(this);
  // Members such as editor_ are destroyed before ~QObject deletes children, so the children are
  // deleted here first; QPointer reads null for any child already deleted along with another, and
  // deleting null does nothing.
  std::vector<QPointer<QObject>> children;
  for (QObject* child : this->children()) children.emplace_back(child);
  for (const QPointer<QObject>& child : children) delete child.data();
}

// The view owns neither the model nor the delegate; callers parent both to the form. Editing
// starts on a double click, the edit key, any typed key or a click on the selected cell.
QTableView* PointMakerForm::MakeTable(EditorTableModel* model, KeystrokeDelegate* delegate) {
  auto* view = new QTableView;
  view->setModel(model);
  view->setItemDelegate(delegate);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  // Every row has the same height, so a table of many nodes needs no measuring.
  QHeaderView* rows = view->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // e.g. a 15-pixel font with Scaled values 6 and 2 gives rows 21 high, at least 17.
  rows->setDefaultSectionSize(view->fontMetrics().height() + Scaled(this, 6));
  rows->setMinimumSectionSize(view->fontMetrics().height() + Scaled(this, 2));
  QHeaderView* columns = view->horizontalHeader();
  // The columns share the view's width, and the table never scrolls sideways.
  columns->setSectionResizeMode(QHeaderView::Stretch);
  columns->setHighlightSections(false);
  columns->setTextElideMode(Qt::ElideNone);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return view;
}

void PointMakerForm::SetPageMargins(QBoxLayout* layout) const {
  const int margin = Scaled(this, 4);
  layout->setContentsMargins(margin, margin, margin, margin);
}

void PointMakerForm::FitLabelColumn() {
  // Room for the highest label (at least four digits); X, Y and Z share the rest.
  const int digits = std::max<int>(
      4, static_cast<int>(std::to_string(maker_.Geometry ? maker_.Geometry->MaxLabel : 0).size()));
  const int margin =
      nodeView_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, nodeView_) + 1;
  // e.g. MaxLabel 123456 reserves the width of "000000" plus both insets; a missing geometry or
  // labels below 1000 still reserve four digits.
  const int width = nodeView_->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) +
                    2 * margin + Scaled(this, 6);
  QHeaderView* header = nodeView_->horizontalHeader();
  // Fixing column 0 leaves the Stretch mode from MakeTable to share the rest among X, Y and Z.
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->resizeSection(0, width);
}

void PointMakerForm::FitHeight(QTableView* view, int rows) {
  // Height showing exactly the given rows: header, rows at the default height, and the frame at
  // top and bottom; e.g. header 24, 4 rows of 21 and frame 1 give 110.
  const int header =
      view->horizontalHeader()->isHidden() ? 0 : view->horizontalHeader()->sizeHint().height();
  view->setFixedHeight(header + rows * view->verticalHeader()->defaultSectionSize() +
                       2 * view->frameWidth());
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void PointMakerForm::BuildNodesPage(QWidget* page) {
  // Models and delegates are children of the form, not of the views.
  nodeModel_ = new NodeTableModel(editor_, this);
  auto* delegate =
      new KeystrokeDelegate([this](const QPersistentModelIndex& cell,
                                   const QString& text) { NodeCellEdited(cell, text); },
                            this);
  nodeView_ = MakeTable(nodeModel_, delegate);
  nodeView_->setObjectName("NodeGrid");
  nodeView_->verticalHeader()->hide();
  // The header gets its mouse events on its viewport, so the filter watches it, and eventFilter
  // turns clicks into NodeHeaderClicked.
  nodeHeaderViewport_ = nodeView_->horizontalHeader()->viewport();
  nodeHeaderViewport_->installEventFilter(this);
  // NodeCurrentChanged drops moves made while quiet_ is set, so only the user's moves reach the
  // editor.
  connect(nodeView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { NodeCurrentChanged(current); });
  deleteNodeButton_ = MakeButton("Delete node", "DeleteNodeButton", page);
  deleteAllNodesButton_ = MakeButton("Delete all nodes", "DeleteAllNodesButton", page);
  connect(deleteNodeButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.DeleteNodeButtonClick", [&] {
      // After the delete, the tables follow the editor, the view takes the editor's selection, and
      // the buttons follow that.
      editor_.DeleteNodeClick();
      SyncAll();
      SelectNodeCellInView();
      UpdateControls();
    });
  });
  connect(deleteAllNodesButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.DeleteAllNodesButtonClick", [&] {
      editor_.DeleteAllNodesClick();
      SyncAll();
      SelectNodeCellInView();
      UpdateControls();
    });
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(deleteNodeButton_);
  buttons->addWidget(deleteAllNodesButton_);
  auto* layout = new QVBoxLayout(page);
  SetPageMargins(layout);
  layout->addWidget(nodeView_, 1);
  layout->addLayout(buttons);
}

void PointMakerForm::BuildTraceLinesPage(QWidget* page) {
  namesModel_ = new TraceNamesModel(editor_, this);
  entriesModel_ = new TraceEntriesModel(editor_, this);
  namesView_ =
      MakeTable(namesModel_,
                new KeystrokeDelegate([this](const QPersistentModelIndex& cell,
                                             const QString& text) { TraceNameEdited(cell, text); },
                                      this));
  entriesView_ =
      MakeTable(entriesModel_,
                new KeystrokeDelegate([this](const QPersistentModelIndex& cell,
                                             const QString& text) { TraceEntryEdited(cell, text); },
                                      this));
  namesView_->setObjectName("TraceNamesGrid");
  entriesView_->setObjectName("TraceEntriesGrid");
  // Both lists keep their space when UpdateControls hides them.
  for (QTableView* view : {namesView_, entriesView_}) {
    view->verticalHeader()->hide();
    QSizePolicy policy = view->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    view->setSizePolicy(policy);
  }
  connect(namesView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { TraceNameCurrentChanged(current); });

  // Shown instead of the lists while the editor reports the names hidden.
  traceHint_ = new QLabel("Add at least two nodes to draw trace lines.", page);
  traceHint_->setObjectName("TraceLinesHint");
  traceHint_->setWordWrap(true);
  notice_ = new QLabel(page);
  notice_->setObjectName("NoticeLabel");
  notice_->setWordWrap(true);
  QPalette palette = notice_->palette();
  // Editor notices appear in red below the lists.
  palette.setColor(QPalette::WindowText, Qt::red);
  notice_->setPalette(palette);
  deleteTraceButton_ = MakeButton("Delete traceline", "DeleteTraceButton", page);
  deleteAllTracesButton_ = MakeButton("Delete all tracelines", "DeleteAllTracesButton", page);
  connect(deleteTraceButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.EditButtonClick", [&] {
      editor_.DeleteTraceLineClick();
      SyncAll();
      SelectTraceNameInView();
      UpdateControls();
    });
  });
  connect(deleteAllTracesButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.button7click", [&] {
      editor_.DeleteAllTraceLinesClick();
      SyncAll();
      SelectTraceNameInView();
      UpdateControls();
    });
  });

  auto* lists = new QHBoxLayout;
  lists->addWidget(namesView_);
  lists->addWidget(entriesView_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(deleteTraceButton_);
  buttons->addWidget(deleteAllTracesButton_);
  auto* layout = new QVBoxLayout(page);
  SetPageMargins(layout);
  layout->addWidget(traceHint_);
  layout->addLayout(lists, 1);
  layout->addWidget(notice_);
  layout->addLayout(buttons);
}

void PointMakerForm::BuildObjectsPage(QWidget* page) {
  gridModel_ = new GridTableModel(editor_, this);
  circleModel_ = new CircleTableModel(editor_, this);
  gridView_ = MakeTable(
      gridModel_, new KeystrokeDelegate([this](const QPersistentModelIndex& cell,
                                               const QString& text) { GridCellEdited(cell, text); },
                                        this));
  circleView_ =
      MakeTable(circleModel_,
                new KeystrokeDelegate([this](const QPersistentModelIndex& cell,
                                             const QString& text) { CircleCellEdited(cell, text); },
                                      this));
  gridView_->setObjectName("GridGrid");
  circleView_->setObjectName("CircleGrid");
  // The circle table has a single unnamed column, so only its row labels show.
  circleView_->horizontalHeader()->hide();
  for (QTableView* view : {gridView_, circleView_}) {
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setHighlightSections(false);
    view->verticalHeader()->setTextElideMode(Qt::ElideNone);
    // Row labels keep a fixed height, are never elided and are centred.
    view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  }
  // Sync now so that the fitted heights count the headers' texts.
  gridModel_->Sync();
  circleModel_->Sync();
  // These tables always have 4 and 3 rows, so their heights are fitted once.
  FitHeight(gridView_, 4);
  FitHeight(circleView_, 3);

  gridTraceBox_ = new QCheckBox("Create With TraceLines", page);
  gridTraceBox_->setObjectName("GridTraceLinesCheckBox");
  gridName_ = new QLineEdit(page);
  gridName_->setObjectName("GridTraceLineNameEdit");
  // The name field keeps its place while hidden, like the buttons.
  QSizePolicy namePolicy = gridName_->sizePolicy();
  namePolicy.setRetainSizeWhenHidden(true);
  gridName_->setSizePolicy(namePolicy);
  createGridButton_ = MakeButton("Create!", "CreateGridButton", page);
  planeBox_ = new QComboBox(page);
  planeBox_->setObjectName("PlaneComboBox");
  // Items are added before the currentTextChanged connection below, so selecting "XY" at the start
  // calls no slot.
  planeBox_->addItems({"XY", "XZ", "ZY"});
  createCircleButton_ = MakeButton("Create!", "CreateCircleButton", page);

  connect(gridTraceBox_, &QCheckBox::toggled, this, [this](bool checked) {
    GuardedSlot("PointMakerUnit.GridTraceLinesClick", [&] {
      editor_.SetGridTraceLines(checked);
      UpdateControls();
    });
  });
  // textEdited is used because Open's setText on this field must not reach the editor.
  connect(gridName_, &QLineEdit::textEdited, this, [this](const QString& text) {
    GuardedSlot("PointMakerUnit.TraceLineNameChange",
                [&] { editor_.SetGridNameField(FromQt(text)); });
  });
  connect(createGridButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.CreateGridClick", [&] {
      // No SyncAll here: PageChanged refills and syncs the node table when its page is entered.
      editor_.CreateGridClick();
      UpdateControls();
    });
  });
  connect(planeBox_, &QComboBox::currentTextChanged, this, [this](const QString& plane) {
    GuardedSlot("PointMakerUnit.EditPlain", [&] {
      editor_.SetPlane(FromQt(plane));
      UpdateControls();
    });
  });
  connect(createCircleButton_, &QPushButton::clicked, this, [this] {
    GuardedSlot("PointMakerUnit.CreateCircleClick", [&] {
      editor_.CreateCircleClick();
      UpdateControls();
    });
  });

  auto* grid = new QGroupBox("Grid", page);
  grid->setObjectName("GridGroup");
  auto* gridLayout = new QVBoxLayout(grid);
  SetPageMargins(gridLayout);
  gridLayout->addWidget(gridView_);
  gridLayout->addWidget(gridTraceBox_);
  gridLayout->addWidget(gridName_);
  auto* gridButtons = new QHBoxLayout;
  gridButtons->addStretch(1);
  gridButtons->addWidget(createGridButton_);
  gridLayout->addLayout(gridButtons);

  auto* circle = new QGroupBox("Circle", page);
  circle->setObjectName("CircleGroup");
  auto* circleLayout = new QVBoxLayout(circle);
  SetPageMargins(circleLayout);
  circleLayout->addWidget(circleView_);
  auto* circleButtons = new QHBoxLayout;
  circleButtons->addWidget(planeBox_);
  circleButtons->addStretch(1);
  circleButtons->addWidget(createCircleButton_);
  circleLayout->addLayout(circleButtons);

  auto* layout = new QVBoxLayout(page);
  SetPageMargins(layout);
  layout->addWidget(grid);
  layout->addWidget(circle);
  layout->addStretch(1);
}

// ---- Opening and closing ----

int PointMakerForm::Execute() {
  // Centres on the owner's top-level frame; e.g. a frame centred at (640, 400) and a 798x666
  // dialog give a top-left of (241, 67).
  if (QWidget* owner = parentWidget()) {
    const QRect area = owner->window()->frameGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // Modal: returns the result once accept or reject closes the dialog.
  return exec();
}

void PointMakerForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window;
  // only a show made by the program opens the editor.
  if (!event->spontaneous()) Open();
}

void PointMakerForm::Open() {
  GuardedSlot("PointMakerUnit.FormShow", [&] {
    // The editor prepares its state before the widgets read it.
    editor_.Show();
    {
      // The blockers keep these setters from calling PageChanged, SetAutoScale or
      // SetGridTraceLines, and they lift at the end of the scope, before SyncAll.
      const QSignalBlocker pagesBlocker(pages_);
      const QSignalBlocker scaleBlocker(autoScaleBox_);
      const QSignalBlocker gridBoxBlocker(gridTraceBox_);
      pages_->setCurrentIndex(0);
      autoScaleBox_->setChecked(editor_.AutoScale());
      gridTraceBox_->setChecked(editor_.GridTraceLinesChecked);
      gridName_->setText(ToQt(editor_.GridNameField));
    }
    SyncAll();
    // The first node's X is ready for typing; "Delete node" waits for the user's choice.
    quiet_ = true;
    // Model column 1 of row 0 is the first node's X; quiet_ keeps this move from reaching
    // SelectNodeCell.
    nodeView_->setCurrentIndex(nodeModel_->index(0, 1));
    quiet_ = false;
    nodeView_->setFocus();
    UpdateControls();
    // opened_ makes Save or Cancel run only for a dialog that Open has completed, and at most once
    // per Open.
    opened_ = true;
  });
}

void PointMakerForm::accept() {
  GuardedSlot("PointMakerUnit.SaveButtonClick", [&] {
    if (opened_) editor_.Save();
    opened_ = false;
  });
  QDialog::accept();
}

void PointMakerForm::reject() {
  GuardedSlot("PointMakerUnit.CancelButtonClick", [&] {
    if (opened_) editor_.Cancel();
    opened_ = false;
  });
  QDialog::reject();
}

// ---- Keeping the views up to the editor ----

void PointMakerForm::ScheduleSync() {
  // Keystrokes arriving before the event loop runs again share one queued SyncAll.
  if (syncQueued_) return;
  syncQueued_ = true;
  // Queued so that any model reset happens after the cell editor's textEdited signal has returned.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before syncing, so edits that arrive during this sync queue a new one.
        syncQueued_ = false;
        GuardedSlot("PointMakerUnit.Refresh", [&] { SyncAll(); });
      },
      Qt::QueuedConnection);
}

void PointMakerForm::SyncAll() {
  struct Table {
    EditorTableModel* model;
    QTableView* view;
  };
  // A null model, as before the pages are built, is skipped.
  for (const Table& table : {Table{nodeModel_, nodeView_}, Table{namesModel_, namesView_},
                             Table{entriesModel_, entriesView_}, Table{gridModel_, gridView_},
                             Table{circleModel_, circleView_}}) {
    if (!table.model) continue;
    // Focus and current cell are read before Sync, because a reset clears both.
    const bool focused = table.view && HasFocusWithin(table.view);
    const QModelIndex before = table.view ? table.view->currentIndex() : QModelIndex();
    // A reset moves the view's current cell on its own (to the first cell, when the focus
    // comes back from the closed cell editor); that is no choice of the user.
    quiet_ = true;
    const bool reset = table.model->Sync();
    quiet_ = false;
    // Row inserts and removals keep the view's current cell; only a reset needs it restored.
    if (!reset || !table.view) continue;
    // Filled anew: the same place stays current (or the last row when it is gone), and the
    // table keeps the focus its cell editor had.
    if (table.view == nodeView_) {
      // A new filling may change the highest label, so the label column is fitted again.
      FitLabelColumn();
      SelectNodeCellInView();
    } else if (table.view == namesView_) {
      SelectTraceNameInView();
    } else if (before.isValid() && table.model->rowCount() > 0) {
      // e.g. current row 7 in a table now 5 rows long becomes row 4, in the same column.
      const int row = std::min(before.row(), table.model->rowCount() - 1);
      table.view->setCurrentIndex(table.model->index(row, before.column()));
    }
    // Puts the focus back where it was, wherever it went when the open editor was destroyed.
    if (focused) table.view->setFocus();
  }
}

void PointMakerForm::SelectNodeCellInView() {
  const int rows = nodeModel_->rowCount();
  if (rows == 0) return;
  // Editor rows include the header row, so editor row r is model row r - 1; e.g. SelectedRow 0 and
  // SelectedColumn 2 give model cell (0, 2).
  const int row = std::clamp(static_cast<int>(editor_.SelectedRow) - 1, 0, rows - 1);
  const int column = std::clamp(static_cast<int>(editor_.SelectedColumn), 0, 3);
  quiet_ = true;
  nodeView_->setCurrentIndex(nodeModel_->index(row, column));
  quiet_ = false;
}

void PointMakerForm::SelectTraceNameInView() {
  const int rows = namesModel_->rowCount();
  if (rows == 0) return;
  // Row 0 without trace lines; otherwise SelectedTrace, capped at the last row.
  const int row =
      editor_.HasTraceLines() ? std::min(static_cast<int>(editor_.SelectedTrace), rows - 1) : 0;
  quiet_ = true;
  namesView_->setCurrentIndex(namesModel_->index(row, 0));
  quiet_ = false;
}

void PointMakerForm::UpdateControls() {
  deleteNodeButton_->setVisible(editor_.DeleteNodeVisible);
  // The button can be visible but disabled while the selected row is not a node row.
  deleteNodeButton_->setEnabled(editor_.IsNodeRow(editor_.SelectedRow));

  traceHint_->setVisible(!editor_.NamesVisible);
  namesView_->setVisible(editor_.NamesVisible);
  // Entries show only while the names show too.
  entriesView_->setVisible(editor_.NamesVisible && editor_.EntriesVisible);
  QString notice = ToQt(editor_.Notice);
  // Carriage returns are removed, so "\r\n" line ends in the editor's notice become single line
  // breaks.
  notice.remove(QLatin1Char('\r'));
  notice_->setText(notice);
  notice_->setVisible(!notice.isEmpty());
  deleteTraceButton_->setVisible(editor_.DeleteTraceVisible);
  deleteAllTracesButton_->setVisible(editor_.NamesVisible);
  deleteAllTracesButton_->setEnabled(editor_.HasTraceLines());

  createGridButton_->setEnabled(editor_.GridCreateEnabled);
  gridName_->setVisible(editor_.GridNameVisible);
  createCircleButton_->setEnabled(editor_.CircleCreateEnabled);
}

// ---- Nodes page ----

void PointMakerForm::NodeCellEdited(const QModelIndex& cell, const QString& text) {
  GuardedSlot("PointMakerUnit.NodeTabSetEditText", [&] {
    // After a filling the old rows' editor waits for its removal; its keys are not taken.
    if (nodeModel_->Stale()) return;
    // Model row r is editor row r + 1, because editor row 0 is the header; columns match one to
    // one.
    editor_.EditPoints(static_cast<std::size_t>(cell.row()) + 1,
                       static_cast<std::size_t>(cell.column()), FromQt(text));
    UpdateControls();
    // The edit may change the table's rows; the queued sync shows them after this signal returns.
    ScheduleSync();
  });
}

void PointMakerForm::NodeCurrentChanged(const QModelIndex& current) {
  // Skips moves the form makes itself and the invalid index a reset leaves.
  if (quiet_ || !current.isValid()) return;
  GuardedSlot("PointMakerUnit.NodeTabSelectCell", [&] {
    editor_.SelectNodeCell(static_cast<std::size_t>(current.row()) + 1,
                           static_cast<std::size_t>(current.column()));
    UpdateControls();
  });
}

void PointMakerForm::NodeHeaderClicked(int column) {
  GuardedSlot("PointMakerUnit.NodeTabSelectCell", [&] {
    if (column < 0) return;
    // Editor row 0 is the header row; SelectNodeCellInView then puts the view on model row 0 of
    // that column.
    editor_.SelectNodeCell(0, static_cast<std::size_t>(column));
    SelectNodeCellInView();
    nodeView_->setFocus();
    UpdateControls();
  });
}

bool PointMakerForm::eventFilter(QObject* watched, QEvent* event) {
  // A click on the node table's header row selects the first row instead of a column.
  if (watched && watched == nodeHeaderViewport_) {
    // A press or double click of any button is consumed, and only the left button selects, so the
    // header never selects a whole column itself.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        NodeHeaderClicked(
            nodeView_->horizontalHeader()->logicalIndexAt(mouse->position().toPoint()));
      }
      return true;
    }
    // Releases and moves are consumed as well, so the header starts no drag or selection of its
    // own.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- TraceLines page ----

void PointMakerForm::TraceNameEdited(const QModelIndex& cell, const QString& text) {
  GuardedSlot("PointMakerUnit.EditTraceLines", [&] {
    if (namesModel_->Stale()) return;
    editor_.EditTraceName(static_cast<std::size_t>(cell.row()) + 1, FromQt(text));
    UpdateControls();
    ScheduleSync();
  });
}

void PointMakerForm::TraceNameCurrentChanged(const QModelIndex& current) {
  if (quiet_ || !current.isValid()) return;
  GuardedSlot("PointMakerUnit.TraceLinesSelectCell", [&] {
    // Model row r is trace r + 1, and the entries table syncs at once to show the chosen trace's
    // entries.
    editor_.SelectTraceLine(static_cast<std::size_t>(current.row()) + 1);
    entriesModel_->Sync();
    UpdateControls();
  });
}

void PointMakerForm::TraceEntryEdited(const QModelIndex& cell, const QString& text) {
  GuardedSlot("PointMakerUnit.TraceNodeEdit", [&] {
    if (entriesModel_->Stale()) return;
    editor_.TraceNodeEdit(static_cast<std::size_t>(cell.row()) + 1, FromQt(text));
    UpdateControls();
    ScheduleSync();
  });
}

// ---- Objects page ----

void PointMakerForm::GridCellEdited(const QModelIndex& cell, const QString& text) {
  GuardedSlot("PointMakerUnit.EditGrid", [&] {
    // Grid and circle cells map directly to editor indices, and their tables never change size, so
    // no sync is queued.
    editor_.EditGridCell(static_cast<std::size_t>(cell.row()),
                         static_cast<std::size_t>(cell.column()), FromQt(text));
    UpdateControls();
  });
}

void PointMakerForm::CircleCellEdited(const QModelIndex& cell, const QString& text) {
  GuardedSlot("PointMakerUnit.EditCircle", [&] {
    editor_.EditCircleCell(static_cast<std::size_t>(cell.row()), FromQt(text));
    UpdateControls();
  });
}

// ---- Pages ----

void PointMakerForm::PageChanged(int page) {
  GuardedSlot("PointMakerUnit.PageControlChange", [&] {
    // page is the new tab index: 0 Nodes, 1 TraceLines, 2 Objects, in the order the constructor
    // adds them.
    editor_.PageChange();
    // Nodes made on the other pages show up when the node table is entered.
    if (page == 0) editor_.FillNodeTable();
    SyncAll();
    if (page == 0) SelectNodeCellInView();
    // The names selection is restored on every page change, not only for the TraceLines page.
    SelectTraceNameInView();
    UpdateControls();
  });
}

}  // namespace appgeo
