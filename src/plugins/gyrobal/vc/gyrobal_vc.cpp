/*
 * Adapts the host's numbered commands to GyrobalControl. ProcessCommand applies queued link
 * events, then Dispatch checks each command's parameters with helpers that throw BadParameter, and
 * only then calls into the control. Failures turn into result codes at a single point. The host's
 * app and context pointers are kept under hostMutex_, because the repaint and log hooks can run on
 * the link thread. Log lines written before the host supplies its app are held and sent once it
 * does.
 */
#include "gyrobal_vc.hpp"

#include <QPaintDevice>
#include <QPainter>

#include "host/host_error.hpp"
#include "options_panel.hpp"
#include "qt_renderer.hpp"

namespace gyrobal::vc {
namespace {

// Parameter checks: a failure here answers kFail before anything changed.
struct BadParameter {};

// Accepts only an array parameter with at least `needed` entries, so callers may index 0 to
// needed−1 without further checks.
const host::VariantArray& Array(const host::Variant& v, std::size_t needed) {
  const auto* array = std::get_if<host::VariantArray>(&v.value());
  if (!array || array->size() < needed) throw BadParameter{};
  return *array;
}
// Same check on the result variant, which the host must send already shaped as an array of the
// right length.
host::VariantArray& ResultArray(host::Variant& v, std::size_t needed) {
  auto* array = std::get_if<host::VariantArray>(&v.value());
  if (!array || array->size() < needed) throw BadParameter{};
  return *array;
}
// Accepts a 32-bit integer, or a 64-bit one that fits in 32 bits: 5 passes, 2^40 throws.
std::int32_t Int(const host::Variant& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v.value())) return *i;
  if (const auto* i = std::get_if<std::int64_t>(&v.value())) {
    if (*i >= INT32_MIN && *i <= INT32_MAX) return static_cast<std::int32_t>(*i);
  }
  throw BadParameter{};
}
// A non-bool entry goes through Int, so 0 means false, any other integer true, and anything else
// throws.
bool Bool(const host::Variant& v) {
  if (const auto* b = std::get_if<bool>(&v.value())) return *b;
  return Int(v) != 0;
}

}  // namespace

// The hooks capture `this`, so control_ must not outlive this object; the destructor resets it
// explicitly.
TGyrobalVC::TGyrobalVC() {
  ControlHooks hooks;
  hooks.repaint = [this] { RequestRepaint(); };
  hooks.refreshPanel = [this] { RefreshPanel(); };
  hooks.log = [this](const std::string& line) { Log(line); };
  control_ = std::make_unique<GyrobalControl>(std::move(hooks));
  control_->SetChannels(&channels_);
}

TGyrobalVC::~TGyrobalVC() {
  // The options page holds a reference to *control_, so it is hidden before the control goes.
  panel_.Hide();
  control_.reset();  // stops the link thread before the host references go
}

// Copies the app under the lock and calls it outside the lock. Before the host supplies its app,
// the line is queued instead. An exception from the host's log is swallowed, so logging never
// fails a command.
void TGyrobalVC::Log(const std::string& line) {
  std::shared_ptr<host::IApp> app;
  {
    std::lock_guard<std::mutex> guard(hostMutex_);
    app = app_;
    if (!app) {
      pendingLog_.push_back(line);
      return;
    }
  }
  try {
    app->AddLogMessage(line);
  } catch (...) {
  }
}

// Can run on the link thread. It copies the context under the lock, and before the host supplies
// one it does nothing.
void TGyrobalVC::RequestRepaint() {
  std::shared_ptr<host::IVCContext> context;
  {
    std::lock_guard<std::mutex> guard(hostMutex_);
    context = context_;
  }
  if (context) context->Repaint();
}

void TGyrobalVC::RefreshPanel() {
  if (auto* page = dynamic_cast<OptionsPanel*>(panel_.Page())) page->Refresh();
}

host::Result TGyrobalVC::ProcessCommand(std::int32_t command, const host::Variant& parameter,
                                        host::Variant& result) {
  // Link changes are applied before the command, so a paint or setup save sees the other
  // instances' latest fields.
  try {
    control_->ProcessLinkEvents();
    return Dispatch(command, parameter, result);
  } catch (const BadParameter&) {
    // Handlers are tried in order, so BadParameter and NewerSetupVersion are matched before the
    // general std::exception case.
    return host::kFail;
  } catch (const NewerSetupVersion&) {
    return host::kOk;  // the message was shown; nothing changed
  } catch (const std::exception&) {
    return host::kFail;
  }
}

