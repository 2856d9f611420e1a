#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "link/frame_buffer.hpp"
#include "link/rig_link.hpp"

namespace benchor {

namespace {

constexpr const char* kSection = "TCPIPDevice";
constexpr const char* kDefaultBindAddress = "127.0.0.1";
// Frames received but not yet taken by the engine; a rig sends one request and waits for the
// reply, so a longer queue means a misbehaving peer.
constexpr std::size_t kMaxQueuedFrames = 256;

// The port as text: digits only, 1..65535, else the default.
int ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5) return TcpLink::kDefaultPort;
  for (char c : text) {
    if (c < '0' || c > '9') return TcpLink::kDefaultPort;
  }
  const int value = std::stoi(text);
  return value >= 1 && value <= 65535 ? value : TcpLink::kDefaultPort;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

std::string Describe(const QTcpSocket& socket) {
  return socket.peerAddress().toString().toStdString() + ":" +
         std::to_string(socket.peerPort());
}

bool IsWildcard(const QHostAddress& address) {
  return address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
         address == QHostAddress::AnyIPv6;
}

}  // namespace

// Which peers may connect, fixed when the link opens.
struct PeerRule {
  bool anyPeer = false;
  std::vector<QHostAddress> addresses;

  bool Allows(const QHostAddress& peer) const {
    if (anyPeer) return true;
    for (const QHostAddress& address : addresses) {
      if (address.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4)) return true;
    }
    return false;
  }
};

struct TcpLink::Impl {
  struct Connection {
    QTcpSocket* socket = nullptr;
    std::string peer;  // "address:port", kept for log lines after the peer has gone
    FrameBuffer buffer;
  };
  struct Frame {
    quint64 connection;
    std::string text;
  };

  std::unique_ptr<QTcpServer> server;
  PeerRule peers;  // used on the link's thread only

  // Guards connections, frames and replyTo: held only while appending or taking a frame.
  mutable std::mutex lock;
  std::map<quint64, Connection> connections;  // by accept order
  std::deque<Frame> frames;                   // complete frames of all connections, in arrival order
  std::optional<quint64> replyTo;             // the connection whose frame was delivered last
  quint64 nextId = 1;

  // A log failure inside a socket handler has no caller to report to; it is raised by the next
  // Send or Receive instead.
  std::exception_ptr pendingLogError;

  bool Listening() const { return server && server->isListening(); }

  // Where a reply goes: the connection whose frame was delivered last, or before any request
  // the rig connected first. Null, with the reason in `missing`, when that is not there.
  QTcpSocket* ReplyTarget(std::string& missing) {
    std::lock_guard<std::mutex> guard(lock);
    if (replyTo) {
      auto it = connections.find(*replyTo);
      if (it != connections.end()) return it->second.socket;
      missing = "the asking rig has disconnected";
      return nullptr;
    }
    if (connections.empty()) {
      missing = "no rig connected";
      return nullptr;
    }
    return connections.begin()->second.socket;
  }

  // Releases sockets and server without letting their signals call back into the link.
  void Shutdown() {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [id, connection] : connections) {
      connection.socket->disconnect();
      connection.socket->abort();
      delete connection.socket;
    }
    connections.clear();
    frames.clear();
    replyTo.reset();
    if (server) {
      server->disconnect();
      server->close();
      server.reset();
    }
  }
};

TcpLink::TcpLink(std::filesystem::path logPath)
    : RigLink(std::move(logPath)), impl_(std::make_unique<Impl>()) {}

TcpLink::~TcpLink() { impl_->Shutdown(); }

