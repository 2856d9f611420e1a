/*
 * Tests the text summary of the analysis settings: splitting long lines to a pixel width, laying
 * out the on-screen preview page and the printed pages, and how SettingsPreview builds, saves and
 * prints its lines. The layout tests measure text with FixedWidth, so every expected row follows
 * from simple arithmetic. Printing draws onto a RecordingPainter, and the tests check its recorded
 * calls by kind, rectangle, point and colour. The SettingsPreview tests run on AnalysisRig, whose
 * scripted dialogs, message boxes and printer supply the answers and record each request.
 */
#include "modalyx/app/analysis/settings_preview.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "analysis_rig.hpp"
#include "modalyx/app/analysis/summary_layout.hpp"
#include "modalyx/graphs/recording_painter.hpp"

namespace appanalysis {
namespace {

using testing::AnalysisRig;

// Reads the whole file in binary mode, so the CR LF line ends that SaveToFile writes are compared
// exactly as stored.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ten pixels per character; 'W' twenty.
int FixedWidth(std::string_view text) {
  int w = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Skips UTF-8 continuation bytes (10xxxxxx), so a multi-byte code point such as '°' counts
    // once, at 10 pixels.
    if ((c & 0xC0) == 0x80) continue;
    w += c == 'W' ? 20 : 10;
  }
  return w;
}

// Each case is split at 100 pixels. The break falls at the character position given by 100 over
// the line's measured width, not after the last character that fits.
TEST(SummaryLayoutTest, LongLinesSplitAtTheProportionalCharacterPosition) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> rows;
  };
  // Two and a half widths: 25 characters measure 250 pixels and split into rows of 10, 10 and 5.
  // The '°' line has 12 code points in 24 bytes and breaks after 10 code points, never inside one.
  const Case cases[] = {
      {"empty", "", {""}},
      {"fits", "short", {"short"}},
      {"exactly the width", "abcdefghij", {"abcdefghij"}},
      {"two and a half widths", "aaaaaaaaaabbbbbbbbbbccccc", {"aaaaaaaaaa", "bbbbbbbbbb", "ccccc"}},
      // 150 pixels for 10 characters at 100: position 10 · 100 / 150 = 6.
      {"proportional, not fitted", "WWWWWiiiii", {"WWWWWi", "iiii"}},
      {"code points stay whole", "°°°°°°°°°°°°", {"°°°°°°°°°°", "°°"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitToWidth(c.line, 100, FixedWidth), c.rows);
  }
  // Printing fits the parts: back from position 6 to the 5 wide characters.
  EXPECT_EQ(SplitToWidth("WWWWWiiiii", 100, FixedWidth, true),
            (std::vector<std::string>{"WWWWW", "iiiii"}));
}

// The page is 300 pixels wide with 20-pixel margins and 14-pixel rows. The 30-character line
// measures 300 pixels, more than the 260 between the margins, so it breaks at 30 · 260 / 300 = 26
// characters.
TEST(SummaryLayoutTest, PreviewPageIsWhiteWithTwentyPixelMargins) {
  const std::vector<std::string> lines = {"Modalyx 6.4 settings file", "", std::string(30, 'x')};
  const PreviewLayout layout = LayoutPreview(lines, 300, 20, 14, FixedWidth);
  // 260 pixels between the margins: 26 characters on the first row of the long line.
  ASSERT_EQ(layout.rows.size(), 4u);
  EXPECT_EQ(layout.rows[2], std::string(26, 'x'));
  EXPECT_EQ(layout.rows[3], std::string(4, 'x'));
  // Both margins (2 × 20) plus four rows of 14 give 96, which is also the height of the single
  // white background fill.
  EXPECT_EQ(layout.PageHeight(), 40 + 4 * 14);

  graphs::RecordingPainter canvas;
  DrawPreviewPage(canvas, layout);
  const auto fills = canvas.Of(graphs::CallKind::kFillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, (graphs::Rect{0, 0, 300, 96}));
  EXPECT_EQ(fills[0].color, 0xFFFFFFu);
  const auto texts = canvas.Of(graphs::CallKind::kText);
  ASSERT_EQ(texts.size(), 3u);  // the empty line draws nothing
  EXPECT_EQ(texts[0].points[0], (graphs::Point{20, 20}));
  // The long line's first row sits at row 2, because the empty line still takes its 14 pixels
  // although it draws no text.
  EXPECT_EQ(texts[1].points[0], (graphs::Point{20, 20 + 2 * 14}));
  EXPECT_EQ(texts[0].color, 0x000000u);
}

