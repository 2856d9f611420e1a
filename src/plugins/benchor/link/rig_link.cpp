/*
 * Implements the link base shared by both transports: the traffic-line format, the setup stream
 * versions, the "General" ini flags and the log sinks. OpenLog creates the sinks; Log then formats
 * one line and writes it to each sink that exists and whose flag is still set.
 */
#include "link/rig_link.hpp"

#include <QDateTime>
#include <fstream>
#include <stdexcept>

namespace benchor {

namespace {

constexpr std::int32_t kLinkStreamVersion = 0;

// Appends lines to the log file; the file is created (emptied) when the log opens.
class FileTrafficLog : public TrafficLog {
 public:
  explicit FileTrafficLog(const std::filesystem::path& path) : path_(path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Opening with trunc empties any earlier log; failure throws.
    std::ofstream truncate(path_, std::ios::binary | std::ios::trunc);
    if (!truncate) throw std::runtime_error("Cannot create the log file " + path_.string());
  }
  void Line(const std::string& text) override {
    // Reopened in append mode for each line and closed when out leaves scope.
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("Cannot write the log file " + path_.string());
    out << text << "\r\n";
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string TrafficLineTime() {
  const QTime now = QTime::currentTime();
  // msec() is not zero-padded: 5 ms gives "10:02:03.5".
  return now.toString("HH:mm:ss").toStdString() + "." + std::to_string(now.msec());
}

std::string TrafficLine(const std::string& time, const std::string& message) {
  std::string line = time + "\t";
  for (char c : message) {
    if (c != '\r' && c != '\n') line += c;
  }
  return line;
}

void RigLink::WriteToStream(common::Stream& stream) const {
  common::WriteInt32(stream, kLinkStreamVersion);  // the base
  common::WriteInt32(stream, kLinkStreamVersion);  // the link class
}

bool RigLink::ReadFromStream(common::Stream& stream) {
  const std::int32_t base = common::ReadInt32(stream);
  const std::int32_t link = common::ReadInt32(stream);
  // Both versions are always read, so the stream moves past them even when false is returned.
  return base <= kLinkStreamVersion && link <= kLinkStreamVersion;
}

void RigLink::OpenLog() {
  // The debug window follows ShowDebug both ways, but the file sink is only ever created here;
  // turning WriteLog off just stops Log from writing to it.
  if (showDebug && !debugWindow_) {
    debugWindow_ = MakeDebugWindow();
    debugWindow_->Line("start debug");
  } else if (!showDebug && debugWindow_) {
    debugWindow_.reset();
  }
  if (writeLog && !file_) file_ = std::make_unique<FileTrafficLog>(logPath_);
}

void RigLink::CloseLog() {
  debugWindow_.reset();
  file_.reset();
}

void RigLink::Log(const std::string& message) {
  if (!file_ && !debugWindow_) return;
  const std::string line = TrafficLine(TrafficLineTime(), message);
  if (writeLog && file_) file_->Line(line);
  if (showDebug && debugWindow_) debugWindow_->Line(line);
}

void RigLink::LoadGeneralFromIni(const common::IniFile& ini) {
  writeLog = ini.ReadBool("General", "WriteLog", false);
  useQlFilename = ini.ReadBool("General", "UseQLFilename", false);
  showDebug = ini.ReadBool("General", "ShowDebug", false);
}

void RigLink::SaveGeneralToIni(common::IniFile& ini) const {
  ini.WriteBool("General", "WriteLog", writeLog);
  ini.WriteBool("General", "UseQLFilename", useQlFilename);
}

}  // namespace benchor