// Handlers of the server and its sockets. They run on the thread owning the link (the host's
// user-interface thread) from the Qt event loop.
class TcpLinkHandlers {
 public:
  static void Accept(TcpLink& link) {
    TcpLink::Impl& impl = *link.impl_;
    while (impl.server && impl.server->hasPendingConnections()) {
      QTcpSocket* socket = impl.server->nextPendingConnection();
      if (!Admit(link, *socket)) {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        continue;
      }
      quint64 id = 0;
      {
        std::lock_guard<std::mutex> guard(impl.lock);
        id = impl.nextId++;
        impl.connections[id].socket = socket;
        impl.connections[id].peer = Describe(*socket);
      }
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [&link, id] { Read(link, id); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket,
                       [&link, id] { Drop(link, id); });
      SafeLog(link, "Connected " + Describe(*socket));
      if (socket->bytesAvailable() > 0) Read(link, id);
    }
  }

 private:
  static bool Admit(TcpLink& link, const QTcpSocket& socket) {
    TcpLink::Impl& impl = *link.impl_;
    if (!impl.peers.Allows(socket.peerAddress())) {
      SafeLog(link, "Refused " + Describe(socket) + ": not an allowed peer");
      return false;
    }
    std::size_t open = 0;
    {
      std::lock_guard<std::mutex> guard(impl.lock);
      open = impl.connections.size();
    }
    if (open >= static_cast<std::size_t>(TcpLink::kMaxConnections)) {
      SafeLog(link, "Refused " + Describe(socket) + ": too many connections");
      return false;
    }
    return true;
  }

  static void Read(TcpLink& link, quint64 id) {
    TcpLink::Impl& impl = *link.impl_;
    std::vector<std::string> notes;
    {
      std::lock_guard<std::mutex> guard(impl.lock);
      auto it = impl.connections.find(id);
      if (it == impl.connections.end()) return;
      const QByteArray data = it->second.socket->readAll();
      FrameBuffer& buffer = it->second.buffer;
      if (buffer.Append(std::string_view(data.constData(), data.size()), link.EndText()) ==
          FrameBuffer::AppendResult::kOverflow) {
        notes.push_back("Dropped " + std::to_string(FrameBuffer::kMaxPending) +
                        "+ bytes received without an end text from " + it->second.peer);
      }
      for (std::string frame; buffer.Take(link.EndText(), frame);) {
        if (impl.frames.size() >= kMaxQueuedFrames) {
          notes.push_back("Dropped a frame from " + it->second.peer + ": too many frames waiting");
          continue;
        }
        impl.frames.push_back({id, std::move(frame)});
      }
    }
    for (const std::string& note : notes) SafeLog(link, note);
  }

  static void Drop(TcpLink& link, quint64 id) {
    TcpLink::Impl& impl = *link.impl_;
    QTcpSocket* socket = nullptr;
    std::string peer;
    {
      std::lock_guard<std::mutex> guard(impl.lock);
      auto it = impl.connections.find(id);
      if (it == impl.connections.end()) return;
      socket = it->second.socket;
      peer = it->second.peer;
      // Frames it sent stay queued; a reply to them finds the connection gone.
      impl.connections.erase(it);
    }
    SafeLog(link, "Disconnected " + peer);
    socket->deleteLater();
  }

  static void SafeLog(TcpLink& link, const std::string& message) {
    try {
      link.Log(message);
    } catch (...) {
      if (!link.impl_->pendingLogError) link.impl_->pendingLogError = std::current_exception();
    }
  }
};

// Empty list: only the bind address itself, or loopback when bound to every interface. "*"
// admits any peer. Entries that are no address are logged and skipped, so a list of typos
// admits nobody rather than everybody.
PeerRule TcpLink::MakePeerRule(const QHostAddress& bind) {
  PeerRule rule;
  for (const std::string& entry : allowedPeers) {
    const QHostAddress address(QString::fromStdString(entry));
    if (entry == "*") {
      rule.anyPeer = true;
    } else if (address.isNull()) {
      Log("Allowed peer \"" + entry + "\" is not an IP address; ignored");
    } else {
      rule.addresses.push_back(address);
    }
  }
  if (allowedPeers.empty()) {
    rule.addresses = IsWildcard(bind) ? std::vector<QHostAddress>{QHostAddress::LocalHost,
                                                                  QHostAddress::LocalHostIPv6}
                                      : std::vector<QHostAddress>{bind};
  }
  return rule;
}

