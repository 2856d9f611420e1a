// The two pages as widgets, driven with QTest over a real engine on the replacement host: the
// setup page's buttons, grid clicks and pick list, the cycles edit's colour, the remote
// indicator; the hardware page's notebook per rig type and apply with bad fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "pages/hardware_form.hpp"
#include "pages/setup_form.hpp"
#include "simhost/app.hpp"

namespace benchor {
namespace {
namespace fs = std::filesystem;

class BenchorForms : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "benchor_pages_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    dir_ = fs::temp_directory_path() /
           ("benchor_forms_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Addons");
    app_ = simhost::CreateApp();
    // A device that is no serial port: the tests never open a real one.
    common::IniFile(dir_ / "Addons" / "Benchor.ini").WriteString("RS232Device", "Port", "/dev/null");
    engine_ = std::make_unique<BenchorEngine>(dir_ / "Addons", dir_);
    engine_->Initiate(app_);
    engine_->Outputs().clear();
  }
  void TearDown() override {
    engine_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::shared_ptr<simhost::SimApp> app_;
  std::unique_ptr<BenchorEngine> engine_;
  std::vector<std::string> reports_;
};

TEST_F(BenchorForms, TheSetupPageEditsTheEngineThroughItsButtonsGridAndPickList) {
  SetupForm form(*engine_, [this](const std::string& m) { reports_.push_back(m); });
  form.resize(760, 400);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.AddButton()->isVisible());
  EXPECT_FALSE(form.DeleteButton()->isVisible());
  EXPECT_EQ(form.Remote()->text(), "REMOTE OFF");

  QTest::mouseClick(form.AddButton(), Qt::LeftButton);
  QTest::mouseClick(form.AddButton(), Qt::LeftButton);
  ASSERT_EQ(engine_->Outputs().size(), 2u);
  EXPECT_TRUE(form.DeleteButton()->isVisible());
  EXPECT_TRUE(form.UpButton()->isVisible());
  EXPECT_FALSE(form.DownButton()->isVisible());
  // The visible buttons stand side by side.
  EXPECT_EQ(form.DeleteButton()->x(), form.AddButton()->x() + form.AddButton()->width());

  // A click on the first row's name cell selects it and opens the pick list.
  ChannelsGrid* grid = form.Grid();
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1, kColumnName).center());
  EXPECT_EQ(form.Logic().SelectedRow(), 1);
  EXPECT_FALSE(form.UpButton()->isVisible());
  ASSERT_NE(grid->Editor(), nullptr);
  QComboBox* list = grid->Editor();
  EXPECT_EQ(list->itemText(0), "None");
  EXPECT_EQ(list->itemText(1), "1Z+");
  emit list->activated(1);
  QApplication::processEvents();
  EXPECT_EQ(engine_->Outputs()[0].Name(), "1Z+");

  // The cycles edit: red while the text is no integer, and N stays.
  form.CyclesEdit()->clear();
  QTest::keyClicks(form.CyclesEdit(), "12a");
  EXPECT_EQ(form.CyclesEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_EQ(engine_->Cycles(), 12);
  QTest::keyClick(form.CyclesEdit(), Qt::Key_Backspace);
  EXPECT_NE(form.CyclesEdit()->palette().color(QPalette::Text), QColor(Qt::red));

  QTest::mouseClick(form.DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(engine_->Outputs().size(), 1u);
  EXPECT_TRUE(reports_.empty()) << ::testing::PrintToString(reports_);
}

TEST_F(BenchorForms, TheHardwarePageShowsTheRigTypesSettingsAndAppliesBadFieldsSafely) {
  HardwareForm form(*engine_, [this](const std::string& m) { reports_.push_back(m); });
  form.show();
  form.LoadWithType();
  EXPECT_EQ(form.NotebookPage(), kPageIndiMaster);
  EXPECT_TRUE(form.ComGroup()->isVisible());
  form.EndChar(0)->setText("1");
  form.Apply();
  EXPECT_EQ(dynamic_cast<SerialLink*>(engine_->Link())->endChars[0], 'a');

  engine_->AddOutput();
  form.RigType()->setCurrentIndex(kAkTcp);  // the engine switches at once
  EXPECT_EQ(engine_->RigType(), kAkTcp);
  EXPECT_TRUE(engine_->Outputs().empty());
  EXPECT_EQ(form.NotebookPage(), kPageLan);
  EXPECT_FALSE(form.ComGroup()->isVisible());
  form.TcpPort()->setText("abc");
  form.Apply();
  auto* tcp = dynamic_cast<TcpLink*>(engine_->Link());
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->port, 22221);
  EXPECT_EQ(tcp->bindAddress, "127.0.0.1");
  EXPECT_TRUE(form.WriteLog()->text().endsWith("Benchor_Log.txt"));
  EXPECT_TRUE(reports_.empty()) << ::testing::PrintToString(reports_);
}

}  // namespace
}  // namespace benchor
