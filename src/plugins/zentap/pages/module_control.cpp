/*
 * Runs system discovery followed by the optional callback, and applies each chain's configuration
 * through the driver only when it is usable.
 */
#include "module_control.hpp"

namespace zentap::pages {

void SystemModuleControl::Discover() {
  system_.Discover();
  if (afterDiscovery_) afterDiscovery_();
}

void SystemModuleControl::ApplyChainConfigs() {
  if (!driver_.Usable()) return;
  for (const auto& chain : system_.Chains()) driver_.Api().ES4xx_ApplyChainConfig(chain->handle);
}

}  // namespace zentap::pages
