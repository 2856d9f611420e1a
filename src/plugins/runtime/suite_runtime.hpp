// The small shared library that the host and every plugin library link, so that things which
// must exist once per process do: the message-box service and the user-interface timers.
// A plugin library carries its own copy of every static library it uses; anything kept here is
// shared by all of them and by the host.
//
// Tests install a scripted message service and switch the timers to scripted mode, where no
// event loop runs them and FireTimers() ticks them on request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_service.hpp"

#define SUITE_RUNTIME_API __attribute__((visibility("default")))

namespace runtime {

// --- Message boxes -------------------------------------------------------------------------

// Shows a message through the installed service. Without one, a Qt message box is shown when
// a QApplication runs on this thread; otherwise the text goes to stderr and the answer is the
// cautious one (Ok for a plain message, No or Cancel for a question).
SUITE_RUNTIME_API common::MessageAnswer ShowMessage(
    common::MessageKind kind, const std::string& text,
    common::MessageButtons buttons = common::MessageButtons::kOk);

// Replaces the process-wide service; null returns to the default described above.
SUITE_RUNTIME_API void InstallMessageService(std::shared_ptr<common::MessageService> service);

// --- User-interface timers -----------------------------------------------------------------

// A repeating timer of the user-interface thread. In normal mode it runs on the Qt event
// loop; in scripted mode it only records whether it is active and ticks when FireTimers()
// says so. Every timer is known to the process-wide list by its name.
class SUITE_RUNTIME_API UiTimer {
 public:
  UiTimer(std::string name, int intervalMs, std::function<void()> onTick);
  ~UiTimer();
  UiTimer(const UiTimer&) = delete;
  UiTimer& operator=(const UiTimer&) = delete;

  const std::string& Name() const;
  int Interval() const;
  void SetInterval(int ms);
  void Start();
  void Stop();
  bool IsActive() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Switches every timer, present and future, between the event loop and scripted ticking.
SUITE_RUNTIME_API void SetScriptedTimers(bool scripted);
SUITE_RUNTIME_API bool ScriptedTimers();

// Names of the live timers, and which of them are active, in creation order.
SUITE_RUNTIME_API std::vector<std::string> TimerNames();
SUITE_RUNTIME_API bool IsTimerActive(std::string_view name);
// Interval in milliseconds of the first timer called `name`; -1 when there is none.
SUITE_RUNTIME_API int TimerInterval(std::string_view name);

// Ticks every active timer once (only those called `name` when it is given) and answers how
// many ticked. A tick handler may itself call FireTimers, as a message loop run from inside a
// tick would; timers destroyed meanwhile are skipped.
SUITE_RUNTIME_API int FireTimers(std::string_view name = {});

}  // namespace runtime
