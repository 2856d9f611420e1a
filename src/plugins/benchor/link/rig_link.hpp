// The link to the test bed's automation system (the rig): text frames over RS-232 or TCP/IP,
// the traffic log, and the link's settings in the plugin's ini file and setup stream.
//
// The engine owns one RigLink at a time (SerialLink for rig types 0, 1, 4; TcpLink for 2, 3),
// sets its frame delimiters by rig type, and calls Receive from its poll and Send for replies.
// Everything runs on the host's user-interface thread; Receive and Send never wait.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ini_file.hpp"
#include "common/stream.hpp"

class QHostAddress;
class QWidget;

namespace benchor {

// The traffic log: "Addons/Benchor_Log.txt" beside the ini file while WriteLog is set, and the
// debug window while ShowDebug is set. A line is the local time "HH:MM:SS", ".", the
// milliseconds without leading zeros, TAB, then the message with every CR and LF removed.
class TrafficLog {
 public:
  virtual ~TrafficLog() = default;
  virtual void Line(const std::string& message) = 0;
};

// The local time "HH:MM:SS.mmm" as a log line starts ("10:02:03.5": milliseconds without
// leading zeros), and a whole line: time, TAB, the message without CR and LF.
std::string TrafficLineTime();
std::string TrafficLine(const std::string& time, const std::string& message);
// The "Debug window": a stay-on-top tool window with one memo (needs a QApplication).
std::unique_ptr<TrafficLog> MakeDebugWindow();

enum class LinkKind { kSerial, kTcp };

class RigLink {
 public:
  virtual ~RigLink() = default;
  virtual LinkKind Kind() const = 0;

  // Frame delimiters (set by the engine from the rig type).
  void SetDelimiters(std::string startText, std::string endText) {
    start_ = std::move(startText);
    end_ = std::move(endText);
  }
  const std::string& StartText() const { return start_; }
  const std::string& EndText() const { return end_; }

  // Flags read from the ini ("General"): WriteLog, UseQLFilename (read and written), ShowDebug
  // (read only).
  bool writeLog = false;
  bool useQlFilename = false;
  bool showDebug = false;

  // Opens the log and the debug window as configured, then the link itself. A link that cannot
  // be opened stays closed and leaves its reason for TakeOpenError.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // "" when the link is usable, else "Can not connect to COM port!" (serial) or "Can not
  // connected to LAN port!" (TCP/IP).
  virtual std::string GetError() const = 0;
  // The reason the last Open failed ("" when none), cleared by reading it.
  std::string TakeOpenError() {
    std::string e = std::move(openError_);
    openError_.clear();
    return e;
  }

  // The setup stream part: a 4-byte version 0 for the base and one for the link class.
  void WriteToStream(common::Stream& stream) const;
  // False (nothing read beyond the versions) when either version is above 0.
  bool ReadFromStream(common::Stream& stream);

  virtual void LoadFromIni(const common::IniFile& ini) = 0;
  virtual void SaveToIni(common::IniFile& ini) const = 0;
  // Serial ports, each followed by CR (serial links); "" for TCP/IP.
  virtual std::string GetPortList() const { return {}; }

  // Sends start text + text + end text (TCP/IP: to the connection whose frame was received
  // last); logs "Write" TAB frame. False when the link is not usable.
  virtual bool Send(const std::string& text) = 0;
  // One complete frame (without the end text, start text kept), logged "Read" TAB frame; false
  // when none is complete.
  virtual bool Receive(std::string& frame) = 0;

  // Writes a line to the traffic log (file and debug window as configured).
  void Log(const std::string& message);
  // The log file's path: "Benchor_Log.txt" beside the ini file.
  const std::filesystem::path& LogPath() const { return logPath_; }

 protected:
  RigLink(std::filesystem::path logPath) : logPath_(std::move(logPath)) {}
  void SetOpenError(std::string text) { openError_ = std::move(text); }
  // Base part of Open: log file and debug window.
  void OpenLog();
  void CloseLog();
  // The "General" flags every link keeps in the ini (ShowDebug is only read).
  void LoadGeneralFromIni(const common::IniFile& ini);
  void SaveGeneralToIni(common::IniFile& ini) const;

