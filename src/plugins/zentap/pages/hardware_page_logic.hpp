// The hardware page without widgets: the tree of chains, modules and channels, and the
// reconnect button.
#pragma once

#include <string>
#include <vector>

#include "module_control.hpp"

namespace zentap::pages {

struct TreeNode {
  std::string text;
  std::vector<TreeNode> children;
};

// Walks the channel list: a root per new chain, a child per new module, a grandchild per
// channel.
std::vector<TreeNode> HardwareTree(const TES4xxChannelList& channels);

class HardwarePageLogic {
 public:
  explicit HardwarePageLogic(ModuleControl& control) : control_(control) {}
  std::vector<TreeNode> Tree() const { return HardwareTree(control_.Channels()); }
  // "reconnect ...": discovery again; the caller rebuilds the tree from Tree().
  void Reconnect() { control_.Discover(); }

 private:
  ModuleControl& control_;
};

}  // namespace zentap::pages