// Prints onto a RecordingPainter on a 2000 × 2800 page with a 200-unit margin. The frame therefore
// spans 200 to 1800 across and 200 to 2600 down.
class PrintLayoutTest : public ::testing::Test {
 protected:
  PrintLayoutTest() { canvas.SetFont({"Arial", -40, false}); }  // 50 units a line, 20 a char
  int Print(const std::vector<std::string>& lines) {
    // Each new-page callback counts the page and records the index of the next recorded call.
    // pageStarts begins with 0 for the first page, so pageStarts[1] marks where page two's calls
    // begin.
    return PrintSummary(canvas, lines, page, [this] {
      ++newPages;
      pageStarts.push_back(canvas.calls.size());
    });
  }
  graphs::RecordingPainter canvas;
  PrintPage page{2000, 2800, 200};
  int newPages = 0;
  std::vector<std::size_t> pageStarts{0};
};

TEST_F(PrintLayoutTest, LinesStartAtTwoHundredUnitsInsideAFrameWithATwoHundredMargin) {
  // Print returns the number of pages. The empty middle line draws nothing but still advances one
  // line, so the third line lands at 200 + 2 × 50.
  EXPECT_EQ(Print({"Modalyx 6.4 settings file", "", "Lines: 200"}), 1);
  EXPECT_EQ(newPages, 0);
  const auto frames = canvas.Of(graphs::CallKind::kFrameRect);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rect, (graphs::Rect{200, 200, 1800, 2600}));
  const auto texts = canvas.Of(graphs::CallKind::kText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Modalyx 6.4 settings file");
  EXPECT_EQ(texts[0].points[0], (graphs::Point{200, 200}));
  EXPECT_EQ(texts[1].points[0], (graphs::Point{200, 200 + 2 * 50}));
}

TEST_F(PrintLayoutTest, LongSummaryContinuesOnTheNextPage) {
  // (2600 − 200) / 50 = 48 lines a page.
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back("line " + std::to_string(i));
  EXPECT_EQ(Print(lines), 2);
  ASSERT_EQ(newPages, 1);

  // Takes the calls from page two's recorded start onward. The new page must begin by drawing its
  // frame again.
  const std::vector<graphs::DrawCall> second(canvas.calls.begin() + pageStarts[1],
                                             canvas.calls.end());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0].kind, graphs::CallKind::kFrameRect);
  EXPECT_EQ(second[0].rect, (graphs::Rect{200, 200, 1800, 2600}));
  const auto texts = canvas.Of(graphs::CallKind::kText);
  ASSERT_EQ(texts.size(), 60u);
  EXPECT_EQ(texts[47].points[0], (graphs::Point{200, 200 + 47 * 50}));
  EXPECT_EQ(texts[48].text, "line 48");
  EXPECT_EQ(texts[48].points[0], (graphs::Point{200, 200}));
  EXPECT_EQ(texts[59].points[0], (graphs::Point{200, 200 + 11 * 50}));
}

TEST_F(PrintLayoutTest, LineWiderThanTheFrameContinuesOnTheNextLine) {
  // 1600 units between the frame sides hold 80 characters.
  Print({std::string(100, 'a'), "end"});
  const auto texts = canvas.Of(graphs::CallKind::kText);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text.size(), 80u);
  EXPECT_EQ(texts[1].text.size(), 20u);
  EXPECT_EQ(texts[1].points[0], (graphs::Point{200, 250}));
  EXPECT_EQ(texts[2].points[0], (graphs::Point{200, 300}));
}

class SettingsPreviewTest : public ::testing::Test {
 protected:
  // The project name is set after the preview exists, and the lines read later in each test still
  // show it.
  SettingsPreviewTest() : preview(*rig.project, rig.dialogs, rig.messages, rig.printer) {
    rig.project->ProjectName = "plate.vfs";
  }
  AnalysisRig rig;
  SettingsPreview preview;
};

