/*
 * Turns the flat channel list into a three-level tree of chain, module and channel lines.
 */
#include "hardware_page_logic.hpp"

#include "page_texts.hpp"

namespace zentap::pages {

std::vector<TreeNode> HardwareTree(const TES4xxChannelList& channels) {
  std::vector<TreeNode> roots;
  const TES4xxChain* chain = nullptr;
  const TES4xxDevice* device = nullptr;
  for (const auto& c : channels) {
    // Channels without a device, or whose device has no chain, are left out.
    if (!c->device || !c->device->chain) continue;
    // Only consecutive runs are grouped: a chain that reappears after another chain gets a second
    // root.
    if (c->device->chain != chain || roots.empty()) {
      chain = c->device->chain;
      // Resetting the device makes the first channel under a new root always start a module node.
      device = nullptr;
      roots.push_back({ChainNodeText(*chain), {}});
    }
    auto& modules = roots.back().children;
    if (c->device != device || modules.empty()) {
      device = c->device;
      modules.push_back({ModuleNodeText(*device), {}});
    }
    modules.back().children.push_back({ChannelNodeText(*c), {}});
  }
  return roots;
}

}  // namespace zentap::pages
