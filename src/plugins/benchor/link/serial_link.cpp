#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "link/frame_buffer.hpp"
#include "link/rig_link.hpp"

namespace benchor {

namespace {

constexpr const char* kSection = "RS232Device";
// A Receive call takes at most this many bytes from the port; the rest waits for the next poll.
constexpr qint64 kMaxReadChunk = 255;
// Sending must not stall the user-interface thread; a frame is a few dozen bytes.
constexpr int kWriteTimeoutMs = 100;

constexpr const char* kEndCharKeys[6] = {"EndChrActual", "EndChrAverage", "EndChrMin",
                                         "EndChrMax",    "EndChrStd",     "EndChrVarCoeff"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An index read from the ini, or the default when it names no list entry.
int ReadIndex(const common::IniFile& ini, const char* key, const std::vector<std::string>& list,
              int defaultIndex) {
  const int value = ini.ReadInteger(kSection, key, defaultIndex);
  return value >= 0 && value < static_cast<int>(list.size()) ? value : defaultIndex;
}

std::vector<std::string> SystemPorts() {
  std::vector<std::string> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    ports.push_back(info.systemLocation().toStdString());
  }
  return ports;
}

// The settings lists map index for index onto the port's enumerations.
constexpr QSerialPort::DataBits kDataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                               QSerialPort::Data7, QSerialPort::Data8};
constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                           QSerialPort::EvenParity, QSerialPort::MarkParity,
                                           QSerialPort::SpaceParity};
constexpr QSerialPort::StopBits kStopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                               QSerialPort::TwoStop};

template <typename T, std::size_t N>
T Pick(const T (&table)[N], int index, int defaultIndex) {
  return index >= 0 && index < static_cast<int>(N) ? table[index] : table[defaultIndex];
}

}  // namespace

struct SerialLink::Impl {
  QSerialPort serial;
  FrameBuffer buffer;
  PortLister lister = SystemPorts;
  // Why the port was closed under us (adapter unplugged), logged by the next Receive.
  std::string lostReason;
  std::string openPort;  // the path the port was opened with
};

SerialLink::SerialLink(std::filesystem::path logPath)
    : RigLink(std::move(logPath)), impl_(std::make_unique<Impl>()) {
  // A port that has gone away (adapter unplugged, line hung up) stays "open" to Qt and keeps
  // reporting the failure on every event-loop turn; closing it stops that and makes GetError
  // tell the user.
  QObject::connect(&impl_->serial, &QSerialPort::errorOccurred, &impl_->serial,
                   [impl = impl_.get()](QSerialPort::SerialPortError error) {
                     const bool lost = error == QSerialPort::ResourceError ||
                                       error == QSerialPort::ReadError ||
                                       error == QSerialPort::WriteError;
                     if (!lost || !impl->serial.isOpen()) return;
                     impl->lostReason = impl->serial.errorString().toStdString();
                     impl->serial.close();
                   });
}

SerialLink::~SerialLink() = default;

void SerialLink::SetPortLister(PortLister lister) {
  impl_->lister = lister ? std::move(lister) : PortLister(SystemPorts);
}

std::vector<std::string> SerialLink::ListPorts() const {
  std::vector<std::string> ports = impl_->lister();
  std::sort(ports.begin(), ports.end());
  return ports;
}

std::string SerialLink::GetPortList() const {
  std::string text;
  for (const std::string& name : ListPorts()) text += name + "\r";
  return text;
}

void SerialLink::Open() {
  OpenLog();
  const std::vector<std::string> ports = ListPorts();
  // A configured device the system list does not enumerate (a pseudo terminal, a link made by
  // socat, some USB adapters) is kept when it exists as a character device.
  std::error_code ec;
  const bool device = !port.empty() && port.front() == '/' &&
                      std::filesystem::is_character_file(port, ec);
  if (!device && std::find(ports.begin(), ports.end(), port) == ports.end()) {
    port = ports.empty() ? std::string() : ports.front();
  }
  QSerialPort& serial = impl_->serial;
  // Opening again after the settings changed: another port means closing this one first.
  if (serial.isOpen() && impl_->openPort != port) CloseLink();
  if (port.empty()) return;
  if (serial.isOpen()) {
    // The port takes new line settings while open.
    if (!ApplyLineSettings()) SetOpenError("Can not apply the settings to " + port);
    return;
  }
  serial.setPortName(QString::fromStdString(port));
  if (!ApplyLineSettings() || !serial.open(QIODevice::ReadWrite)) {
    SetOpenError("Can not open " + port);
    return;
  }
  impl_->openPort = port;
  impl_->buffer.Clear();
}

