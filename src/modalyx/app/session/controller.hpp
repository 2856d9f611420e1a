// The session with the host: clears away a running host, binds to a fresh one, checks its
// version, prepares it, subscribes to its events, and forwards the start / new data / stop
// cycle of a measurement to the main window. Plain C++: the window program and the batch
// program both own one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/message_service.hpp"
#include "common/registry_store.hpp"
#include "host/app.hpp"

namespace session {

// Host version number (major·10000 + minor·100 + release) of the bound host; the trigger
// bracket calls are made only above this.
inline constexpr std::int32_t kTriggerBracketVersion = 60301;
// Hosts up to this version are refused.
inline constexpr std::int32_t kOldestRefusedVersion = 60306;
inline constexpr const char* kHostProcessName = "quillon.exe";

inline constexpr const char* kHostNotFoundWarning =
    "Quillon is not found on the system. Please install Quillon 6.2SP1 or later.";

// Version text: major.minor REV. release, or major.x when minor is 0.
std::string HostVersionText(const host::HostVersion& version);

// The process-wide host application reference and version number; unset outside a session.
std::shared_ptr<host::IApp> HostApp();
std::int32_t HostVersionNumber();

class TController;

// Receives the host's events and hands them to the controller and the main window.
class TEventSink : public host::IAppEvents {
 public:
  explicit TEventSink(TController& controller) : controller_(controller) {}
  void Invoke(std::int32_t dispatchId, const std::vector<std::string>& arguments) override;

 private:
  TController& controller_;
};

class TController {
 public:
  struct Environment {
    std::filesystem::path programFolder;
    // Creates the host application object; raises or returns null when it cannot.
    std::function<std::shared_ptr<host::IApp>()> createApp;
    common::MessageService* messages = nullptr;
    common::RegistryStore* registry = nullptr;  // null: the process-wide store
    // Ends the application (the host cannot be used).
    std::function<void()> terminate;
    // The main window's reactions to the host's error and data-lost events.
    std::function<void(const std::string&)> onHostError;
    std::function<void()> onDataLost;
    // Shows "Quillon version: …" on the empty page.
    std::function<void(const std::string&)> showVersion;
    // How long to let a freshly created host settle.
    std::function<void()> settle;
  };

  // Runs the whole binding sequence; `Bound()` tells whether the session was established.
  explicit TController(Environment environment);
  ~TController();
  TController(const TController&) = delete;
  TController& operator=(const TController&) = delete;

  bool Bound() const { return app_ != nullptr; }
  const std::shared_ptr<host::IApp>& App() const { return app_; }
  std::int32_t VersionNumber() const { return versionNumber_; }
  const std::string& VersionText() const { return versionText_; }
  bool Running() const { return running_; }

  std::function<void()> OnStartTest;
  std::function<void()> OnGetData;
  std::function<void()> OnStopTest;

  void StartTest();
  void StopTest();
  void VortaGetData();

  // Event sink entry points.
  void HostError(const std::string& message);
  void HostDataLost();

 private:
  void Bind();
  void RegisterLocalServer();
  void End();

  Environment env_;
  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<TEventSink> sink_;
  std::int32_t cookie_ = 0;
  std::int32_t versionNumber_ = 0;
  std::string versionText_;
  bool running_ = false;
};

}  // namespace session