host::Result TGyrobalVC::Dispatch(std::int32_t command, const host::Variant& parameter,
                                  host::Variant& result) {
  switch (command) {
    case 0:
      result = std::int32_t{1};
      return host::kOk;
    case 1:
      return Paint(Array(parameter, 8));
    // Needs two entries that both give interfaces. The pending log lines are swapped out under the
    // lock, then sent through Log after the lock is released, because Log takes the same lock.
    case 2: {
      const auto& p = Array(parameter, 2);
      auto app = p[0].AsInterface<host::IApp>();
      auto context = p[1].AsInterface<host::IVCContext>();
      if (!app || !context) throw BadParameter{};
      std::vector<std::string> pending;
      {
        std::lock_guard<std::mutex> guard(hostMutex_);
        app_ = app;
        context_ = context;
        pending.swap(pendingLog_);
      }
      channels_.SetHost(app, context);
      for (const std::string& line : pending) Log(line);
      return host::kOk;
    }
    case 3: {
      // Accepts the entry only when it holds a channel interface, and answers true.
      if (!Array(parameter, 1)[0].AsInterface<host::IChannel>()) throw BadParameter{};
      result = true;
      return host::kOk;
    }
    case 4: {
      result = host::ByteArray(control_->SaveSetup());
      return host::kOk;
    }
    case 5: {
      const auto* bytes = std::get_if<host::ByteArray>(&parameter.value());
      if (!bytes) throw BadParameter{};
      control_->LoadSetup(*bytes);
      return host::kOk;
    }
    case 6: {
      // The result array is checked before the app is looked up, so a short array fails even
      // without data.
      auto& out = ResultArray(result, 4);
      std::shared_ptr<host::IApp> app;
      {
        std::lock_guard<std::mutex> guard(hostMutex_);
        app = app_;
      }
      auto data = app ? app->Data() : nullptr;
      if (!data) throw BadParameter{};
      const auto window = DrawWindow(*data);
      for (int i = 0; i < 4; ++i) out[i] = window[i];
      return host::kOk;
    }
    case 7:
      return host::kFalse;
    case 11: {
      const auto& p = Array(parameter, 4);
      control_->Click(Int(p[2]), Int(p[3]));
      return host::kOk;
    }
    case 17:
      control_->Key(Int(Array(parameter, 1)[0]));
      return host::kOk;
    case 19:
      return ShowOptions(Array(parameter, 1));
    case 20:
      panel_.Hide();
      return host::kOk;
    case 21:
      // Answers the fixed value 400 in the first entry of the result array.
      ResultArray(result, 1)[0] = std::int32_t{400};
      return host::kOk;
    default:  // 8, 9 and 22 carry parameters the control does not use; others do nothing
      return host::kOk;
  }
}

// Entry 0 must be a device context whose handle is a QPainter. Entries 1 to 4 give left, top,
// right and bottom, and entry 7 the light flag. An empty rectangle (right equal to left) passes
// and gives a width of 0.
host::Result TGyrobalVC::Paint(const host::VariantArray& p) {
  const auto* context = std::get_if<host::DeviceContext>(&p[0].value());
  if (!context || !context->handle) throw BadParameter{};
  const std::int32_t left = Int(p[1]), top = Int(p[2]), right = Int(p[3]), bottom = Int(p[4]);
  const bool light = Bool(p[7]);
  if (right < left || bottom < top) throw BadParameter{};
  auto* painter = static_cast<QPainter*>(context->handle);
  double scale = 1.0;
  // Scale is the device's vertical logical DPI over 96, so 144 DPI gives 1.5. Without a device it
  // stays 1.0.
  if (QPaintDevice* device = painter->device()) scale = device->logicalDpiY() / 96.0;
  const DisplayList list = control_->Paint({left, top, right - left, bottom - top}, scale, light);
  Render(*painter, list);
  return host::kOk;
}

host::Result TGyrobalVC::ShowOptions(const host::VariantArray& p) {
  // A second request while the panel is open answers kFalse and leaves the open panel as it is.
  if (panel_.IsShown()) return host::kFalse;
  host::WindowHandle parent{};
  // Any failure to read or find the parent window becomes BadParameter, so the command answers
  // kFail before a panel is created.
  try {
    parent = pluginfw::WindowHandleFrom(p[0]);
    pluginfw::PageSlot::FindWindow(parent);
  } catch (const std::exception&) {
    throw BadParameter{};
  }
  panel_.Show(parent, std::make_unique<OptionsPanel>(*control_));
  return host::kOk;
}

}  // namespace gyrobal::vc
