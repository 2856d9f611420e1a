/*
 * Turns the batch program's argument list into BatchOptions. Each option name maps to a setter in
 * a table built once; the setter converts the following value and stores it, while two flags take
 * no value. Validate checks the combination only after every argument has been read. Any problem
 * is raised as UsageError, with text meant for the user, and Usage gives the matching help text.
 */
#include "modalyx/batch/batch_options.hpp"

#include <functional>
#include <map>
#include <sstream>

#include "common/number_format.hpp"

namespace batch {

namespace {

// Splits at commas and drops empty items, so "1,,2," gives "1" and "2". Spaces are kept as part of
// an item.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Converts with common::StrToInt. A ConversionError becomes a UsageError that names the option and
// the rejected value.
int ToInt(const std::string& option, const std::string& value) {
  try {
    return common::StrToInt(value);
  } catch (const common::ConversionError&) {
    throw UsageError(option + " needs a whole number, not '" + value + "'");
  }
}

// Same as ToInt, but for numbers with a fraction, through common::StrToFloatP.
double ToDouble(const std::string& option, const std::string& value) {
  try {
    return common::StrToFloatP(value);
  } catch (const common::ConversionError&) {
    throw UsageError(option + " needs a number, not '" + value + "'");
  }
}

using Setter = std::function<void(BatchOptions&, const std::string&)>;

// The map is a function-local static, so it is built on the first call only. A repeated option
// runs its setter again, and the later value replaces the earlier one.
const std::map<std::string, Setter>& Setters() {
  static const std::map<std::string, Setter> setters = {
      {"--setup", [](BatchOptions& o, const std::string& v) { o.setupFile = v; }},
      {"--project", [](BatchOptions& o, const std::string& v) { o.projectFile = v; }},
      {"--geometry", [](BatchOptions& o, const std::string& v) { o.geometryFile = v; }},
      {"--points", [](BatchOptions& o, const std::string& v) { o.points = SplitList(v); }},
      {"--output", [](BatchOptions& o, const std::string& v) { o.outputDir = v; }},
      {"--record", [](BatchOptions& o, const std::string& v) { o.recordDir = v; }},
      {"--replay", [](BatchOptions& o, const std::string& v) { o.replayDir = v; }},
      {"--span", [](BatchOptions& o, const std::string& v) { o.span = ToInt("--span", v); }},
      {"--lines", [](BatchOptions& o, const std::string& v) { o.lines = ToInt("--lines", v); }},
      {"--estimator", [](BatchOptions& o, const std::string& v) { o.estimator = v; }},
      {"--averages",
       [](BatchOptions& o, const std::string& v) { o.averages = ToInt("--averages", v); }},
      {"--trigger-level",
       [](BatchOptions& o, const std::string& v) {
         // The parsed double is narrowed to float to fit the field.
         o.triggerLevel = static_cast<float>(ToDouble("--trigger-level", v));
       }},
      {"--pretrigger",
       [](BatchOptions& o, const std::string& v) {
         o.pretriggerPercent = static_cast<float>(ToDouble("--pretrigger", v));
       }},
      {"--force-window",
       [](BatchOptions& o, const std::string& v) { o.forceWindow = ToInt("--force-window", v); }},
      {"--response-decay",
       [](BatchOptions& o, const std::string& v) {
         o.responseDecay = ToInt("--response-decay", v);
       }},
      {"--excitation", [](BatchOptions& o, const std::string& v) { o.excitation = v; }},
      {"--responses", [](BatchOptions& o, const std::string& v) { o.responses = SplitList(v); }},
      {"--resonances",
       [](BatchOptions& o, const std::string& v) {
         // Clearing first makes a repeated --resonances replace the list rather than extend it. An
         // item that is not a number fails the whole option.
         o.resonances.clear();
         for (const auto& item : SplitList(v))
           o.resonances.push_back(ToDouble("--resonances", item));
       }},
      {"--fit-points",
       [](BatchOptions& o, const std::string& v) { o.fitPoints = ToInt("--fit-points", v); }},
      {"--max-seconds",
       [](BatchOptions& o, const std::string& v) {
         o.maxSecondsPerPoint = ToDouble("--max-seconds", v);
       }},
  };
  return setters;
}

// Checks the options in a fixed order and reports only the first problem found. --fit-points must
// be odd and at least 3: 7 passes, while 1 and 4 fail. The estimator is checked only if it was
// given. Span and lines are not checked here.
void Validate(const BatchOptions& o) {
  if (o.setupFile.empty() && o.projectFile.empty()) {
    throw UsageError("Give the lab as --setup FILE or a project as --project FILE");
  }
  if (o.geometryFile.empty()) throw UsageError("Give the test geometry as --geometry FILE");
  if (o.points.empty()) throw UsageError("Give the points to rove as --points 1,2,3");
  if (!o.recordDir.empty() && !o.replayDir.empty()) {
    throw UsageError("--record and --replay exclude each other");
  }
  if (o.averages < 1) throw UsageError("--averages must be at least 1");
  if (o.fitPoints < 3 || o.fitPoints % 2 == 0) {
    throw UsageError("--fit-points must be an odd number of at least 3");
  }
  if (o.estimator && *o.estimator != "H1" && *o.estimator != "H2" && *o.estimator != "Hv") {
    throw UsageError("--estimator must be H1, H2 or Hv, not '" + *o.estimator + "'");
  }
  if (o.maxSecondsPerPoint <= 0) throw UsageError("--max-seconds must be positive");
}

}  // namespace

// Reads the arguments left to right. The two --keep flags take no value. Every other name must be
// in the setter table and is followed by its value, which ++i consumes, so "--span 500" uses two
// entries. The value is taken as it stands, even when it begins with "--".
BatchOptions ParseArguments(const std::vector<std::string>& arguments) {
  BatchOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--keep-overloads") {
      options.rejectOverload = false;
      continue;
    }
    if (name == "--keep-double-hits") {
      options.rejectDoubleHits = false;
      continue;
    }
    const auto setter = Setters().find(name);
    // An unknown name fails at once, before any later argument is looked at.
    if (setter == Setters().end()) throw UsageError("Unknown option '" + name + "'");
    // A known option in last place, with nothing after it, fails here.
    if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
    setter->second(options, arguments[++i]);
  }
  Validate(options);
  return options;
}

