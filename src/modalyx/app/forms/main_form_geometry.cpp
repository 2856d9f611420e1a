// The main window's part of the test geometry: the geometry view and its panel on the
// points-setup and analysis pages, the universal-file menu entries, the analysis page's
// requests (arrows, restarts of the animation, re-measure).
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/forms/guarded.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/forms/qt_services.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"
#include "modalyx/app/geoview/geometry_view.hpp"
#include "modalyx/app/setup/options_panel.hpp"

namespace appforms {

namespace {

// The room the points-setup page keeps for the channel grid beside the geometry.
constexpr int kGridRoom = 350;

// addWidget reparents the panel, taking it out of whatever held it before, for example the
// analysis page. The slot must have a layout. A panel that is already in the slot is left alone.
void PlaceInSlot(QWidget* slot, QWidget* panel) {
  if (panel->parentWidget() == slot) return;
  slot->layout()->addWidget(panel);
}

}  // namespace

// When no text input is given, the window owns a Qt one and writes it back into services_, so
// every later user gets the same object. The view is created before the pages, so these lambdas
// check analysisPage_ and return false or 0.0 while it is null.
void TMainForm::CreateGeometryView() {
  if (!services_.textInput) {
    ownTextInput_ = std::make_unique<QtTextInput>(this);
    services_.textInput = ownTextInput_.get();
  }
  appgeo::GeometryViewServices view;
  view.project = project_.get();
  view.messages = services_.messages;
  view.input = services_.textInput;
  view.dialogs = services_.fileDialogs;
  view.window = this;
  view.circleFitMode = [this] { return analysisPage_ && analysisPage_->CircleFitMode(); };
  view.selectedFrequency = [this] {
    return analysisPage_ ? analysisPage_->SelectedFrequency() : 0.0f;
  };
  appgeo::GeometryFileHooks hooks;
  hooks.currentPage = [this] { return pages_->CurrentPage(); };
  // Presses the page's button and then goes through ChangePage, so a request made during a replay
  // is deferred like any other.
  hooks.showPage = [this](int page) {
    PressPageButton(page);
    ChangePage(page);
  };
  hooks.scaleGeometryPanel = [this] { ScaleGeometryPanel(); };
  // These two hooks dereference analysisPage_ directly, so they may only run once the analysis
  // page has been built.
  hooks.clearAnalysis = [this] { return analysisPage_->ClearAnalysis(); };
  hooks.updateAnalysis = [this] { analysisPage_->Update(); };
  geometryView_ = std::make_unique<appgeo::GeometryView>(std::move(view), std::move(hooks));
  geometryView_->AddPageArrows = [this] { AddPageArrows(); };
  // Any change of the geometry re-runs the panel placement and sizing.
  geometryView_->OnGeometryChanged = [this] { ScaleGeometryPanel(); };
}

// Each analysis update redraws the result arrows and refreshes which geometry menu entries are
// enabled. Circle-fit changes and display clicks make the animation take up the changed shapes.
void TMainForm::ConnectAnalysisPage() {
  appanalysis::AnalysisPageLogic& logic = analysisPage_->Logic();
  logic.OnAnalysisUpdated = [this] {
    geometryView_->ShowAnalysisArrows(project_->Results);
    UpdateGeometryMenus();
  };
  logic.OnCircleFitChanged = [this] { geometryView_->Animation().ShapesChanged(); };
  logic.OnDisplayClicked = [this] { geometryView_->Animation().ShapesChanged(); };
  logic.OnRemeasure = [this](const modal::RemeasureRequest& request) { Remeasure(request); };
  geometryView_->AddToToolBar(analysisPage_->ToolBar());
  geometryView_->ApplyMenuStyle(analysisPage_->ClipboardMenu());
}

void TMainForm::BuildGeometryMenus() {
  appgeo::GeometryFileCommands& files = geometryView_->Files();
  // Makes a named action whose body runs inside Guarded under the given place name. The bodies
  // capture files by reference; these are the commands owned by geometryView_.
  const auto add = [this](QMenu* menu, const char* caption, const char* name, const char* place,
                          std::function<void()> body) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [place, body] { Guarded(place, body); });
    return action;
  };
  importGeometryAction_ = add(importMenu_, "Geometry...", "ImportGeometry",
                              "MainForm.ImportGeometryClick", [&files] { files.ImportGeometry(); });
  importFunctionsAction_ =
      add(importMenu_, "Measured functions...", "ImportFunctions", "MainForm.ImportUFFClick",
          [&files] { files.ImportFunctions(); });
  add(exportMenu_, "Geometry...", "ExportGeometry", "MainForm.ExportGeometryClick",
      [&files] { files.ExportGeometry(); });
  exportMenu_->addSeparator();
  const struct {
    const char* caption;
    const char* name;
    int kind;
  } exports[] = {{"FRF data...", "ExportFRF", geometry::kUffFrf},
                 {"Coherence...", "ExportCoherence", geometry::kUffCoherence},
                 {"Excitation data...", "ExportExcitation", geometry::kUffExcitation},
                 {"All data...", "ExportAll", -1}};
  // A kind of -1 stands for exporting all data. Every other kind is cast to UffKind.
  for (const auto& e : exports) {
    const int kind = e.kind;
    exportFunctionActions_.push_back(
        add(exportMenu_, e.caption, e.name, "MainForm.ExportDataClick", [&files, kind] {
          if (kind < 0) {
            files.ExportAllData();
          } else {
            files.ExportFunctions(static_cast<geometry::UffKind>(kind));
          }
        }));
  }
  // "New geometry" is put just before the Import submenu in its parent, and only if that parent is
  // a QMenu.
  QMenu* file = importMenu_->parentWidget() ? qobject_cast<QMenu*>(importMenu_->parentWidget())
                                            : nullptr;
  if (file) {
    QAction* newGeometry = new QAction("New geometry", file);
    newGeometry->setObjectName("NewGeometry");
    connect(newGeometry, &QAction::triggered, this, [&files] {
      Guarded("MainForm.NewGeometryClick", [&files] { files.NewGeometry(); });
    });
    file->insertAction(importMenu_->menuAction(), newGeometry);
  }
  // Enablement depends on the page, so it is refreshed each time either menu opens, and once now.
  for (QMenu* menu : {importMenu_, exportMenu_}) {
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateGeometryMenus(); });
  }
  UpdateGeometryMenus();
}

