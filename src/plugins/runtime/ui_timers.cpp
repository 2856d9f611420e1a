// User-interface timers: a QTimer each in normal mode, plain flags in scripted mode, and the
// process-wide list that lets a test tick the timers of every plugin in the process.
#include <QTimer>
#include <algorithm>
#include <utility>

#include "suite_runtime.hpp"

namespace runtime {

// Per-timer state, kept behind a unique_ptr so its address stays fixed. Both the process-wide list
// and the QTimer's connection hold that address.
struct UiTimer::Impl {
  std::string name;
  int interval = 0;
  bool active = false;
  std::function<void()> onTick;
  std::unique_ptr<QTimer> qtimer;  // present only while active in normal mode

  void StartQtTimer();
  void StopQtTimer() { qtimer.reset(); }
};

namespace {

// The registry shared by every UiTimer. Its raw pointers are added by the constructor and removed
// by the destructor, so it holds only live timers, in creation order. scripted is the current mode
// for all of them.
struct TimerList {
  std::vector<UiTimer::Impl*> timers;
  bool scripted = false;
};

TimerList& List() {
  static TimerList list;
  return list;
}

// A linear search of the live list. FireTimers uses it to skip timers destroyed since its snapshot
// was taken.
bool Alive(const UiTimer::Impl* timer) {
  const auto& timers = List().timers;
  return std::find(timers.begin(), timers.end(), timer) != timers.end();
}

}  // namespace

// Creates a new QTimer for each start. The slot captures the Impl, and the QTimer is owned by that
// Impl, so it is destroyed, and disconnected, no later than the Impl.
void UiTimer::Impl::StartQtTimer() {
  qtimer = std::make_unique<QTimer>();
  qtimer->setInterval(interval);
  QObject::connect(qtimer.get(), &QTimer::timeout, [this] { onTick(); });
  qtimer->start();
}

UiTimer::UiTimer(std::string name, int intervalMs, std::function<void()> onTick)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = std::move(name);
  impl_->interval = intervalMs;
  impl_->onTick = std::move(onTick);
  // A new timer starts inactive. It is registered in both modes so that names and queries always
  // see it.
  List().timers.push_back(impl_.get());
}

UiTimer::~UiTimer() {
  auto& timers = List().timers;
  timers.erase(std::remove(timers.begin(), timers.end(), impl_.get()), timers.end());
}

const std::string& UiTimer::Name() const { return impl_->name; }
int UiTimer::Interval() const { return impl_->interval; }

void UiTimer::SetInterval(int ms) {
  impl_->interval = ms;
  if (impl_->qtimer) impl_->qtimer->setInterval(ms);
}

// Starting twice does nothing, so no second QTimer is created. In scripted mode only the flag is
// set; SetScriptedTimers(false) creates the QTimer later.
void UiTimer::Start() {
  if (impl_->active) return;
  impl_->active = true;
  if (!List().scripted) impl_->StartQtTimer();
}

void UiTimer::Stop() {
  impl_->active = false;
  impl_->StopQtTimer();
}

bool UiTimer::IsActive() const { return impl_->active; }

// Only active timers change. Entering scripted mode destroys their QTimers and leaving it creates
// fresh ones, so a timer started in scripted mode runs on the event loop afterwards. Setting the
// current mode again does nothing.
void SetScriptedTimers(bool scripted) {
  TimerList& list = List();
  if (list.scripted == scripted) return;
  list.scripted = scripted;
  for (UiTimer::Impl* timer : list.timers) {
    if (!timer->active) continue;
    if (scripted) {
      timer->StopQtTimer();
    } else {
      timer->StartQtTimer();
    }
  }
}

bool ScriptedTimers() { return List().scripted; }

std::vector<std::string> TimerNames() {
  std::vector<std::string> names;
  for (const UiTimer::Impl* timer : List().timers) names.push_back(timer->name);
  return names;
}

// Returns true if any timer with this name is active, since names may repeat.
bool IsTimerActive(std::string_view name) {
  for (const UiTimer::Impl* timer : List().timers) {
    if (timer->name == name && timer->active) return true;
  }
  return false;
}

int TimerInterval(std::string_view name) {
  for (const UiTimer::Impl* timer : List().timers) {
    if (timer->name == name) return timer->interval;
  }
  return -1;
}

int FireTimers(std::string_view name) {
  // A tick may create, destroy, start or stop timers; work on a snapshot and re-check each.
  const std::vector<UiTimer::Impl*> snapshot = List().timers;
  int fired = 0;
  for (UiTimer::Impl* timer : snapshot) {
    if (!Alive(timer) || !timer->active) continue;
    // An empty name matches every timer. Only timers that pass both checks count toward the
    // returned number.
    if (!name.empty() && timer->name != name) continue;
    ++fired;
    timer->onTick();
  }
  return fired;
}

}  // namespace runtime