// A raw string literal, so the help text is printed exactly as laid out here.
std::string Usage() {
  return R"(Usage: modalyx-batch --setup LAB.qls --geometry GEOMETRY.unv --points 1,2,3 [options]

Runs a roving-hammer test against the replacement host: every point is hit until the wanted
number of averages is taken, its FRFs are confirmed into the project, then the circle fit
gives the modal parameters and everything is exported as universal files.

  --setup FILE          host setup with the lab model (channels, modes, hammer)
  --project FILE        take parameters and channels from a project file
  --geometry FILE       test geometry (universal file); the points must be its nodes
  --points LIST         points to rove: node numbers (5) or labels (5Z+)
  --output DIR          where the project, the universal files and the table go (.)
  --record DIR          also store each point's time data in DIR
  --replay DIR          compute from the time data stored in DIR instead of measuring
  --span HZ             frequency span (e.g. 500)
  --lines N             number of lines: 100 200 400 800 1600 3200 6400
  --estimator H1|H2|Hv  FRF estimator
  --averages N          hits averaged per point (5)
  --trigger-level X     trigger level in the hammer's unit
  --pretrigger PERCENT  share of the block before the trigger
  --force-window PERCENT      length of the force window
  --response-decay PERCENT    end value of the exponential response window
  --excitation NAME     host channel of the hammer (the first used channel)
  --responses LIST      host channels of the accelerometers (the other used channels)
  --resonances LIST     frequencies to fit at (the peaks of the significance)
  --fit-points N        circle-fit points, odd (7)
  --keep-overloads      average overloaded hits instead of rejecting them
  --keep-double-hits    average double hits instead of rejecting them
  --max-seconds S       give up on a point after S seconds of acquisition (600)
)";
}

}  // namespace batch