TEST_F(SettingsPreviewTest, CommentLineCarriesThePageComment) {
  preview.SetComment("Plate, free-free, 3 modes");
  const auto& lines = preview.Lines();
  ASSERT_GT(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Modalyx 6.4 settings file");
  EXPECT_EQ(lines[3], "Project: plate.vfs");
  EXPECT_EQ(lines[5], "Comment: Plate, free-free, 3 modes");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Comment: "), 0);

  // A later rebuild (the project was saved) keeps the comment.
  rig.project->Span = 500;
  preview.Refresh();
  EXPECT_EQ(preview.Lines()[5], "Comment: Plate, free-free, 3 modes");
  EXPECT_EQ(preview.Lines()[7], "Frequency span: 500");
}

TEST_F(SettingsPreviewTest, SaveToFileAsksBeforeReplacingAndNoWritesNothing) {
  preview.SetComment("rig 2");
  const auto existing = rig.folder / "old.txt";
  const auto fresh = rig.folder / "new.txt";
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    common::MessageAnswer answer;
    bool saved;
    bool asked;
  };
  // Four cases: a cancelled save dialog, an existing file answered No and then Yes to the
  // overwrite question, and a new file written without asking. The message answer only matters in
  // the cases that ask.
  const Case cases[] = {
      {"cancelled", std::nullopt, common::MessageAnswer::kYes, false, false},
      {"existing, No", existing.string(), common::MessageAnswer::kNo, false, true},
      {"existing, Yes", existing.string(), common::MessageAnswer::kYes, true, true},
      {"new file", fresh.string(), common::MessageAnswer::kNo, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same files, with the existing one holding "keep me" and the new
    // one absent, so an unsaved case can check that neither changed.
    std::ofstream(existing, std::ios::trunc) << "keep me";
    std::filesystem::remove(fresh);
    rig.messages.messages.clear();
    rig.messages.answers = {c.answer};
    rig.dialogs.answers = {c.chosen};

    EXPECT_EQ(preview.SaveToFile(), c.saved);
    ASSERT_EQ(rig.messages.messages.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(rig.messages.messages[0].text,
                "File already exists. Do you want to overwrite the file?");
      EXPECT_EQ(rig.messages.messages[0].buttons, common::MessageButtons::kYesNo);
    }
    const std::string written = c.chosen ? ReadFile(*c.chosen) : "";
    if (c.saved) {
      // rfind from position 0 tests the prefix: a saved file must start with the heading and CR LF
      // and must contain the comment line.
      EXPECT_EQ(written.rfind("Modalyx 6.4 settings file\r\n", 0), 0u);
      EXPECT_NE(written.find("Comment: rig 2\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile(existing), "keep me");
      EXPECT_FALSE(std::filesystem::exists(fresh));
    }
  }
  // Every save goes through the same dialog: a save dialog filtered to .txt files.
  ASSERT_FALSE(rig.dialogs.requests.empty());
  EXPECT_EQ(rig.dialogs.requests[0].kind, "save");
  EXPECT_EQ(rig.dialogs.requests[0].filter, "Text file|*.txt");
}

TEST_F(SettingsPreviewTest, UnwritableFileRaisesAndKeepsTheSummary) {
  // The chosen file lies in a folder that does not exist, so the write fails with
  // std::runtime_error, and the lines built before it still carry the comment.
  rig.dialogs.answers = {(rig.folder / "missing" / "s.txt").string()};
  preview.SetComment("kept");
  EXPECT_THROW(preview.SaveToFile(), std::runtime_error);
  EXPECT_EQ(preview.Lines()[5], "Comment: kept");
}

TEST_F(SettingsPreviewTest, PrintHandsTheLinesWithTheCommentToThePrinter) {
  preview.SetComment("for the lab book");
  // The printer's accept flag decides what Print returns. Both calls still reach the printer as
  // jobs, and each job carries the same lines as Lines(), comment included.
  EXPECT_TRUE(preview.Print());
  rig.printer.accept = false;
  EXPECT_FALSE(preview.Print());
  ASSERT_EQ(rig.printer.jobs.size(), 2u);
  EXPECT_EQ(rig.printer.jobs[0].lines, preview.Lines());
  EXPECT_EQ(rig.printer.jobs[0].lines[5], "Comment: for the lab book");
}

TEST_F(SettingsPreviewTest, InfoTogglesThePreviewAndShowsFreshLines) {
  EXPECT_FALSE(preview.Visible());
  rig.project->ProjectName = "beam.vfs";
  preview.ToggleInfo();
  EXPECT_TRUE(preview.Visible());
  EXPECT_EQ(preview.Lines()[3], "Project: beam.vfs");
  preview.ToggleInfo();
  EXPECT_FALSE(preview.Visible());
}

}  // namespace
}  // namespace appanalysis
