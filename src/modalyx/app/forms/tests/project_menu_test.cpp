// The project menu, the recent files, the general settings and help, through the window.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitter>

#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/shell/help_actions.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/app/shell/project_actions.hpp"
#include "modalyx/engine/frf_items.hpp"

namespace appforms::testing {
namespace {

// Rig for the project menu tests, with helpers for saving under a name, reading the recent list
// and choosing combo items.
class MainFormProject : public FormRig {
 protected:
  // Queues the path as the answer to the next file dialog, triggers Save as, and returns the path
  // for later checks. The file always lands in the rig folder's setups directory.
  std::string SaveAs(const std::string& name) {
    const std::string path = (folder / "setups" / name).string();
    dialogs.answers.push_back(path);
    Action("Saveprojectas1")->trigger();
    return path;
  }
  // Reads the captions of the four recent-file actions in menu order. All four actions must exist.
  std::vector<std::string> RecentCaptions() const {
    std::vector<std::string> captions;
    for (const char* name : {"Recent1Menu", "Recent2Menu", "Recent3Menu", "Recent4Menu"}) {
      captions.push_back(form->findChild<QAction*>(name)->text().toStdString());
    }
    return captions;
  }
  // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
  // signal is emitted by hand. A failed ASSERT here returns only from this helper.
  void Choose(const char* comboName, const char* item) {
    auto* combo = Find<QComboBox>(comboName);
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << item;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
};

TEST_F(MainFormProject, SavedProjectReopensFromTheRecentList) {
  Start();
  ClickPage("FRFSetupToolButton");
  ASSERT_EQ(Page(), appshell::kPointsSetupPage);
  auto* span = Find<QComboBox>("SpanComboBox");
  span->lineEdit()->selectAll();
  QTest::keyClicks(span->lineEdit(), "500");
  QTest::keyClick(span->lineEdit(), Qt::Key_Return);
  Choose("LinesComboBox", "1600");
  Choose("HTechCBox", "Hv");
  // The mode points and the force channel's key are changed from their defaults so that the
  // reopened project can be checked against them.
  form->Calc().ExcEntries.front()->SetModePoint("4Z-");
  form->Calc().RespEntries.front()->SetModePoint("7Y+");
  const auto force = form->Calc().ExcEntries.front()->Channel->Key();
  const std::string path = SaveAs("plate.vfs");
  ASSERT_TRUE(fs::is_regular_file(path));

  Restart();
  // Resets the global FRF options after the restart. The Hv method seen later can then only come
  // from the reopened file.
  engine::FRFOptions() = engine::TFRFOptions{};
  // The caption is the accelerator number followed by the file name without its folder or
  // extension.
  EXPECT_EQ(RecentCaptions()[0], "&1 plate");
  Action("Recent1Menu")->trigger();
  EXPECT_EQ(Page(), appshell::kPointsSetupPage);
  EXPECT_TRUE(Find<QToolButton>("FRFSetupToolButton")->isChecked());
  EXPECT_EQ(form->Project().FileName, path);
  EXPECT_EQ(form->Project().Span, 500);
  EXPECT_EQ(form->Project().Lines, 1600);
  EXPECT_EQ(engine::FRFOptions().FRFMethod, engine::kHv);
  EXPECT_EQ(Find<QComboBox>("LinesComboBox")->currentText(), "1600");
  ASSERT_EQ(form->Calc().ExcCount(), 1);
  EXPECT_EQ(form->Calc().ExcEntries.front()->Channel->Key(), force);
  EXPECT_EQ(form->Calc().ExcEntries.front()->GetModePoint(), "4Z-");
  EXPECT_EQ(form->Calc().RespEntries.front()->GetModePoint(), "7Y+");
}

TEST_F(MainFormProject, SaveAsksForANameAfterNewProjectAndAfterAFailedOpen) {
  Start();
  const std::string path = SaveAs("first.vfs");
  Action("Newproject1")->trigger();
  EXPECT_EQ(Page(), appshell::kChannelSetupPage);
  const auto asked = dialogs.requests.size();
  // No answer is queued, so this save dialog is cancelled. The check only counts the requests and
  // their kind.
  Action("Saveproject1")->trigger();  // the dialog is cancelled
  ASSERT_EQ(dialogs.requests.size(), asked + 1);
  EXPECT_EQ(dialogs.requests.back().kind, "save");

  const std::string whole = Bytes(path);
  // Cuts the saved file to half its size, so the following open fails partway through. The failure
  // shows up in the caption with the handler's name.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  dialogs.answers.push_back(path);
  Action("Openproject1")->trigger();
  EXPECT_NE(Caption().find("MainForm.Openproject1Click"), std::string::npos) << Caption();
  // After the failed open, Save asks for a name again, and the file stays at half size.
  Action("Saveproject1")->trigger();
  EXPECT_EQ(dialogs.requests.back().kind, "save");
  EXPECT_EQ(Bytes(path).size(), whole.size() / 2) << "the half-read project was not saved over it";
}

TEST_F(MainFormProject, RecentOrderAndAVanishedFileAfterRestart) {
  Start();
  // Three saves put the newest first and leave the fourth slot with an empty name.
  for (const char* name : {"a.vfs", "b.vfs", "c.vfs"}) SaveAs(name);
  EXPECT_EQ(RecentCaptions(), (std::vector<std::string>{"&1 c", "&2 b", "&3 a", "&4 "}));
  // Saving a file that is already listed moves it to the top instead of adding it a second time.
  SaveAs("a.vfs");
  EXPECT_EQ(RecentCaptions(), (std::vector<std::string>{"&1 a", "&2 c", "&3 b", "&4 "}));
  fs::remove(folder / "setups" / "c.vfs");
  Restart();
  // After a restart, the removed file drops out of the list and the files after it move up. Here b
  // moves from third to second and slot 3 becomes empty.
  EXPECT_EQ(RecentCaptions(), (std::vector<std::string>{"&1 a", "&2 b", "&3 ", "&4 "}));
  const int page = Page();
  Action("Recent3Menu")->trigger();  // no file: nothing happens
  EXPECT_EQ(Page(), page);
}

TEST_F(MainFormProject, GeneralSettingsCancelWritesNothingOkWrites) {
  Start();
  const std::string before = Bytes(folder / "setup.ini");
  // With Cancel answered, the settings file stays byte for byte the same and the page does not
  // change.
  AnswerNextDialog("CancelButton");
  Action("Generalsettings1")->trigger();
  EXPECT_EQ(Bytes(folder / "setup.ini"), before);
  EXPECT_EQ(Page(), appshell::kEmptyPage);

  // Triggering the action blocks until its modal dialog closes. A zero-delay timer therefore runs
  // this inside the dialog's event loop, where the dialog is the active modal widget.
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "General settings");
    auto* beep = dialog->findChild<QAbstractButton*>("BeepOnTriggerCheckBox");
    ASSERT_NE(beep, nullptr);
    // Clicking the beep box turns it off, as the later expectation of BeepOnTrigger=0 shows.
    beep->click();
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("OkButton"), Qt::LeftButton);
  });
  Action("Generalsettings1")->trigger();
  EXPECT_NE(Bytes(folder / "setup.ini").find("BeepOnTrigger=0"), std::string::npos);
  EXPECT_FALSE(form->Workflow().settings.beepOnTrigger);
}

