// The print preview of the settings summary: the comment edit, the white summary page in a
// scroll area, and "Save to file" / "Print".
#pragma once

#include <QFrame>
#include <string>
#include <vector>

#include "modalyx/app/analysis/settings_preview.hpp"
#include "modalyx/app/analysis/summary_layout.hpp"

class QLineEdit;
class QPushButton;
class QScrollArea;

namespace appanalysis {

// The white page, 300 pixels wide at 96 dpi with 20-pixel margins.
class SummaryPageWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SummaryPageWidget(QWidget* parent = nullptr);
  void SetLines(std::vector<std::string> lines);
  const PreviewLayout& Layout() const { return layout_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Relayout();
  graphs::FontSpec PageFont() const;

  std::vector<std::string> lines_;
  PreviewLayout layout_;
};

class SettingsPreviewWidget : public QFrame, public SettingsPreviewView {
  Q_OBJECT
 public:
  explicit SettingsPreviewWidget(SettingsPreview& preview, QWidget* parent = nullptr);

  void ShowSummary(const std::vector<std::string>& lines) override;
  void SetPreviewVisible(bool visible) override;

  QLineEdit* CommentEdit() const { return comment_; }
  SummaryPageWidget* Page() const { return page_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* PrintButton() const { return print_; }

 private:
  SettingsPreview& preview_;
  QLineEdit* comment_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  SummaryPageWidget* page_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* print_ = nullptr;
};

}  // namespace appanalysis
