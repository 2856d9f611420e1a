// The session with the host as the window program runs it: clearing away a running host,
// the local-server registration, the version gate, errors in the title bar and the error log
// with their call stack, and the docking of the host's setup screen.
#include <QProcess>
#include <QSplitter>
#include <QStackedWidget>

#include "crashlog/crash_log.hpp"
#include "host/app.hpp"
#include "modalyx/app/forms/tests/form_rig.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/app/shell/project_actions.hpp"

namespace appforms::testing {
namespace {

class MainFormSession : public FormRig {
 protected:
  // A process whose image is named like the host.
  void StartDummyHost(QProcess& process) {
    const fs::path image = folder / "bin" / "quillon.exe";
    fs::create_directories(image.parent_path());
    if (!fs::exists(image)) fs::copy_file("/bin/sleep", image);
    process.start(QString::fromStdString(image.string()), {"60"});
    ASSERT_TRUE(process.waitForStarted(5000));
  }
};

TEST_F(MainFormSession, ARunningHostIsEndedAtStartAndAtClose) {
  QProcess before;
  StartDummyHost(before);
  Start();
  ASSERT_TRUE(form->Started());
  before.waitForFinished(5000);
  EXPECT_EQ(before.state(), QProcess::NotRunning) << "a host left running is ended at start";
  EXPECT_EQ(before.exitStatus(), QProcess::CrashExit);

  QProcess during;
  StartDummyHost(during);
  form->close();
  form.reset();
  during.waitForFinished(5000);
  EXPECT_EQ(during.state(), QProcess::NotRunning) << "no host outlives the program";
  EXPECT_EQ(during.exitStatus(), QProcess::CrashExit);
}

TEST_F(MainFormSession, LocalServerKeyIsRewrittenOnlyWhereItExists) {
  std::ofstream(folder / "quillon.exe") << "host image";
  const std::string key =
      "SOFTWARE\\Classes\\CLSID\\" + host::kClsidCoApp.ToString() + "\\LocalServer32";
  Start();
  EXPECT_FALSE(registry->KeyExists("HKEY_LOCAL_MACHINE", key)) << "a missing key is not created";
  form.reset();

  registry->OpenKey("HKEY_LOCAL_MACHINE", key, true)->WriteString("", "C:\\old\\quillon.exe");
  Start();
  EXPECT_EQ(registry->OpenKey("HKEY_LOCAL_MACHINE", key, false)->ReadString(""),
            fs::absolute(folder / "quillon.exe").string());
}

TEST_F(MainFormSession, HostVersionGate) {
  const struct {
    host::HostVersion version;
    bool accepted;
    const char* warning;
  } cases[] = {
      {{6, 3, 6}, false, "Version of Quillon is too old (6.3 REV. 6). Please install new version."},
      {{6, 3, 7}, true, ""},
      {{7, 0, 0}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.Number());
    messages.messages.clear();
    hostOptions.version = c.version;
    Start();
    EXPECT_EQ(form->Started(), c.accepted);
    EXPECT_EQ(LastMessage(), c.warning);
    if (!c.accepted) {
      EXPECT_FALSE(form->isVisible());
      EXPECT_TRUE(host.app->ClientPath().empty()) << "nothing that needs the host ran";
      EXPECT_FALSE(fs::exists(folder / "setups"));
    }
    form.reset();
  }
  makeHost = false;
  Start();
  EXPECT_FALSE(form->Started());
  EXPECT_EQ(LastMessage(),
            "Quillon is not found on the system. Please install Quillon 6.2SP1 or later.");
}

// A failing handler leaves the program running, shows the error in the title bar and logs it
// with the call stack that names the failing routine.
TEST_F(MainFormSession, AFailingHandlerIsReportedWithItsCallStack) {
  crashlog::CrashLogSession crashLog;
  Start();
  dialogs.answers.push_back((folder / "no such folder" / "p.vfs").string());
  Action("Saveprojectas1")->trigger();
  const std::string caption = Caption();
  EXPECT_EQ(caption.rfind("Modalyx !!ERROR!!: ", 0), 0u) << caption;
  EXPECT_NE(caption.find("in module \"MainForm.Saveprojectas1Click\""), std::string::npos);
  const std::string log = Bytes(folder / "ErrorLog.txt");
  EXPECT_EQ(log.rfind("Error: ", 0), 0u);
  EXPECT_NE(log.find("ProjectActions::WriteProject"), std::string::npos) << log;
  EXPECT_NE(log.find("(Unit: project_actions, Line "), std::string::npos) << log;
  EXPECT_TRUE(form->isVisible());

  // The host's own errors go to the title bar and the log as they are.
  form->Controller().HostError("storage %s full %d");
  EXPECT_EQ(Caption(), "Quillon !!ERROR!!: storage %s full %d");
  EXPECT_NE(Bytes(folder / "ErrorLog.txt").find("Error: storage %s full %d Date: "),
            std::string::npos);
}

TEST_F(MainFormSession, TheHostScreenDocksFollowsResizeAndDetaches) {
  Start();
  ClickPage("SetupButton");
  ASSERT_EQ(Page(), appshell::kChannelSetupPage);
  QWidget* panel = form->SetupPanel();
  const auto& placement = host.app->Placement();
  EXPECT_EQ(placement.parent, static_cast<host::WindowHandle>(panel->winId()));
  EXPECT_TRUE(placement.visible);
  QWidget* screen = host.presenter->Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->parentWidget(), panel);
  EXPECT_TRUE(screen->isVisible());

  form->resize(900, 640);
  QApplication::processEvents();
  EXPECT_EQ(placement.width, panel->width());
  EXPECT_EQ(placement.height, panel->height());
  EXPECT_EQ(screen->geometry(), QRect(0, 0, panel->width(), panel->height()));
  form->resize(1200, 800);
  QApplication::processEvents();
  EXPECT_EQ(placement.width, panel->width());

  ClickPage("FRFSetupToolButton");
  EXPECT_EQ(placement.parent, 0);
  EXPECT_FALSE(placement.visible);
  EXPECT_EQ(screen->parentWidget(), nullptr) << "detached from the panel";

  // Closing on the channel setup detaches the screen before the panel goes.
  ClickPage("SetupButton");
  EXPECT_EQ(screen->parentWidget(), panel);
  QPointer<QWidget> alive(screen);
  form->close();
  form.reset();
  EXPECT_FALSE(alive.isNull()) << "the host's screen outlives the panel it was docked in";
}

}  // namespace
}  // namespace appforms::testing
