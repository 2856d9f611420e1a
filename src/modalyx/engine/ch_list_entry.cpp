/*
 * Parses, formats and stores the test-point label of a channel entry: a point number, an axis
 * letter X, Y or Z and a sign, written as "12X+". ConnectToChannel opens a free-running block
 * connection and, for an entry whose point is still -1, derives the label from the channel's name,
 * then its description, then falls back to 1X+. The stream form holds the channel key with the
 * label.
 */
#include "modalyx/engine/ch_list_entry.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "common/stream.hpp"
#include "modalyx/engine/connections.hpp"

namespace engine {
namespace {

constexpr std::int32_t kStoredEntryVersion = 1;

bool IsDirection(char c) { return c == 'X' || c == 'Y' || c == 'Z'; }

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

bool ParseInteger(const std::string& text, std::int32_t& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars takes a leading minus but no plus, so one '+' is skipped here; empty text or a
  // lone "+" then fails. Range errors and trailing characters also fail, leaving value as it was.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  std::int32_t parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed);
  if (error != std::errc() || end != last) return false;
  value = parsed;
  return true;
}

void TChListEntry::ConnectToChannel(const std::shared_ptr<host::IChannel>& channel) {
  auto hostConnection = channel->CreateConnection();
  hostConnection->SetBlockMode(host::kBlockModeFreeRun);
  auto connection = std::make_shared<TIChannelConnection>();
  connection->ConnectToSource(std::static_pointer_cast<host::IInterface>(hostConnection));
  Connection = std::move(connection);
  Key = channel->Key();
  Channel = channel;
  // Each step runs only while Point is still -1. A step may set Sign and Direction without finding
  // a point, and the next step or the 1X+ default then overwrites them.
  if (Point == -1) LabelFromName(channel->Name());
  if (Point == -1) LabelFromDescription(channel->Description());
  if (Point == -1) {
    Point = 1;
    Direction = 'X';
    Sign = '+';
  }
}

void TChListEntry::LabelFromName(const std::string& name) {
  if (name.empty()) return;
  const char last = name.back();
  // Sign and direction are taken from the last two characters even when the point does not parse,
  // and a lower-case axis is accepted. "12X+" gives sign '+', direction 'X' and, from "12", point
  // 12.
  if (last == '+' || last == '-') Sign = last;
  if (name.size() >= 2 && IsDirection(Upper(name[name.size() - 2]))) {
    Direction = Upper(name[name.size() - 2]);
  }
  std::int32_t point = 0;
  if (name.size() > 2 && ParseInteger(name.substr(0, name.size() - 2), point)) Point = point;
}

void TChListEntry::LabelFromDescription(const std::string& description) {
  const std::size_t p = description.find("_(");
  // The number runs from after "_(" to before the final character, which is not checked. "7_(-2)":
  // p = 1, "-2" gives d = -2, so sign '-', direction 'Y', and "7" gives point 7. Sign is set even
  // when the axis is outside 1 to 3.
  if (p == std::string::npos || description.size() < p + 3) return;
  std::int32_t d = 0;
  if (!ParseInteger(description.substr(p + 2, description.size() - p - 3), d)) return;
  Sign = d < 0 ? '-' : '+';
  const int axis = std::abs(d);
  if (axis >= 1 && axis <= 3) Direction = static_cast<char>('X' + axis - 1);
  std::int32_t point = 0;
  if (ParseInteger(description.substr(0, p), point)) Point = point;
}

std::string TChListEntry::GetModePoint() const { return std::to_string(Point) + Direction + Sign; }

bool TChListEntry::SetModePoint(const std::string& text) {
  if (text.size() <= 2) return false;
  const char sign = text.back();
  const char direction = Upper(text[text.size() - 2]);
  std::int32_t point = 0;
  // Every part is checked before any member changes, so a failed call leaves the label as it was;
  // a lower-case axis is stored upper case.
  if ((sign != '+' && sign != '-') || !IsDirection(direction) ||
      !ParseInteger(text.substr(0, text.size() - 2), point)) {
    return false;
  }
  Sign = sign;
  Direction = direction;
  Point = point;
  return true;
}

int TChListEntry::GetUnvDirection() const {
  // Any direction other than X or Y counts as axis 3, and any sign other than '-' as positive.
  const int axis = Direction == 'X' ? 1 : Direction == 'Y' ? 2 : 3;
  return Sign == '-' ? -axis : axis;
}

void TChListEntry::WriteToStream(common::Stream& stream) const {
  common::WriteBytes(stream, Key.bytes.data(), Key.bytes.size());
  common::WriteInt32(stream, kStoredEntryVersion);
  common::WriteInt32(stream, Point);
  common::WriteUInt8(stream, static_cast<std::uint8_t>(Direction));
  common::WriteUInt8(stream, static_cast<std::uint8_t>(Sign));
}

void TChListEntry::ReadFromStream(common::Stream& stream) {
  host::ChannelKey key;
  stream.ReadExact(key.bytes.data(), key.bytes.size(), "channel key");
  // The version is read and discarded. Fields land in locals first, so a raising read leaves key
  // and label unchanged; Channel and Connection are never touched.
  common::ReadInt32(stream);  // entry version, always 1 so far
  const std::int32_t point = common::ReadInt32(stream);
  const char direction = static_cast<char>(common::ReadUInt8(stream));
  const char sign = static_cast<char>(common::ReadUInt8(stream));
  Key = key;
  Point = point;
  Direction = direction;
  Sign = sign;
}

}  // namespace engine
