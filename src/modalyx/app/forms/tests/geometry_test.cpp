// The test geometry in the main window: its panel on the set-up and analysis pages with the
// arrows of each, the universal-file menu entries, and the animation, which must let go of
// the nodes before anything edits or replaces them and when its page is left.
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"
#include "modalyx/app/geoview/geometry_view.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/graphs/graph_widget.hpp"
#include "simhost/setup_file.hpp"

namespace appforms::testing {
namespace {

using common::MessageAnswer;

class MainFormGeometry : public FormRig {
 protected:
  void SetUp() override {
    FormRig::SetUp();
    hostOptions.defaultSetup = simhost::LoadSetupFile(EXAMPLES_DIR "/plate-lab.qls");
  }
  appgeo::GeometryView& View() { return form->GeometryView(); }
  const geometry::TUNVImport& Geometry() { return View().Geometry(); }
  void ImportPlate() {
    emit Find<QMenu>("ImportMenu")->aboutToShow();
    dialogs.answers = {std::string(EXAMPLES_DIR "/plate.unv")};
    Action("ImportGeometry")->trigger();
    ASSERT_EQ(Geometry().MaxLabel, 9);
  }
  // A roving-hammer set of results: excitation at every node in Z, response at node 1, the
  // value at line 10 growing with the node number.
  void AddResults() {
    auto& results = form->Project().Results;
    for (int node = 1; node <= 9; ++node) {
      project::TFRFResult& r = results.AddItem();
      r.SetSize(40, true);
      r.FreqStep = 2;
      r.Excitation.point = node;
      r.Excitation.direction = 'Z';
      r.Response.point = 1;
      r.Response.direction = 'Z';
      r.Response.sign = node == 5 ? '-' : '+';
      for (int k = 0; k < 40; ++k) {
        r.Re[k] = k == 10 ? 0.1f * node : 0.0f;
        r.Im[k] = k == 10 ? 0.2f * node : 0.01f;
      }
    }
    form->Project().AddMIFData();
  }
  std::vector<std::array<double, 3>> Positions() {
    std::vector<std::array<double, 3>> positions;
    for (int label = 1; label <= Geometry().MaxLabel; ++label) {
      const geometry::TNode* n = Geometry().Node(label);
      positions.push_back(n ? std::array{n->X, n->Y, n->Z} : std::array{0.0, 0.0, 0.0});
    }
    return positions;
  }
};

TEST_F(MainFormGeometry, PanelMovesBetweenTheSetupAndAnalysisPagesWithTheirArrows) {
  Start();
  ImportPlate();
  QWidget* panel = View().Panel();
  EXPECT_FALSE(panel->isVisible()) << "imported on the empty page: no panel, and no window";
  ClickPage("FRFSetupToolButton");
  QApplication::processEvents();
  ASSERT_EQ(Page(), appshell::kPointsSetupPage);
  EXPECT_TRUE(Find<QWidget>("PointsGeometrySlot")->isAncestorOf(panel));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_GT(panel->width(), 200);
  // The example's channels: the hammer at 1Z+ (yellow), the accelerometer at 1Z+ (lime).
  ASSERT_EQ(Geometry().Arrows.size(), 2u);
  EXPECT_EQ(Geometry().Arrows[0].Colour, appgeo::kExcitationArrowColour);
  EXPECT_EQ(Geometry().Arrows[1].Colour, appgeo::kResponseArrowColour);
  EXPECT_EQ(Geometry().Arrows[0].Direction, 3);

  AddResults();
  ClickPage("AnalyseButton");
  QApplication::processEvents();
  ASSERT_EQ(Page(), appshell::kAnalysePage);
  EXPECT_TRUE(form->AnalysisPage().isAncestorOf(panel));
  EXPECT_GT(panel->height(), 150);
  EXPECT_TRUE(panel->isVisible());
  ASSERT_EQ(Geometry().Arrows.size(), 18u) << "one pair per result";
  EXPECT_EQ(Geometry().Arrows[8].Node, 5);
  EXPECT_EQ(Geometry().Arrows[9].Direction, -3) << "result 5's response sign";
  EXPECT_EQ(Geometry().Arrows[9].Colour, common::CurveColor(4));

  // The canvas paints the plate: a ring pixel at every node.
  const QImage& picture = static_cast<appgeo::GeoCanvasWidget*>(panel)->Picture();
  const qreal dpr = picture.devicePixelRatio();
  for (int label = 1; label <= 9; ++label) {
    const geometry::TNode* n = Geometry().Node(label);
    bool ring = false;
    for (int dx = -4; dx <= 4 && !ring; ++dx) {
      for (int dy = -4; dy <= 4 && !ring; ++dy) {
        const QPoint p(qRound((n->ScreenX + dx) * dpr), qRound((n->ScreenY + dy) * dpr));
        ring = picture.rect().contains(p) && picture.pixelColor(p) != QColor(0, 0, 0x40);
      }
    }
    EXPECT_TRUE(ring) << "node " << label << " at " << n->ScreenX << ", " << n->ScreenY << " in "
                      << picture.width() << " x " << picture.height();
  }

  ClickPage("SetupButton");
  emit Find<QMenu>("ImportMenu")->aboutToShow();
  EXPECT_FALSE(Action("ImportGeometry")->isEnabled()) << "not on the channel set-up page";
  emit Find<QMenu>("ExportMenu")->aboutToShow();
  EXPECT_FALSE(Action("ExportFRF")->isEnabled()) << "functions only on the analysis page";
}

TEST_F(MainFormGeometry, TheAnimationLetsGoOfTheNodesBeforeEditsReloadsAndLeavingThePage) {
  Start();
  ImportPlate();
  AddResults();
  ClickPage("AnalyseButton");
  const auto rest = Positions();
  appgeo::GeometryAnimation& animation = View().Animation();

  View().AnimateAction()->trigger();
  ASSERT_TRUE(View().Timer().isActive());
  EXPECT_EQ(View().AnimateAction()->text(), "Stop");
  EXPECT_FALSE(View().MaxShapeAction()->isEnabled());
  QTest::qWait(120);  // the 40 ms timer draws on its own
  EXPECT_NE(Positions(), rest);

  // An edit from the pop-up menu stops it first: the added node stays where it was put.
  textInput.answers = {"20;1;2;3"};
  messages.answers = {MessageAnswer::kNo};
  View().Menu().AddNode();
  EXPECT_FALSE(View().Timer().isActive());
  animation.Tick();
  ASSERT_NE(Geometry().Node(20), nullptr);
  EXPECT_EQ(Geometry().Node(20)->X, 1.0);
  auto restWithNew = rest;
  restWithNew.resize(20, {0, 0, 0});
  restWithNew[19] = {1, 2, 3};
  EXPECT_EQ(Positions(), restWithNew) << "every node back bit for bit";

  // A reload while the maximum shape is shown.
  View().MaxShapeAction()->trigger();
  EXPECT_EQ(View().MaxShapeAction()->text(), "Reset");
  EXPECT_NE(Positions(), restWithNew);
  emit Find<QMenu>("ImportMenu")->aboutToShow();
  dialogs.answers = {std::string(EXAMPLES_DIR "/plate.unv")};
  Action("ImportGeometry")->trigger();
  EXPECT_FALSE(animation.MaxShapeShown());
  EXPECT_EQ(Positions(), rest);

  // Leaving the page.
  View().AnimateAction()->trigger();
  QTest::qWait(90);
  ClickPage("FRFSetupToolButton");
  EXPECT_FALSE(View().Timer().isActive());
  EXPECT_EQ(Positions(), rest);
}

TEST_F(MainFormGeometry, FunctionExportsAskBeforeOverwritingAndImportKeepsTheGeometry) {
  Start();
  ImportPlate();
  AddResults();
  ClickPage("AnalyseButton");
  const std::string file = (folder / "frf.unv").string();
  dialogs.answers = {file, file};
  emit Find<QMenu>("ExportMenu")->aboutToShow();
  Action("ExportFRF")->trigger();
  messages.answers = {MessageAnswer::kNo};
  Action("ExportCoherence")->trigger();
  EXPECT_EQ(LastMessage(), appgeo::kOverwriteOrAppendQuestion);
  const std::string text = Bytes(file);
  std::size_t datasets = 0;
  for (auto at = text.find("    58\r\n"); at != std::string::npos; at = text.find("    58\r\n", at + 1))
    ++datasets;
  EXPECT_EQ(datasets, 18u) << "FRFs, then the coherences appended";

  // Reading the functions back replaces the results but not the geometry shown.
  dialogs.answers = {file};
  messages.answers = {MessageAnswer::kOk};
  Action("ImportFunctions")->trigger();
  EXPECT_EQ(form->Project().Results.Count(), 9);
  EXPECT_EQ(Geometry().MaxLabel, 9);
  EXPECT_EQ(Page(), appshell::kAnalysePage);
}

TEST_F(MainFormGeometry, NewGeometryOpensTheEditorWhereSaveKeepsAndCancelRestores) {
  Start();
  ImportPlate();
  // "New geometry" from the empty page: the set-up page with the editor over it; a 2 × 2 × 2
  // grid made there and saved.
  bool editorSeen = false;
  QTimer::singleShot(0, [&] {
    QWidget* editor = QApplication::activeModalWidget();
    ASSERT_NE(editor, nullptr);
    editorSeen = editor->windowTitle() == "Point Maker";
    QTest::mouseClick(editor->findChild<QAbstractButton*>("CreateGridButton"), Qt::LeftButton);
    QTest::mouseClick(editor->findChild<QAbstractButton*>("SaveButton"), Qt::LeftButton);
  });
  Action("NewGeometry")->trigger();
  EXPECT_TRUE(editorSeen);
  EXPECT_EQ(Page(), appshell::kPointsSetupPage);
  EXPECT_EQ(form->Project().GeometryFile, (fs::path(form->Project().SetupFolder) / "empty.unv").string());
  ASSERT_EQ(Geometry().MaxLabel, 8);
  EXPECT_TRUE(View().Panel()->isVisible());

  // "Edit.." of the pop-up: everything deleted there, then Cancel brings it back.
  QTimer::singleShot(0, [&] {
    QWidget* editor = QApplication::activeModalWidget();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->findChild<QAbstractButton*>("DeleteAllNodesButton"),
                      Qt::LeftButton);
    QTest::mouseClick(editor->findChild<QAbstractButton*>("CancelButton"), Qt::LeftButton);
  });
  View().PopupMenu()->findChild<QAction*>("EditGeometry1")->trigger();
  EXPECT_EQ(Geometry().MaxLabel, 8);
  EXPECT_NE(Geometry().Node(8), nullptr);
}

TEST_F(MainFormGeometry, CircleFitToggleAndDisplayClicksRebuildTheShapes) {
  Start();
  ImportPlate();
  AddResults();
  ClickPage("AnalyseButton");
  appanalysis::AnalysisPage& page = form->AnalysisPage();
  appgeo::GeometryAnimation& animation = View().Animation();
  View().AnimateAction()->trigger();
  for (int i = 0; i < 3; ++i) animation.Tick();
  ASSERT_GT(animation.Animation().AnimPhase, 0.0f);
  page.CircleFitAction()->trigger();
  EXPECT_TRUE(page.CircleFitMode());
  EXPECT_EQ(animation.Animation().AnimPhase, 0.0f) << "restarted with new shapes";
  EXPECT_TRUE(View().Timer().isActive());
  page.CircleFitAction()->trigger();
  View().AnimateAction()->trigger();

  // The maximum shape at line 10 (the large values), then a click on line 5 of the display
  // draws the shape of that line: there every node has the same value.
  graphs::GraphWidget* display = page.GraphView();
  const auto pick = [&](int line) {
    for (int attempt = 0; attempt < 2 && page.Graph().SelectedLine != line; ++attempt) {
      display->Picture();
      const graphs::Point at = page.Graph().LowerPos.At(1, line);
      const QPointF local(at.x, at.y), global(display->mapToGlobal(local));
      QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, {});
      QCoreApplication::sendEvent(display, &move);
      QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                        {});
      QCoreApplication::sendEvent(display, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                          Qt::NoButton, {});
      QCoreApplication::sendEvent(display, &release);
    }
    ASSERT_EQ(page.Graph().SelectedLine, line);
  };
  pick(10);
  View().MaxShapeAction()->trigger();
  ASSERT_TRUE(animation.MaxShapeShown());
  EXPECT_FLOAT_EQ(animation.Animation().Anims[8].Im, 0.2f * 9);
  pick(5);
  EXPECT_TRUE(animation.MaxShapeShown());
  EXPECT_FLOAT_EQ(animation.Animation().Anims[8].Im, 0.01f) << "the shape of the new line";
}

}  // namespace
}  // namespace appforms::testing
