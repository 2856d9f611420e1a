/*
 * Binds the session to a host application. It kills any running host process, registers the server
 * executable found in the program folder, and creates the host through the environment. Missing or
 * too-old hosts are refused; otherwise the host and its version go into process-wide globals, the
 * host is configured and a TEventSink is subscribed. Host events arrive through the sink's Invoke
 * and are forwarded to the controller's hooks. End, run by the destructor, undoes the binding and
 * clears the globals, and construction, start and stop errors are reported through HandleException
 * instead of being thrown.
 */
#include "modalyx/app/session/controller.hpp"

#include <exception>
#include <system_error>

#include "common/error_report.hpp"
#include "common/process_services.hpp"
#include "host/app_events.hpp"
#include "modalyx/project/program_settings.hpp"

namespace session {

namespace {
// Set only once a host passes the version check, and reset in End, so HostApp gives null outside a
// bound session.
std::shared_ptr<host::IApp> g_app;
std::int32_t g_versionNumber = 0;

void KillHostProcess() {
  if (const int pid = common::findProcesses(kHostProcessName)) common::killProcess(pid);
}
}  // namespace

// Example: major 6, minor 3, release 7 gives "6.3 REV. 7"; with minor 0 the release is dropped and
// it gives "6.x".
std::string HostVersionText(const host::HostVersion& v) {
  if (v.minor != 0) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + " REV. " +
           std::to_string(v.release);
  }
  return std::to_string(v.major) + ".x";
}

std::shared_ptr<host::IApp> HostApp() { return g_app; }
std::int32_t HostVersionNumber() { return g_versionNumber; }

void TEventSink::Invoke(std::int32_t dispatchId, const std::vector<std::string>& arguments) {
  switch (dispatchId) {
    case host::kEventNewData:
      controller_.VortaGetData();
      break;
    case host::kEventError:
      // An error event with no arguments is forwarded with an empty message.
      controller_.HostError(arguments.empty() ? std::string() : arguments.front());
      break;
    case host::kEventDataLost:
      controller_.HostDataLost();
      break;
    default:
      break;
  }
}

TController::TController(Environment environment) : env_(std::move(environment)) {
  try {
    Bind();
  } catch (const std::exception& e) {
    common::HandleException(e, "Controller.Create");
  }
}

TController::~TController() {
  try {
    End();
  } catch (const std::exception& e) {
    try {
      common::HandleException(e, "Controller.Destroy");
    } catch (...) {
      // Nothing may escape a destructor.
    }
  }
}

void TController::Bind() {
  KillHostProcess();
  RegisterLocalServer();

  std::shared_ptr<host::IApp> app;
  try {
    // A throwing factory is treated like one returning null: warn, terminate, stay unbound.
    if (env_.createApp) app = env_.createApp();
  } catch (const std::exception&) {
    app = nullptr;
  }
  if (!app) {
    if (env_.messages) {
      env_.messages->Show(common::MessageKind::kWarning, kHostNotFoundWarning);
    }
    if (env_.terminate) env_.terminate();
    return;
  }
  // Lets the new host settle before its version is read.
  if (env_.settle) env_.settle();

  const host::HostVersion version = app->GetVersion();
  versionNumber_ = version.Number();
  versionText_ = HostVersionText(version);
  // Versions up to and including the limit are refused; app is dropped there, so Bound() stays
  // false.
  if (versionNumber_ <= kOldestRefusedVersion) {
    if (env_.messages) {
      env_.messages->Show(
          common::MessageKind::kWarning,
          "Version of Quillon is too old (" + versionText_ + "). Please install new version.");
    }
    if (env_.terminate) env_.terminate();
    return;
  }
  // Only from here on does Bound() report true.
  app_ = std::move(app);
  g_app = app_;
  g_versionNumber = versionNumber_;
  if (env_.showVersion) env_.showVersion("Quillon version: " + versionText_);

  app_->SetClientPath(project::FolderText(env_.programFolder));
  app_->Initialize();
  app_->SetStoreMode(false);
  app_->SetStartupOptionA(false);
  app_->SetStartupOptionB(false);

  // The sink holds a reference to this controller, so End must unadvise it before the controller
  // goes away.
  sink_ = std::make_shared<TEventSink>(*this);
  cookie_ = app_->Advise(sink_);
}

void TController::RegisterLocalServer() {
  const std::filesystem::path server = env_.programFolder / kHostProcessName;
  std::error_code ec;
  // Without the server executable in the program folder, registration is skipped.
  if (!std::filesystem::exists(server, ec)) return;
  try {
    common::RegistryStore& registry =
        env_.registry ? *env_.registry : common::RegistryStore::Default();
    auto key = registry.OpenKey(
        "HKEY_LOCAL_MACHINE",
        "SOFTWARE\\Classes\\CLSID\\" + host::kClsidCoApp.ToString() + "\\LocalServer32", false);
    // Writes the server's absolute path into the LocalServer32 key of the host's class id.
    if (key) key->WriteString("", std::filesystem::absolute(server).string());
  } catch (const std::exception&) {
    // A missing key or missing rights leave the registration as it is.
  }
}

void TController::StartTest() {
  try {
    if (OnStartTest) OnStartTest();
    // Marked running only after OnStartTest returns without throwing.
    running_ = true;
  } catch (const std::exception& e) {
    common::HandleException(e, "Controller.StartTest");
  }
}

void TController::StopTest() {
  try {
    // Cleared first, so the flag is false even when Stop or the hook throws.
    running_ = false;
    if (app_) app_->Stop();
    if (OnStopTest) OnStopTest();
  } catch (const std::exception& e) {
    common::HandleException(e, "Controller.StopTest");
  }
}

void TController::VortaGetData() {
  if (OnGetData) OnGetData();
}

void TController::HostError(const std::string& message) {
  if (env_.onHostError) env_.onHostError(message);
}

void TController::HostDataLost() {
  if (env_.onDataLost) env_.onDataLost();
}

void TController::End() {
  if (app_) {
    // StopTest runs the stop hook; Stop is then called again whether or not a test was running.
    if (running_) StopTest();
    app_->Stop();
    if (sink_) app_->Unadvise(cookie_);
    sink_.reset();
    app_.reset();
    g_app.reset();
    g_versionNumber = 0;
  }
  // Runs even when no host was bound, so a host started elsewhere does not outlive the session.
  KillHostProcess();
}

}  // namespace session