// The export-function actions and the view's own export action share one check. The
// import-functions and export-geometry actions are not touched here.
void TMainForm::UpdateGeometryMenus() {
  const int page = pages_->CurrentPage();
  const appgeo::GeometryFileCommands& files = geometryView_->Files();
  importGeometryAction_->setEnabled(files.ImportGeometryEnabled(page));
  for (QAction* action : exportFunctionActions_) {
    action->setEnabled(files.ExportFunctionsEnabled(page));
  }
  geometryView_->ExportAction()->setEnabled(files.ExportFunctionsEnabled(page));
}

void TMainForm::ScaleGeometryPanel() {
  // CreateGeometryView's hooks can fire before the pages exist. Without these checks, the slot,
  // the analysis page or the page machine would be dereferenced while still null.
  if (!pointsGeometrySlot_ || !analysisPage_ || !pages_) return;  // still being built
  QWidget* panel = geometryView_->Panel();
  const bool named = !project_->GeometryFile.empty();
  const int page = pages_->CurrentPage();
  pointsGeometrySlot_->setVisible(named);
  // "named" means the project names a geometry file. On the points page the panel moves into its
  // slot. On the analysis page the panel is handed over, or null is passed when there is no
  // geometry.
  if (page == appshell::kPointsSetupPage && named) {
    PlaceInSlot(pointsGeometrySlot_, panel);
  } else if (page == appshell::kAnalysePage) {
    analysisPage_->SetGeometryView(named ? panel : nullptr);
  }
  // Shown only inside one of the two pages; without a parent it would open as a window.
  const bool placed = panel->parentWidget() != nullptr;
  panel->setVisible(named && placed);
  if (!named || !placed) return;
  SizeGeometryPanel();
  // A page entered just now gets its final size when the event loop lays it out.
  QTimer::singleShot(0, this, [this] {
    Guarded("MainForm.ScaleGeometryPanel", [this] {
      if (!project_->GeometryFile.empty()) SizeGeometryPanel();
    });
  });
}

// Points page example at 96 dpi: with options 300 and total 1200, the geometry gets max(200, 550)
// = 550 and the grid 350. With a total of 700, the geometry gets the 200 minimum and the grid 200.
// On the analysis page, the layout is activated so the height is current; a total of 900 splits
// into 600 and 300. Both pages end with AutoFocus.
void TMainForm::SizeGeometryPanel() {
  const int page = pages_->CurrentPage();
  if (page == appshell::kPointsSetupPage) {
    // The geometry takes what the parameters and the channel grid leave.
    const int options = pointsSplitter_->sizes().value(0);
    const int total = pointsSplitter_->width();
    const int geometryWidth = std::max(Scaled(200), total - options - Scaled(kGridRoom));
    pointsSplitter_->setSizes({options, geometryWidth, total - options - geometryWidth});
  } else if (page == appshell::kAnalysePage) {
    // Half the height of the results graph above it.
    if (auto* splitter = analysisPage_->findChild<QSplitter*>("AnalysisSplitter")) {
      if (analysisPage_->layout()) analysisPage_->layout()->activate();
      const int total = splitter->height();
      splitter->setSizes({total - total / 3, total / 3});
    }
  }
  geometryView_->AutoFocus();
}

// The analysis page shows the result arrows; every other page shows the channel arrows from calc_.
void TMainForm::AddPageArrows() {
  if (pages_->CurrentPage() == appshell::kAnalysePage) {
    geometryView_->ShowAnalysisArrows(project_->Results);
  } else {
    geometryView_->ShowChannelArrows(calc_);
  }
}

// Only the first excitation and the first response entry change. An empty list is left as it is.
// The page change then goes through ChangePage, so it waits for a replay to return.
void TMainForm::Remeasure(const modal::RemeasureRequest& request) {
  if (!calc_.ExcEntries.empty()) {
    engine::TChListEntry& exc = *calc_.ExcEntries.front();
    exc.Point = request.excitation.point;
    exc.Direction = request.excitation.direction;
    exc.Sign = request.excitation.sign;
  }
  if (!calc_.RespEntries.empty()) {
    engine::TChListEntry& resp = *calc_.RespEntries.front();
    resp.Point = request.response.point;
    resp.Direction = request.response.direction;
    resp.Sign = request.response.sign;
  }
  PressPageButton(appshell::kMeasurePage);
  ChangePage(appshell::kMeasurePage);
}

}  // namespace appforms
