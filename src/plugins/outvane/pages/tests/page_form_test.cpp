// The setup page as a form, driven with QTest: columns, boxes, red fields and the question
// after Enter in a predefined cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "common/message_service.hpp"
#include "outvane_form.hpp"
#include "outvane_rig.hpp"
#include "plugins/runtime/suite_runtime.hpp"

namespace outvane::pages {
namespace {

// Kept at namespace scope because QApplication holds on to argc and argv for as long as it lives.
int argc = 1;
char name[] = "outvane_pages_tests";
char* argv[] = {name, nullptr};

class Form : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One QApplication serves every test in the process; it is created once and never deleted.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    messages_ = std::make_shared<common::ScriptedMessageService>();
    // Installed before the form exists, so every question the form asks is recorded in messages
    // and answered from answers.
    runtime::InstallMessageService(messages_);
    // Row 0 is the entry at position 0, and row 1 the one at position 10.
    rig_.engine.MutableEntries() = {rig_.Entry(0, '0'), rig_.Entry(10, '1')};
    form_ = std::make_unique<TSetupForm>(rig_.engine);
    form_->resize(1200, 500);
    // Shown so that cell editors become visible and Type can find them.
    form_->show();
  }
  void TearDown() override {
    // The form goes first, before the service it may still ask.
    form_.reset();
    runtime::InstallMessageService(nullptr);
  }
  void Type(int row, int column, const QString& text) {
    QTableWidget* grid = form_->Grid();
    grid->setCurrentCell(row, column);
    // Opens an editor through the delegate, then lets events run so the editor appears.
    grid->editItem(grid->item(row, column));
    QApplication::processEvents();
    QLineEdit* editor = nullptr;
    // The last visible line edit in the viewport is the open editor; hidden ones are passed over.
    for (auto* line : grid->viewport()->findChildren<QLineEdit*>()) {
      if (line->isVisible()) editor = line;
    }
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // Return commits the text, which runs CellEdited. It then closes the editor with the hint that
    // makes the form ask.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }

  testing::Rig rig_;
  std::shared_ptr<common::ScriptedMessageService> messages_;
  std::unique_ptr<TSetupForm> form_;
};

TEST_F(Form, ColumnsBoxesAndField) {
  QTableWidget* grid = form_->Grid();
  ASSERT_EQ(grid->columnCount(), kColumnCount);
  for (int c = 0; c < kColumnCount; ++c) {
    EXPECT_EQ(grid->horizontalHeaderItem(c)->text().toStdString(), kColumnTitles[c]);
    EXPECT_EQ(grid->columnWidth(c), kColumnWidths[c]);
  }
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->height(), 23 * 2 + 25 + 2 * grid->frameWidth() +
                               grid->horizontalScrollBar()->sizeHint().height());
  EXPECT_EQ(form_->WatchdogBox()->text().toStdString(), kWatchdogBoxText);
  EXPECT_EQ(form_->ShowAsChannelsBox()->text().toStdString(), kShowAsChannelsText);
  EXPECT_EQ(form_->WatchdogField()->text(), "10");
  EXPECT_EQ(form_->WatchdogField()->maxLength(), 4);
  EXPECT_FALSE(form_->WatchdogBox()->isChecked());
  form_->WatchdogBox()->click();
  EXPECT_TRUE(rig_.engine.Settings().WatchdogEnabled);
  form_->ShowAsChannelsBox()->click();
  EXPECT_TRUE(rig_.engine.Settings().ShowAsChannels);

  form_->WatchdogField()->clear();
  // keyClicks raises textEdited for each key, so "3" and then "30" both reach the logic; the
  // colour shows the last result.
  QTest::keyClicks(form_->WatchdogField(), "30");
  EXPECT_TRUE(form_->WatchdogFieldRed());
  EXPECT_EQ(form_->WatchdogField()->text(), "30");  // keeps what was typed
  EXPECT_EQ(rig_.engine.Settings().WatchdogTimeHex, "FA");
  form_->WatchdogField()->clear();
  QTest::keyClicks(form_->WatchdogField(), "5");
  EXPECT_FALSE(form_->WatchdogFieldRed());
  EXPECT_EQ(rig_.engine.Settings().WatchdogTimeHex, "32");
}

TEST_F(Form, ChoosingChannelAndSource) {
  auto* channel = qobject_cast<QComboBox*>(form_->Grid()->cellWidget(0, kColChannel));
  auto* source = qobject_cast<QComboBox*>(form_->Grid()->cellWidget(0, kColSource));
  ASSERT_TRUE(channel && source);
  EXPECT_EQ(channel->itemText(0), " ");
  EXPECT_EQ(source->count(), 6);
  source->textActivated("Constant");
  EXPECT_EQ(rig_.engine.Entries()[0].ChannelName, kConstantChannel);
  // After Constant the row is filled again, and the channel cell, which is no longer editable,
  // carries no combo box.
  EXPECT_EQ(form_->Grid()->cellWidget(0, kColChannel), nullptr);  // no channel for Constant
  EXPECT_EQ(form_->Grid()->item(0, kColChannel)->text().toStdString(), kConstantChannel);
}

TEST_F(Form, RedFieldsAndSendingAPredefinedValue) {
  // Row 1's points are 4 and 20. 25 is not below the second point, so it is refused and painted
  // red, and MinRange stays 4.
  Type(1, kColFirstPoint, "25");
  EXPECT_TRUE(form_->CellRed(1, kColFirstPoint));
  EXPECT_EQ(rig_.engine.Entries()[1].MinRange, 4.0f);
  Type(1, kColFirstPoint, "6");
  EXPECT_FALSE(form_->CellRed(1, kColFirstPoint));
  EXPECT_EQ(rig_.engine.Entries()[1].MinRange, 6.0f);

  // The bus log is cleared so that its emptiness below shows nothing was sent.
  rig_.Bus().ClearLog();
  messages_->answers = {common::MessageAnswer::kNo};
  Type(1, kColPredefined, "30");  // clamped to 20, shown red; Enter asks
  EXPECT_TRUE(form_->CellRed(1, kColPredefined));
  // The cell shows the clamped value, which CellEdited wrote back before the question.
  EXPECT_EQ(form_->Grid()->item(1, kColPredefined)->text(), "20");
  ASSERT_EQ(messages_->messages.size(), 1u);
  EXPECT_EQ(messages_->messages[0].text, kSendQuestion);
  EXPECT_TRUE(rig_.Bus().Log().empty());  // answered no

  Type(1, kColPredefined, "7,5");  // answered yes
  ASSERT_EQ(messages_->messages.size(), 2u);
  EXPECT_EQ(rig_.Bus().State(10).output, 7.5);
  // Enter on the cell without editing asks as well.
  form_->Grid()->setCurrentCell(0, kColPredefined);
  QTest::keyClick(form_->Grid(), Qt::Key_Return);
  EXPECT_EQ(messages_->messages.size(), 3u);
}

}  // namespace
}  // namespace outvane::pages
