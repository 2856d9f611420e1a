// Geometry writer: the nodes as dataset 15 and each trace line as a dataset 82, in the exact
// columns other modal tools read, with CR LF line ends and points as decimal separators.
#pragma once

#include <string>

#include "modalyx/geometry/unv_import.hpp"

namespace geometry {

// Dataset 15 with every node of the table except node 0, in label order.
std::string WriteNodes(const TUNVImport& geometry);
// One dataset 82 per trace line.
std::string WriteTracelines(const TUNVImport& geometry);

}  // namespace geometry
