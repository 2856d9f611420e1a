/*
 * Simulates one analog output module answering bus commands. A '#' command sets the output from a
 * fixed-point text. A '~' command reads or resets the status, keeps the present output as the safe
 * value, or sets or arms the watchdog. Handle and Kick first call Update, so a watchdog whose time
 * ran out trips before the command is judged and the output falls to the safe value.
 */
#include "simhost/analog_output_module.hpp"

#include "simhost/module_bus_config.hpp"

namespace simhost {

// The codes are the characters '0', '1' and '2', not the numbers; the output parameters are left
// untouched for an unknown code.
bool RangeOfCode(std::int16_t code, double& low, double& high, const char** text) {
  switch (code) {
    case '0':
      low = 0, high = 20;
      if (text) *text = "0..20 mA";
      return true;
    case '1':
      low = 4, high = 20;
      if (text) *text = "4..20 mA";
      return true;
    case '2':
      low = 0, high = 10;
      if (text) *text = "0..10 V";
      return true;
    default:
      return false;
  }
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

AnalogOutputModule::AnalogOutputModule(std::int32_t position, std::int16_t rangeCode,
                                       double safeValue)
    : position_(position),
      address_(BusAddress(position)),
      rangeCode_(rangeCode),
      safe_(safeValue),
      output_(safeValue) {}

double AnalogOutputModule::RangeLow() const {
  double low = 0, high = 0;
  RangeOfCode(rangeCode_, low, high);
  return low;
}

double AnalogOutputModule::RangeHigh() const {
  double low = 0, high = 0;
  RangeOfCode(rangeCode_, low, high);
  return high;
}

const char* AnalogOutputModule::RangeText() const {
  double low = 0, high = 0;
  const char* text = "?";
  RangeOfCode(rangeCode_, low, high, &text);
  return text;
}

std::string AnalogOutputModule::Reply(char lead, const std::string& rest) const {
  return std::string(1, lead) + address_ + rest + "\r";
}

// Digits, a point and exactly three decimals ("04.500"); within the module's range.
bool AnalogOutputModule::ParseValue(std::string_view text, double& value) const {
  const auto point = text.find('.');
  // The point must be at index 1 to 3 with exactly three digits after it. For example "04.500" has
  // its point at 2 and length 6, giving 4 + 500/1000 = 4.5.
  if (point == std::string_view::npos || point == 0 || point > 3 || text.size() != point + 4) {
    return false;
  }
  double whole = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == point) continue;
    if (text[i] < '0' || text[i] > '9') return false;
  }
  for (std::size_t i = 0; i < point; ++i) whole = whole * 10 + (text[i] - '0');
  const int thousandths =
      (text[point + 1] - '0') * 100 + (text[point + 2] - '0') * 10 + (text[point + 3] - '0');
  value = whole + thousandths / 1000.0;
  return value >= RangeLow() && value <= RangeHigh();
}

void AnalogOutputModule::Update(double now) {
  if (!armed_ || tripped_ || tenths_ <= 0) return;
  // The trip is dated at the due time, not at `now`. For example, a kick at 10.0 s with 20 tenths
  // is due at 12.0, so Update(12.7) records 12.0.
  const double due = lastKick_ + tenths_ / 10.0;
  if (now >= due) {
    tripped_ = true;
    tripTime_ = due;
    output_ = safe_;
  }
}

void AnalogOutputModule::Kick(double now) {
  // Updating first means a kick that arrives after the time ran out cannot rescue the timer.
  Update(now);
  if (armed_ && !tripped_) lastKick_ = now;
}

std::string AnalogOutputModule::Handle(char lead, std::string_view body, double now) {
  Update(now);
  if (lead == '#') {
    if (tripped_) return Reply('!');  // ignored until the status is reset
    double value = 0;
    if (!ParseValue(body, value)) return Reply('?');
    output_ = value;
    ++taken_;
    // An accepted value is answered with the bare prompt, without the address.
    return ">\r";
  }
  if (lead != '~' || body.empty()) return Reply('?');
  // Status "04" reports a tripped watchdog and "00" reports none.
  if (body == "0") return Reply('!', tripped_ ? "04" : "00");
  if (body == "1") {
    // The reset also restarts the timer, so a module that is still armed gets its full time again.
    tripped_ = false;
    lastKick_ = now;
    return Reply('!');
  }
  if (body == "5") {
    safe_ = output_;
    return Reply('!');
  }
  if (body.size() == 4 && body[0] == '3' && (body[1] == '0' || body[1] == '1')) {
    const int high = HexDigit(body[2]), low = HexDigit(body[3]);
    if (high < 0 || low < 0) return Reply('?');
    // For example, body "3114" arms the watchdog with 0x14 = 20 tenths, which is 2 s; "30.."
    // disarms it but still keeps the time given.
    const int tenths = high * 16 + low;
    if (body[1] == '1') {
      if (tenths == 0) return Reply('?');
      armed_ = true;
      tenths_ = tenths;
      lastKick_ = now;
    } else {
      armed_ = false;
      tenths_ = tenths;
    }
    return Reply('!');
  }
  return Reply('?');
}

}  // namespace simhost
