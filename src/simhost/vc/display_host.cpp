/*
 * Keeps the ordered list of a setup's display parts, each either a live display or the part as
 * read when its control could not be restored, and answers the plugin host's clear, restore and
 * collect calls. Index access skips the kept parts, while collect writes every entry in list
 * order, so a kept part is saved unchanged in its place. The changed handler runs on each rebuild
 * or clear, and on a clear it runs before the old displays are destroyed.
 */
#include "simhost/vc/display_host.hpp"

#include <algorithm>
#include <stdexcept>

namespace simhost::vc {

DisplayHost::DisplayHost(std::shared_ptr<host::IApp> app, std::vector<ControlRecord> records)
    : app_(std::move(app)), records_(std::move(records)) {
  if (!app_) throw std::invalid_argument("a display host needs the host's IApp");
}

DisplayHost::~DisplayHost() {
  // The handler may point at a window going away too; the displays go silently.
  changed_ = nullptr;
  entries_.clear();
}

VcDisplay& DisplayHost::Add(std::unique_ptr<VcDisplay> display) {
  if (!display) throw std::invalid_argument("no display to add");
  // A placed display is live with no kept part and goes last, so it is saved after the restored
  // ones.
  entries_.push_back(Entry{std::move(display), std::nullopt});
  return *entries_.back().display;
}

bool DisplayHost::Remove(const VcDisplay& display) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.display.get() == &display; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::size_t DisplayHost::Count() const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const Entry& e) { return e.display != nullptr; }));
}

// Counts only live entries: with [live A, kept, live B], index 1 skips the kept part and returns
// B.
VcDisplay& DisplayHost::At(std::size_t index) {
  for (Entry& e : entries_) {
    if (!e.display) continue;
    if (index == 0) return *e.display;
    --index;
  }
  throw std::out_of_range("display index outside the list");
}

std::shared_ptr<VcDisplay> DisplayHost::Shared(std::size_t index) {
  for (Entry& e : entries_) {
    if (!e.display) continue;
    // Hands out shared ownership; the entry keeps its own reference, so the display stays in the
    // list after a window lets go of it.
    if (index == 0) return e.display;
    --index;
  }
  throw std::out_of_range("display index outside the list");
}

std::vector<DisplayPart> DisplayHost::KeptParts() const {
  std::vector<DisplayPart> out;
  for (const Entry& e : entries_) {
    if (e.kept) out.push_back(*e.kept);
  }
  return out;
}

void DisplayHost::Changed() {
  if (changed_) changed_();
}

void DisplayHost::ClearDisplays() {
  if (entries_.empty()) return;
  // Moved out first, so a display's destructor never sees a half-cleared list.
  std::vector<Entry> gone = std::move(entries_);
  entries_.clear();
  // Runs once the list is empty but while the old displays still exist in gone, so windows drop
  // their widgets before gone.clear() destroys the displays.
  Changed();
  gone.clear();
}

void DisplayHost::RestoreDisplays(const Setup* loaded) {
  ClearDisplays();
  if (!loaded || loaded->displays.empty()) return;
  std::vector<Entry> built;
  for (const DisplayPart& part : loaded->displays) {
    // A null result means the control is unregistered or could not be created; the part is then
    // kept as read in the same place.
    auto display = RestoreDisplay(part, records_, app_);
    if (display) {
      built.push_back(Entry{std::move(display), std::nullopt});
    } else {
      built.push_back(Entry{nullptr, part});
    }
  }
  // Built apart and swapped in at once, so the list is never seen half restored.
  entries_ = std::move(built);
  Changed();
}

void DisplayHost::CollectDisplays(Setup& setup) {
  setup.displays.clear();
  for (Entry& e : entries_) {
    // An entry without a display was kept by RestoreDisplays with its part, so *e.kept is set
    // here.
    setup.displays.push_back(e.display ? e.display->Save() : *e.kept);
  }
}

}  // namespace simhost::vc