 private:
  std::string start_;
  std::string end_ = "\r";
  std::string openError_;
  std::filesystem::path logPath_;
  std::unique_ptr<TrafficLog> file_;
  std::unique_ptr<TrafficLog> debugWindow_;
};

// Settings lists of the serial link, stored as indexes.
const std::vector<std::string>& BaudRates();    // "110" … "256000", default index 6 (9600)
const std::vector<std::string>& DataBitsList();  // "5" … "8", default 3
const std::vector<std::string>& ParityList();    // "None", "Odd", "Even", "Mark", "Space", 0
const std::vector<std::string>& StopBitsList();  // "1", "1.5", "2", default 0

class TcpLinkHandlers;
struct PeerRule;

// Open again with the link open applies changed settings (another port: that one is opened
// instead). A port that fails while open (unplugged adapter, hung-up line) is closed and the
// loss logged, so GetError reports it.
class SerialLink : public RigLink {
 public:
  explicit SerialLink(std::filesystem::path logPath);
  ~SerialLink() override;
  LinkKind Kind() const override { return LinkKind::kSerial; }

  std::string port;      // "" = the first listed port
  int baudIndex = 6;
  int dataBitsIndex = 3;
  int parityIndex = 0;
  int stopBitsIndex = 0;
  // End characters of the IndiMaster statistic types: actual, average, min, max, std,
  // variance coefficient.
  char endChars[6] = {'a', 'm', 'n', 'x', 's', 'v'};
  static constexpr char kDefaultEndChars[6] = {'a', 'm', 'n', 'x', 's', 'v'};
  bool inmScopeAfterStore = true;
  bool inmScopeOnRem = true;
  bool inmScopeOnReset = true;

  void Open() override;
  void Close() override;
  std::string GetError() const override;
  void LoadFromIni(const common::IniFile& ini) override;
  void SaveToIni(common::IniFile& ini) const override;
  std::string GetPortList() const override;
  bool Send(const std::string& text) override;
  bool Receive(std::string& frame) override;

  // Lists the serial ports' system locations ("/dev/ttyS0"); the default asks the system.
  // Tests put in a lister that names a pseudo terminal.
  using PortLister = std::function<std::vector<std::string>()>;
  void SetPortLister(PortLister lister);

 private:
  std::vector<std::string> ListPorts() const;
  bool ApplyLineSettings();
  void CloseLink();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TcpLink : public RigLink {
 public:
  explicit TcpLink(std::filesystem::path logPath);
  ~TcpLink() override;
  LinkKind Kind() const override { return LinkKind::kTcp; }

  int port = 22221;
  // Safe form: the server listens on this address only (default 127.0.0.1) and accepts peers
  // listed in AllowedPeers (empty = only the bind address's own host); at most 4 connections.
  // "*" in AllowedPeers admits any peer; with a wildcard bind address ("0.0.0.0", "::") an
  // empty list admits loopback peers only. Refused peers are closed at once and logged.
  // Each connection has its own receive buffer; frames are delivered in arrival order and a
  // Send goes to the connection whose frame was delivered last (before any request: the one
  // connected first). Send answers false when that connection is gone or none is there.
  std::string bindAddress = "127.0.0.1";
  std::vector<std::string> allowedPeers;

  void Open() override;
  void Close() override;
  std::string GetError() const override;
  void LoadFromIni(const common::IniFile& ini) override;
  void SaveToIni(common::IniFile& ini) const override;
  bool Send(const std::string& text) override;
  bool Receive(std::string& frame) override;
  // The port the server listens on (the configured one; tests may configure 0 and ask here).
  int ListeningPort() const;
  // Accepted connections still open.
  int ConnectionCount() const;
  static constexpr int kDefaultPort = 22221;
  static constexpr int kMaxConnections = 4;

 private:
  friend class TcpLinkHandlers;
  PeerRule MakePeerRule(const QHostAddress& bind);
  void Listen(const QHostAddress& bind);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The link class of a rig type: 0, 1, 4 serial; 2, 3 TCP/IP; null for other types.
std::unique_ptr<RigLink> MakeLink(int rigType, const std::filesystem::path& logPath);

}  // namespace benchor
