/*
 * Implements the per-plugin host views. Each view keeps only weak references to the host
 * application and to its message queue, locks them on every call, and raises HostError once they
 * are gone. The data view builds this owner's plugin channel group on first use, and the app view
 * tags each posted command with its owner's id.
 */
#include "simhost/plugins/plugin_views.hpp"

#include "host/host_error.hpp"

namespace simhost {

namespace {
// The returned reference outlives the local lock, so it stays valid only while some other holder
// keeps the host alive.
SimApp& Alive(const std::weak_ptr<SimApp>& app) {
  // The host releases its plugins before it goes, so this only trips for a plugin that kept
  // its reference past its release.
  auto locked = app.lock();
  if (!locked) throw host::HostError("The host application has exited");
  return *locked;
}
}  // namespace

PluginDataView::PluginDataView(std::weak_ptr<SimApp> app, ChannelOwner owner)
    : app_(std::move(app)), owner_(owner) {}

SimApp& PluginDataView::App() const { return Alive(app_); }

host::IData& PluginDataView::Base() const { return *App().Data(); }

std::shared_ptr<host::IPluginChannelGroup> PluginDataView::ChannelGroups(std::int32_t index) {
  if (index != host::kPluginChannelGroup) return Base().ChannelGroups(index);  // raises
  // Built once, on the first request for the plugin group index, then reused, so every later call
  // returns the same group bound to this owner.
  if (!group_) group_ = std::make_shared<PluginChannelGroup>(App().GetEngine(), owner_);
  return group_;
}

PluginAppView::PluginAppView(std::weak_ptr<SimApp> app, ChannelOwner owner,
                             std::shared_ptr<MessageQueue> queue)
    : app_(app),
      owner_(owner),
      queue_(queue),
      data_(std::make_shared<PluginDataView>(std::move(app), owner)) {}

SimApp& PluginAppView::App() const { return Alive(app_); }

void PluginAppView::PostOleMsg(std::int32_t code, std::int32_t a, std::int32_t b) {
  auto queue = queue_.lock();
  if (!queue) throw host::HostError("The host application has exited");
  // The owner's id goes first in the entry, so delivery can route the command back to this plugin.
  queue->Post({owner_.id, code, a, b});
}

}  // namespace simhost
