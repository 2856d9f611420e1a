/*
 * Linear lookups over a DisplayList, returning the first matching text item or hit area, or
 * nullptr when nothing matches.
 */
#include "display_list.hpp"

namespace gyrobal::vc {

const DisplayItem* DisplayList::FindText(const std::string& text) const {
  for (const DisplayItem& item : items) {
    if (item.kind == DisplayItem::Kind::kText && item.text == text) return &item;
  }
  return nullptr;
}

const HitArea* DisplayList::FindHit(HitKind kind, int parameter) const {
  for (const HitArea& hit : hits) {
    if (hit.kind == kind && hit.parameter == parameter) return &hit;
  }
  return nullptr;
}

}  // namespace gyrobal::vc