bool SerialLink::ApplyLineSettings() {
  QSerialPort& serial = impl_->serial;
  const bool baudListed = baudIndex >= 0 && baudIndex < static_cast<int>(BaudRates().size());
  // Every setter is tried even after one failed, so the port gets as much as it accepts.
  bool ok = serial.setBaudRate(baudListed ? std::stoi(BaudRates()[baudIndex]) : 9600);
  ok = serial.setDataBits(Pick(kDataBits, dataBitsIndex, 3)) && ok;
  ok = serial.setParity(Pick(kParity, parityIndex, 0)) && ok;
  ok = serial.setStopBits(Pick(kStopBits, stopBitsIndex, 0)) && ok;
  ok = serial.setFlowControl(QSerialPort::NoFlowControl) && ok;
  return ok;
}

void SerialLink::CloseLink() {
  if (impl_->serial.isOpen()) impl_->serial.close();
  impl_->buffer.Clear();
}

void SerialLink::Close() {
  CloseLink();
  CloseLog();
}

std::string SerialLink::GetError() const {
  return impl_->serial.isOpen() ? std::string() : "Can not connect to COM port!";
}

void SerialLink::LoadFromIni(const common::IniFile& ini) {
  LoadGeneralFromIni(ini);
  port = ini.ReadString(kSection, "Port", port);
  baudIndex = ReadIndex(ini, "BaudRate", BaudRates(), 6);
  stopBitsIndex = ReadIndex(ini, "StopBits", StopBitsList(), 0);
  dataBitsIndex = ReadIndex(ini, "DataBits", DataBitsList(), 3);
  parityIndex = ReadIndex(ini, "Parity", ParityList(), 0);
  for (int i = 0; i < 6; ++i) {
    const std::string text =
        ini.ReadString(kSection, kEndCharKeys[i], std::string(1, kDefaultEndChars[i]));
    endChars[i] = text.empty() ? '\0' : text.front();
  }
  inmScopeAfterStore = ini.ReadBool(kSection, "INMScopeAfterStore", true);
  inmScopeOnRem = ini.ReadBool(kSection, "INMScopeOnRem", true);
  inmScopeOnReset = ini.ReadBool(kSection, "INMScopeOnReset", true);
}

void SerialLink::SaveToIni(common::IniFile& ini) const {
  SaveGeneralToIni(ini);
  ini.WriteString(kSection, "Port", port);
  ini.WriteInteger(kSection, "BaudRate", baudIndex);
  ini.WriteInteger(kSection, "StopBits", stopBitsIndex);
  ini.WriteInteger(kSection, "DataBits", dataBitsIndex);
  ini.WriteInteger(kSection, "Parity", parityIndex);
  for (int i = 0; i < 6; ++i) {
    const char c = IsLetter(endChars[i]) ? endChars[i] : kDefaultEndChars[i];
    ini.WriteString(kSection, kEndCharKeys[i], std::string(1, c));
  }
  ini.WriteBool(kSection, "INMScopeAfterStore", inmScopeAfterStore);
  ini.WriteBool(kSection, "INMScopeOnRem", inmScopeOnRem);
  ini.WriteBool(kSection, "INMScopeOnReset", inmScopeOnReset);
}

bool SerialLink::Send(const std::string& text) {
  QSerialPort& serial = impl_->serial;
  if (!serial.isOpen()) return false;
  const std::string frame = StartText() + text + EndText();
  if (serial.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size())) {
    Log("Write failed: " + serial.errorString().toStdString() + "\t" + frame);
    return false;
  }
  // Hand the bytes to the driver now instead of at the next event-loop turn.
  if (!serial.flush() && serial.bytesToWrite() > 0) serial.waitForBytesWritten(kWriteTimeoutMs);
  Log("Write\t" + frame);
  return true;
}

bool SerialLink::Receive(std::string& frame) {
  QSerialPort& serial = impl_->serial;
  if (!impl_->lostReason.empty()) {
    Log("Lost the port " + port + ": " + std::exchange(impl_->lostReason, {}));
  }
  if (!serial.isOpen()) return false;
  const QByteArray chunk = serial.read(kMaxReadChunk);
  if (!chunk.isEmpty()) {
    const auto result =
        impl_->buffer.Append(std::string_view(chunk.constData(), chunk.size()), EndText());
    if (result == FrameBuffer::AppendResult::kOverflow) {
      Log("Dropped " + std::to_string(FrameBuffer::kMaxPending) +
          "+ bytes received without an end text");
    }
  }
  if (!impl_->buffer.Take(EndText(), frame)) return false;
  Log("Read\t" + frame);
  return true;
}

}  // namespace benchor