void TcpLink::Open() {
  OpenLog();
  const QHostAddress bind(QString::fromStdString(bindAddress));
  if (bind.isNull()) {
    SetOpenError("Can not open TCP/IP port: bind address \"" + bindAddress +
                 "\" is not an IP address");
    return;
  }
  impl_->peers = MakePeerRule(bind);
  // Already listening where configured: keep the server and its connections.
  if (impl_->Listening() && impl_->server->serverAddress() == bind &&
      (port == 0 || impl_->server->serverPort() == port)) {
    return;
  }
  impl_->Shutdown();
  Listen(bind);
}

void TcpLink::Listen(const QHostAddress& bind) {
  if (port < 0 || port > 65535) {
    SetOpenError("Can not open TCP/IP port " + std::to_string(port) + ": not a port number");
    return;
  }
  auto server = std::make_unique<QTcpServer>();
  QObject::connect(server.get(), &QTcpServer::newConnection, server.get(),
                   [this] { TcpLinkHandlers::Accept(*this); });
  if (!server->listen(bind, static_cast<quint16>(port))) {
    SetOpenError("Can not open TCP/IP port " + std::to_string(port) + " on " + bindAddress +
                 ": " + server->errorString().toStdString());
    return;
  }
  impl_->server = std::move(server);
}

void TcpLink::Close() {
  impl_->Shutdown();
  CloseLog();
}

std::string TcpLink::GetError() const {
  return impl_->Listening() ? std::string() : "Can not connected to LAN port!";
}

void TcpLink::LoadFromIni(const common::IniFile& ini) {
  LoadGeneralFromIni(ini);
  port = ParsePort(Trim(ini.ReadString(kSection, "Port", std::to_string(kDefaultPort))));
  bindAddress = Trim(ini.ReadString(kSection, "BindAddress", kDefaultBindAddress));
  if (bindAddress.empty()) bindAddress = kDefaultBindAddress;
  allowedPeers = SplitList(ini.ReadString(kSection, "AllowedPeers", ""));
}

void TcpLink::SaveToIni(common::IniFile& ini) const {
  SaveGeneralToIni(ini);
  ini.WriteString(kSection, "Port", std::to_string(port));
  ini.WriteString(kSection, "BindAddress", bindAddress);
  ini.WriteString(kSection, "AllowedPeers", JoinList(allowedPeers));
}

int TcpLink::ListeningPort() const {
  return impl_->Listening() ? impl_->server->serverPort() : port;
}

int TcpLink::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return static_cast<int>(impl_->connections.size());
}

bool TcpLink::Send(const std::string& text) {
  if (impl_->pendingLogError) std::rethrow_exception(std::exchange(impl_->pendingLogError, {}));
  if (!impl_->Listening()) return false;
  std::string missing;
  QTcpSocket* target = impl_->ReplyTarget(missing);
  const std::string frame = StartText() + text + EndText();
  if (!target) {
    Log("Write failed, " + missing + "\t" + frame);
    return false;
  }
  if (target->write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size())) {
    Log("Write failed to " + Describe(*target) + "\t" + frame);
    return false;
  }
  target->flush();
  Log("Write\t" + frame);
  return true;
}

bool TcpLink::Receive(std::string& frame) {
  if (impl_->pendingLogError) std::rethrow_exception(std::exchange(impl_->pendingLogError, {}));
  if (!impl_->Listening()) return false;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->frames.empty()) return false;
    frame = std::move(impl_->frames.front().text);
    impl_->replyTo = impl_->frames.front().connection;
    impl_->frames.pop_front();
  }
  Log("Read\t" + frame);
  return true;
}

}  // namespace benchor
