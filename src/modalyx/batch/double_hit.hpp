// Recognises a double hit in a triggered force block: after the first pulse has died away,
// the force rises again to a good part of its peak.
#pragma once

#include <vector>

namespace batch {

// `quietSamples`: how long the force must stay low before a new rise counts as a second
// pulse (a few pulse widths).
bool IsDoubleHit(const std::vector<float>& force, int quietSamples);

}  // namespace batch