TEST_F(MainFormProject, TheWindowComesBackAsItWasLeft) {
  Start();
  const QRect available = form->screen()->availableGeometry();
  // The window is placed just inside the available screen area. Its size is at least 600 by 500
  // and never below the form's minimum size hint.
  const QRect left(available.topLeft() + QPoint(1, 12),
                   form->minimumSizeHint().expandedTo(QSize(600, 500)));
  ASSERT_TRUE(available.contains(left));
  form->setGeometry(left);
  EXPECT_EQ(form->geometry(), left) << "the window fits the screen";
  ClickPage("FRFSetupToolButton");
  auto* splitter = Find<QSplitter>("PointsSplitter");
  splitter->setSizes({380, 600});
  // The sizes are read back instead of using the requested ones, because the splitter can adjust
  // them to fit.
  const QList<int> sizes = splitter->sizes();
  Restart();
  EXPECT_EQ(form->size(), left.size());
  // A platform may add its frame once when placing a new window: a few pixels at most.
  EXPECT_LE((form->geometry().topLeft() - left.topLeft()).manhattanLength(), 4);
  ClickPage("FRFSetupToolButton");
  EXPECT_EQ(Find<QSplitter>("PointsSplitter")->sizes(), sizes);
}

TEST_F(MainFormProject, HardwareSetupIsTheHostsDialogOnTheEmptyPage) {
  Start();
  // Entering the channel setup first shows that the hardware setup leaves it and returns to the
  // empty page, with the host's screen undocked.
  ClickPage("SetupButton");
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Hardware setup");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Action("Hardwaresetup1")->trigger();
  EXPECT_EQ(Page(), appshell::kEmptyPage);
  EXPECT_EQ(host.app->Placement().parent, 0) << "the channel setup was left first";
}

TEST_F(MainFormProject, HelpPagesAndAbout) {
  Start();
  // With no user guide file in the Manual folder, the action only shows an error message.
  Action("UserGuide")->trigger();
  EXPECT_EQ(LastMessage(), appshell::kUserGuideError);
  // Once the tutorial page exists in the Manual folder, Tutorials opens it through the help rig
  // and shows no message.
  std::ofstream(folder / "Manual" / appshell::kTutorialsPage) << "<h1>Tutorial</h1>";
  messages.messages.clear();
  Action("Tutorials")->trigger();
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_FALSE(help.opened.empty());
  EXPECT_EQ(help.opened.back(), folder / "Manual" / appshell::kTutorialsPage);
  EXPECT_EQ(Action("UserGuide")->shortcut(), QKeySequence(QKeySequence::HelpContents));

  QTimer::singleShot(0, [] {
    QWidget* about = QApplication::activeModalWidget();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(about->findChild<QLabel*>("VersionLabel")->text().indexOf("6.6"), -1);
    QTest::keyClick(about, Qt::Key_Return);  // "Ok" is the default button
  });
  Action("AboutForm")->trigger();
  // Return closed the about box, so no modal widget is left.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace appforms::testing
