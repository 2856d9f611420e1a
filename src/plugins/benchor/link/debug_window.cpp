/*
 * Shows the link's traffic in a read-only, always-on-top tool window that keeps at most 5000
 * lines; each line is read as Latin-1, so every byte the rig sends shows as one character.
 */
#include <QPlainTextEdit>

#include "link/rig_link.hpp"

namespace benchor {

namespace {

class DebugWindow : public TrafficLog {
 public:
  DebugWindow() {
    memo_.setWindowTitle("Debug window");
    memo_.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    memo_.setReadOnly(true);
    memo_.setMaximumBlockCount(5000);
    memo_.resize(520, 320);
    memo_.show();
  }
  void Line(const std::string& text) override {
    memo_.appendPlainText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
  }

 private:
  QPlainTextEdit memo_;
};

}  // namespace

std::unique_ptr<TrafficLog> MakeDebugWindow() { return std::make_unique<DebugWindow>(); }

}  // namespace benchor
