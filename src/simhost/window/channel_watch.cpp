/*
 * Keeps a snapshot of the engine's active channel store as table rows, plus the one channel the
 * scope follows. Refresh compares the store's address and revision with the ones it saw last. On a
 * change, Rebuild copies the channel list and each channel's fixed fields. Every call then rereads
 * the used flag, the newest value and the last reduced record into the rows. The scope keeps a
 * shared pointer to its channel rather than a row index, so ScopeRow finds it again after a
 * rebuild, and Rebuild drops it once the channel leaves the list.
 */
#include "simhost/window/channel_watch.hpp"

#include <algorithm>
#include <cstdio>

namespace simhost::window {

namespace {
const char kNone[] = "\u2014";
}

std::string ChannelWatch::FormatValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", value);
  return text;
}

std::string ChannelWatch::ShortValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

bool ChannelWatch::Refresh() {
  const ChannelStore& store = engine_.ActiveStore();
  // A different active store or a new revision counts as a change. store_ starts null, so the
  // first call always rebuilds.
  const bool changed = &store != store_ || store.Revision() != revision_;
  if (changed) Rebuild();
  for (std::size_t i = 0; i < channels_.size(); ++i) ReadValues(*channels_[i], rows_[i]);
  return changed;
}

void ChannelWatch::Rebuild() {
  const ChannelStore& store = engine_.ActiveStore();
  store_ = &store;
  revision_ = store.Revision();
  channels_ = store.All();
  rows_.assign(channels_.size(), WatchRow());
  const std::size_t inputs = store.Inputs().size();
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const Channel& channel = *channels_[i];
    WatchRow& row = rows_[i];
    row.name = channel.Name();
    row.unit = channel.Unit();
    row.used = channel.Used();
    row.async = channel.IsAsync();
    // Rows from index `inputs` onward are marked as plugin rows, which takes All() to list the
    // input channels first: with 3 inputs, row 3 is the first plugin row.
    row.plugin = i >= inputs;
  }
  // Drops the scope when its channel is not in the new list, so ScopeRow gives -1 from then on.
  if (scope_ && std::find(channels_.begin(), channels_.end(), scope_) == channels_.end()) {
    scope_.reset();
  }
}

void ChannelWatch::ReadValues(const Channel& channel, WatchRow& row) {
  row.used = channel.Used();
  const SampleHistory& history = channel.History();
  // A single-value channel shows that value. Otherwise the sample at End()-1 (the newest) is
  // shown, and only while some sample is held.
  if (channel.HasSingleValue()) {
    row.newest = FormatValue(channel.SingleValue());
  } else if (history.End() > 0 && history.Held() > 0) {
    row.newest = FormatValue(history.At(history.End() - 1));
  } else {
    row.newest = kNone;
  }
  const std::int64_t reducedEnd = history.ReducedEnd();
  const std::int32_t reducedCapacity = history.ReducedCapacity();
  if (reducedEnd > 0 && reducedCapacity > 0) {
    const host::ReducedRecord r = history.ReducedAtRing(
        static_cast<std::int32_t>((reducedEnd - 1) % reducedCapacity));
    row.reduced = ShortValue(r.minimum) + " \u2026 " + ShortValue(r.maximum) + "  mean " +
                  ShortValue(r.average) + "  rms " + ShortValue(r.rms);
  } else {
    row.reduced = kNone;
  }
}

void ChannelWatch::ChooseScope(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= channels_.size()) {
    scope_.reset();
    return;
  }
  scope_ = channels_[static_cast<std::size_t>(row)];
}

int ChannelWatch::ScopeRow() const {
  const auto it = std::find(channels_.begin(), channels_.end(), scope_);
  return scope_ && it != channels_.end() ? static_cast<int>(it - channels_.begin()) : -1;
}

std::vector<float> ChannelWatch::ScopeSamples(std::int32_t count) const {
  if (!scope_ || count <= 0) return {};
  const SampleHistory& history = scope_->History();
  const std::int64_t end = history.End();
  // When fewer than `count` samples are held, the copy starts at the oldest held one: End 100,
  // Begin 40 and count 80 give first 40 and 60 samples.
  const std::int64_t first = std::max(history.Begin(), end - count);
  std::vector<float> samples(static_cast<std::size_t>(end - first));
  // A failed copy gives an empty result, the same as having no samples.
  if (samples.empty() || !history.Copy(first, static_cast<std::int32_t>(samples.size()),
                                       samples.data())) {
    return {};
  }
  return samples;
}

std::pair<float, float> ChannelWatch::ScopeRange() const {
  if (!scope_) return {-1.f, 1.f};
  return {scope_->DisplayMin(), scope_->DisplayMax()};
}

}  // namespace simhost::window
