// Names the rig sends for setups and data files (S01, SLSD, D01, ESPD, SSTO). They become paths
// below the "Setups" folder or the data folder, so only plain relative names pass.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace benchor {

// The name as a relative UTF-8 path with '/' separators, or nothing when it is refused: empty,
// absolute ('/' or '\' first), with a drive prefix or any ':', with an empty, "." or ".." part,
// or with a control character. '\' counts as a separator. `latin1Name` is the rig's text.
std::optional<std::string> CheckedRigName(std::string_view latin1Name);

// SSTO's time stamp: when `name` holds "_-1_-1_-1" at its third character or later, the name is
// cut after the marker's '_' and the local date and time "YYYY-MM-DD_HH-MM-SS" are appended
// (no '/', '\' or ':', so the name stays a plain file name). Otherwise the name is unchanged.
std::string StampedName(const std::string& name, const std::tm& local);

}  // namespace benchor
