/*
 * Keeps the list of selected channel indices, with SelCount as its length, and stores it as a
 * tagged section: tag, version, count, count indices, closing tag. Reading is split between
 * ReadSelection, which checks and returns the data without touching state, and SetSelection, so a
 * derived class can read its own fields before committing.
 */
#include "modalyx/graphs/simple_vc.hpp"

#include <string>

#include "common/section_markers.hpp"

namespace graphs {

namespace {
constexpr char kTag[] = "SIMPVC";
constexpr std::int32_t kVersion = 1;
}  // namespace

// Once SelCount reaches MaxSelected, the new index overwrites the last slot: with MaxSelected 4
// and four selected, adding 7 replaces the fourth. Duplicates are not checked.
void TSimpleVC::AddChannelByIndex(std::int32_t index) {
  if (index < 0 || index >= ChannelCount() || MaxSelected <= 0) return;
  if (SelCount < MaxSelected) ++SelCount;
  SelChannels.resize(SelCount);
  SelChannels.reserve(SelCount + 10);
  SelChannels[SelCount - 1] = index;
}

// The search runs from the newest entry, so with duplicates the last position is found; -1 means
// absent.
std::int32_t TSimpleVC::FindSelChannel(std::int32_t index) const {
  for (std::int32_t k = SelCount - 1; k >= 0; --k)
    if (SelChannels[k] == index) return k;
  return -1;
}

// Removes one entry and returns where it was, or -1 if it was absent.
std::int32_t TSimpleVC::RemoveChannel(std::int32_t index) {
  const std::int32_t pos = FindSelChannel(index);
  if (pos < 0) return -1;
  SelChannels.erase(SelChannels.begin() + pos);
  --SelCount;
  return pos;
}

void TSimpleVC::WriteToStream(common::Stream& stream) {
  common::WriteSectionBegin(stream, kTag);
  common::WriteInt32(stream, kVersion);
  common::WriteInt32(stream, SelCount);
  // A display whose rows are set by count alone (the analysis display) has no indices
  // behind them; those are written as 0.
  for (std::int32_t k = 0; k < SelCount; ++k)
    common::WriteInt32(stream,
                       k < static_cast<std::int32_t>(SelChannels.size()) ? SelChannels[k] : 0);
  common::WriteSectionEnd(stream, kTag);
}

std::vector<std::int32_t> TSimpleVC::ReadSelection(common::Stream& stream) const {
  common::GenCheckFore(stream, kTag);
  common::ReadInt32(stream);  // version
  const std::int32_t count = common::ReadInt32(stream);
  // The limit is virtual, so derived displays can accept larger stored selections than
  // MaxSelected.
  if (count < 0 || count > SelectionLimit())
    throw common::StreamError("Graph settings: " + std::to_string(count) +
                              " selected channels, at most " + std::to_string(SelectionLimit()) +
                              " are possible");
  std::vector<std::int32_t> selection;
  selection.reserve(count + 10);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t index = common::ReadInt32(stream);
    if (index < 0) throw common::StreamError("Graph settings: negative channel index");
    selection.push_back(index);
  }
  // A section without its closing tag is rejected whole.
  if (!common::GenCheckBack(stream, kTag))
    throw common::StreamError("Graph settings: end of section \"SIMPVC\" missing");
  return selection;
}

void TSimpleVC::SetSelection(std::vector<std::int32_t> selection) {
  SelCount = static_cast<std::int32_t>(selection.size());
  SelChannels = std::move(selection);
  SelChannels.reserve(SelCount + 10);
}

void TSimpleVC::ReadFromStream(common::Stream& stream) { SetSelection(ReadSelection(stream)); }

}  // namespace graphs
