/*
 * Writes and reads dataset 58 function records of universal files. ExportToUFF opens the file to
 * append or to overwrite; when appending, the counter starts after the value FindVerNo reads from
 * the existing FRF records. For each result it builds the header, the data form and the values in
 * one string and writes that string. ImportUFF reads the whole file, and SearchUFF finds each 58
 * dataset that follows a delimiter, reads those of function type 4 with ReadUffFunction, and
 * stores them through AddFrfResult under a budget of frequency lines. A fault in one dataset is
 * reported and that dataset skipped. ReportedError and ImportLimitError end the search, and
 * savedStart and savedEnd keep the range of the last stored function.
 */
#include "modalyx/geometry/uff_functions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <new>

#include "common/number_format.hpp"
#include "modalyx/geometry/unv_text.hpp"

namespace geometry {

namespace {

// Place names handed to HandleException, so a report tells which step failed.
constexpr const char* kExportPlace = "TFRFExportUnit.ExportData";
constexpr const char* kImportPlace = "TFRFExportUnit.ImportUFF";
constexpr const char* kSearchPlace = "TFRFExportUnit.ImportUFF.SearchUFF";
constexpr const char* kDatasetPlace = "TFRFExportUnit.ImportUFF.StartImport";
// The value in columns 1–5 of record 6 that selects the functions to import and count.
constexpr std::int32_t kFrfFunctionType = 4;
// Lines an imported function may span (start offset included).
constexpr std::int64_t kMaxFunctionLines = 10'000'000;
// Lines one import may store in all (start offsets included): about 200 MB of results, far
// beyond a real test (a thousand FRFs of 6 400 lines are 6.4 million).
constexpr std::int64_t kMaxImportLines = 16'777'216;

// The import as a whole exceeds what it may cost: it ends, unlike a fault of one dataset.
class ImportLimitError : public UnvError {
 public:
  using UnvError::UnvError;
};

void AppendLine(std::string& out, std::string_view line) {
  out += line;
  out += kLineEnd;
}

// The number must stand alone on its trimmed line, right after a delimiter. The i > 0 test keeps
// the first line from qualifying, and a "58" inside values is ignored.
bool IsDatasetStart(const std::vector<std::string_view>& lines, std::size_t i,
                    std::string_view number) {
  return i > 0 && TrimView(lines[i]) == number && IsDelimiter(lines[i - 1]);
}

// A value in 13 columns: two blanks, or one before a minus sign, and the exponent format.
void AppendValue(std::string& out, double value) {
  out += std::signbit(value) && value != 0 ? " " : "  ";
  AppendExponent6(out, value);
}

// Limits a value to [0, high], with a negative high taken as 0: Clamp(15, 9) = 9 and Clamp(−3, 9)
// = 0.
std::int32_t Clamp(std::int64_t value, std::int32_t high) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::max(high, 0)));
}

// The data type goes in 10 columns, then label and units, each padded or cut to 20 characters.
std::string NumeratorLine(std::int32_t type, std::string_view label, std::string_view units) {
  return RightAlign(type, 10) + "    0    0    0 " + GetFixedString(label, 20) + " " +
         GetFixedString(units, 20);
}

// The default range, 0 to −1, is empty: the data form then gives a count of 0, and no values are
// written.
struct ExportRange {
  std::int32_t first = 0;
  std::int32_t last = -1;
};

ExportRange RangeOf(const UffResultSet& set, const project::TFRFResult& r, std::int32_t lines) {
  if (lines <= 0) return {};
  if (!(r.FreqStep > 0)) return {0, lines - 1};
  return {Clamp(std::llrint(set.start / r.FreqStep), lines - 1),
          Clamp(std::llrint(set.end / r.FreqStep), lines - 1)};
}

// Takes the smallest of Size (with a negative Size counted as 0), Re and Im, so AppendData never
// indexes past either array.
std::int32_t LineCount(const project::TFRFResult& r) {
  const std::size_t lines =
      std::min({static_cast<std::size_t>(std::max(r.Size, 0)), r.Re.size(), r.Im.size()});
  return static_cast<std::int32_t>(lines);
}

// Builds the delimiter, the number 58 and records 1–6. Empty ids are replaced, an excitation
// record names no response, and the function type 4, 6 or 2 follows the kind.
void AppendHeader(std::string& out, const UffResultSet& set, const project::TFRFResult& r, int kind,
                  std::int32_t counter, const std::string& date) {
  const project::FunctionEnd& resp = r.Response;
  const project::FunctionEnd& exc = r.Excitation;
  AppendLine(out, "    -1");
  AppendLine(out, "    58");
  AppendLine(out, set.id1.empty() ? "Data1" : set.id1);
  AppendLine(out, set.id2.empty() ? "NONE" : set.id2);
  AppendLine(out, date);
  if (kind == kUffExcitation) {
    AppendLine(out, "NONE");
    AppendLine(out, exc.Label() + " [N]");
  } else {
    AppendLine(out, exc.Label());
    AppendLine(out, resp.Label() + "/" + exc.Label() + " [g/N]");
  }
  const int functionType = kind == kUffFrf ? 4 : kind == kUffCoherence ? 6 : 2;
  // The counter fills columns 6–15, while columns 16–20, which FindVerNo reads, are written as a
  // fixed 0.
  std::string id = RightAlign(functionType, 5) + RightAlign(counter, 10) + "    0         0";
  if (kind == kUffExcitation) {
    id += " " + GetFixedString(exc.entityName, 10) + RightAlign(exc.point, 10) +
          RightAlign(exc.UnvDirection(), 4) + " NONE      " + RightAlign(0, 10) + RightAlign(0, 4);
  } else {
    id += " " + GetFixedString(resp.entityName, 10) + RightAlign(resp.point, 10) +
          RightAlign(resp.UnvDirection(), 4) + " " + GetFixedString(exc.entityName, 10) +
          RightAlign(exc.point, 10) + RightAlign(exc.UnvDirection(), 4);
  }
  AppendLine(out, id);
}

// Records 7–11: the value count, spacing flag 1, a start of first · step, and the step, followed
// by the fixed abscissa record and the numerator and denominator records. First 2 with step 2
// writes a start of 4.00000E+00.
void AppendDataForm(std::string& out, const project::TFRFResult& r, int kind, ExportRange range) {
  const std::int32_t count = std::max(range.last - range.first + 1, 0);
  AppendLine(out, std::string(kind == kUffFrf ? "         5" : "         2") +
                      RightAlign(count, 10) + "         1  " +
                      common::FormatExponent(double(range.first) * r.FreqStep, 6, 2) + "  " +
                      common::FormatExponent(r.FreqStep, 6, 2) + "  0.00000E+00");
  AppendLine(out, "        18    0    0    0 Frequency            Hz");
  const project::FunctionEnd& resp = r.Response;
  const project::FunctionEnd& exc = r.Excitation;
  if (kind == kUffExcitation) {
    AppendLine(out, NumeratorLine(exc.dataType, exc.axisLabel, exc.unit));
    AppendLine(out, RightAlign(resp.dataType, 10) + "    0    0    0 " +
                        "NONE                 NONE               ");
  } else {
    AppendLine(out, NumeratorLine(resp.dataType, resp.axisLabel, resp.unit));
    AppendLine(out, NumeratorLine(exc.dataType, exc.axisLabel, exc.unit));
  }
  AppendLine(out, "         0    0    0    0 NONE                 NONE");
}

// Writes six 13-column values per line (78 columns), so an FRF puts three Re/Im pairs on each
// line. A partly filled last line is closed before the delimiter, and coherence lines beyond the
// stored array are written as 0.
void AppendData(std::string& out, const project::TFRFResult& r, int kind, ExportRange range) {
  int onLine = 0;
  auto put = [&](double v) {
    AppendValue(out, v);
    if (++onLine == 6) {
      out += kLineEnd;
      onLine = 0;
    }
  };
  for (std::int32_t i = range.first; i <= range.last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (kind == kUffFrf) {
      put(r.Re[k]);
      put(r.Im[k]);
    } else if (kind == kUffCoherence) {
      put(k < r.Coherence.size() ? r.Coherence[k] : 0.0f);
    } else {
      put(r.Re[k]);
    }
  }
  if (onLine != 0) out += kLineEnd;
  AppendLine(out, "    -1");
}

// A value of −1 marks an unset bound. The end defaults to the last line of the first result: 10
// lines with step 2 give 18 Hz.
void FillExportRange(UffResultSet& set) {
  if (set.results.Count() == 0) return;
  if (set.start == -1) set.start = 0;
  if (set.end == -1) {
    const project::TFRFResult& first = set.results.GetFRFResult(0);
    set.end = static_cast<float>(LineCount(first) - 1) * first.FreqStep;
  }
}

}  // namespace

std::string DateToStrUnv(const common::LogDateTime& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
  // Months outside 1–12 are clamped, so the table index stays in range.
  const char* month = kMonths[std::clamp(t.month, 1, 12) - 1];
  char text[64];
  std::snprintf(text, sizeof text, "%2d-%s-%02d   %2d:%2d:%2d", t.day, month,
                ((t.year % 100) + 100) % 100, t.hour, t.minute, t.second);
  return text;
}

// Returns −1 when the file cannot be read or holds no type-4 record. With lines[i] = "58", record
// 6 sits at i + 6, which the loop bound keeps in range.
std::int32_t FindVerNo(const UffResultSet&, const std::string& file) {
  std::string text;
  try {
    text = ReadFileText(file);
  } catch (const UnvError&) {
    return -1;
  }
  const auto lines = SplitLines(text);
  std::int32_t largest = -1;
  for (std::size_t i = 0; i + 6 < lines.size(); ++i) {
    if (!IsDatasetStart(lines, i, "58")) continue;
    const std::string_view id = lines[i + 6];
    try {
      if (ParseInt(Columns(id, 1, 5)) != kFrfFunctionType) continue;
      largest = std::max(largest, ParseInt(Columns(id, 16, 20)));
    } catch (const common::ConversionError&) {
      // a foreign record 6 that does not follow the columns: not counted
    }
  }
  return largest;
}

bool ExportToUFF(UffResultSet& set, const std::string& file, bool append, int kind) {
  return ExportToUFF(set, file, append, kind, common::LocalNow());
}

bool ExportToUFF(UffResultSet& set, const std::string& file, bool append, int kind,
                 const common::LogDateTime& now) {
  try {
    // When not appending, the counter starts at −1, so the first record written gets 0.
    std::int32_t counter = append ? FindVerNo(set, file) : -1;
    // Binary mode writes kLineEnd exactly as given, with no translation.
    std::ofstream out(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) throw UnvError("Cannot open the file \"" + file + "\" for writing");
    FillExportRange(set);
    const std::string date = DateToStrUnv(now);
    std::string text;
    for (std::int32_t i = 0; i < set.results.Count(); ++i) {
      const project::TFRFResult& r = set.results.GetFRFResult(i);
      const ExportRange range = RangeOf(set, r, LineCount(r));
      text.clear();
      AppendHeader(text, set, r, kind, ++counter, date);
      AppendDataForm(text, r, kind, range);
      AppendData(text, r, kind, range);
      // Each record is written as soon as it is built, so a failure later leaves the earlier
      // records in the file.
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out) throw UnvError("Cannot write the file \"" + file + "\"");
    }
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, kExportPlace);
    return false;
  }
}

namespace {

// Ordinate types 2 and 5 use 13 columns and types 4 and 6 use 20. Any other type throws, and
// SearchUFF then skips the dataset.
std::size_t ValueWidth(std::int32_t ordinateType) {
  switch (ordinateType) {
    case 2:
    case 5:
      return 13;
    case 4:
    case 6:
      return 20;
    default:
      throw UnvError("Dataset 58 with the unknown ordinate data type " +
                     std::to_string(ordinateType));
  }
}

// Every record access goes through this check, so a truncated dataset raises UnvError instead of
// reading past the end.
const std::string_view& LineAt(const std::vector<std::string_view>& lines, std::size_t i) {
  if (i >= lines.size()) throw UnvError("Unexpected end of file in dataset 58");
  return lines[i];
}

// Records 1–5 are kept as trimmed text, and record 6 is cut by columns. An empty function id or
// version counts as 0, while both node fields must parse.
void ReadHeader(UffFunction& f, const std::vector<std::string_view>& lines, std::size_t i) {
  f.id1 = Trim(LineAt(lines, i));
  f.id2 = Trim(LineAt(lines, i + 1));
  f.date = Trim(LineAt(lines, i + 2));
  f.id4 = Trim(LineAt(lines, i + 3));
  f.id5 = Trim(LineAt(lines, i + 4));
  const std::string_view id = LineAt(lines, i + 5);
  f.functionType = ParseInt(Columns(id, 1, 5));
  f.functionId = Columns(id, 6, 15).empty() ? 0 : ParseInt(Columns(id, 6, 15));
  f.version = Columns(id, 16, 20).empty() ? 0 : ParseInt(Columns(id, 16, 20));
  f.responseEntity = Columns(id, 32, 41);
  f.responseNode = ParseInt(Columns(id, 42, 51));
  f.responseDirection = Columns(id, 52, 55);
  f.referenceEntity = Columns(id, 57, 66);
  f.referenceNode = ParseInt(Columns(id, 67, 76));
  f.referenceDirection = Columns(id, 77, 80);
}

// Record 7 must have spacing flag 1, and a negative count is rejected only after start and step
// parse. Record 8 is not read, and record 11 is only checked to exist.
void ReadDataForm(UffFunction& f, const std::vector<std::string_view>& lines, std::size_t i) {
  const auto form = ReadFields(LineAt(lines, i), {10, 10, 10, 13, 13, 13});
  f.ordinateType = ParseInt(form[0]);
  f.count = ParseInt(form[1]);
  if (ParseInt(form[2]) != 1) {
    throw UnvError("Dataset 58 with uneven abscissa spacing is not supported");
  }
  f.start = PointToFloatingpoint(form[3]);
  f.step = PointToFloatingpoint(form[4]);
  if (f.count < 0) throw UnvError("Dataset 58 with a negative value count");
  const std::string_view numerator = LineAt(lines, i + 2);
  f.numeratorType = ParseInt(Columns(numerator, 1, 10));
  f.numeratorLabel = Columns(numerator, 27, 46);
  f.numeratorUnits = Columns(numerator, 48, 67);
  const std::string_view denominator = LineAt(lines, i + 3);
  f.denominatorType = ParseInt(Columns(denominator, 1, 10));
  f.denominatorLabel = Columns(denominator, 27, 46);
  f.denominatorUnits = Columns(denominator, 48, 67);
  LineAt(lines, i + 4);
}

void ReadValues(UffFunction& f, const std::vector<std::string_view>& lines, std::size_t& i) {
  const std::size_t width = ValueWidth(f.ordinateType);
  const bool complex = f.ordinateType >= 5;
  // Types 5 and 6 are complex and hold two values per point, so 100 points need 200 fields.
  const std::size_t wanted = static_cast<std::size_t>(f.count) * (complex ? 2 : 1);
  // Memory follows the values the lines hold, not the count record 7 claims.
  std::size_t room = 0;
  // Estimates the fields the lines can hold, ⌈length / width⌉ per line, so a 78-column line holds
  // 6 fields of 13. The scan stops once it covers the wanted count.
  for (std::size_t j = i; j < lines.size() && !IsDelimiter(lines[j]) && room < wanted; ++j) {
    room += (lines[j].size() + width - 1) / width;
  }
  std::vector<double> values;
  values.reserve(std::min(wanted, room));
  // Reads on to the delimiter even after enough values, leaving i on the delimiter. A file that
  // ends first throws in LineAt.
  for (; !IsDelimiter(LineAt(lines, i)); ++i) {
    if (values.size() >= wanted) continue;
    for (const std::string& field : SplitColumns(lines[i], width)) {
      values.push_back(PointToFloatingpoint(field));
    }
  }
  if (values.size() < wanted) {
    throw UnvError("Dataset 58 holds " + std::to_string(values.size()) + " of " +
                   std::to_string(wanted) + " values");
  }
  // Fields beyond the wanted count are ignored, and real types keep an imaginary part of 0.
  f.re.resize(static_cast<std::size_t>(f.count));
  f.im.assign(static_cast<std::size_t>(f.count), 0.0);
  for (std::size_t k = 0; k < f.re.size(); ++k) {
    f.re[k] = complex ? values[2 * k] : values[k];
    if (complex) f.im[k] = values[2 * k + 1];
  }
}

// Only the last character counts: "-3" gives Z, "2" gives Y, and anything else, even an empty
// field, gives X.
char DirectionLetter(std::string_view direction) {
  if (!direction.empty() && direction.back() == '2') return 'Y';
  if (!direction.empty() && direction.back() == '3') return 'Z';
  return 'X';
}

void SetEnd(project::FunctionEnd& end, const std::string& entity, std::int32_t node,
            std::string_view direction, std::int32_t type, const std::string& label,
            const std::string& units) {
  end.name = entity;
  end.entityName = entity.substr(0, 10);
  end.point = node;
  end.direction = DirectionLetter(direction);
  // A leading minus sets the sign; any other start, or an empty field, gives '+'.
  end.sign = !direction.empty() && direction.front() == '-' ? '-' : '+';
  end.dataType = type;
  end.axisLabel = label;
  end.unit = units;
}

// Places the function at line round(start / step) of a new result: start 4, step 2 and 10 values
// give offset 2 and size 12. The lines before the offset stay as SetSize leaves them. Each
// function is limited to 10 million lines and charges offset + count against the shared budget.
void AddFrfResult(project::TFRFData& results, const UffFunction& f, float& savedStart,
                  float& savedEnd, std::int64_t& budget) {
  if (!(f.step > 0)) throw UnvError("Dataset 58 with a frequency step that is not positive");
  const double offset = std::nearbyint(f.start / f.step);
  // The negated test also rejects a NaN offset.
  if (!(offset >= 0) || offset + f.count > kMaxFunctionLines) {
    throw UnvError("Dataset 58 starts outside the frequency lines that can be stored");
  }
  const auto k = static_cast<std::int32_t>(offset);
  // Running over the budget throws ImportLimitError, which SearchUFF passes on, so the whole
  // import stops instead of only this dataset.
  if (k + static_cast<std::int64_t>(f.count) > budget) {
    throw ImportLimitError("The file's functions need more than " +
                           std::to_string(kMaxImportLines) +
                           " frequency lines in all; the import stops here");
  }
  budget -= k + static_cast<std::int64_t>(f.count);
  project::TFRFResult& r = results.AddItem();
  SetEnd(r.Response, f.responseEntity, f.responseNode, f.responseDirection, f.numeratorType,
         f.numeratorLabel, f.numeratorUnits);
  SetEnd(r.Excitation, f.referenceEntity, f.referenceNode, f.referenceDirection, f.denominatorType,
         f.denominatorLabel, f.denominatorUnits);
  r.FreqStep = static_cast<float>(f.step);
  r.SetSize(k + f.count, false);
  for (std::int32_t i = 0; i < f.count; ++i) {
    r.Re[static_cast<std::size_t>(k + i)] = static_cast<float>(f.re[static_cast<std::size_t>(i)]);
    r.Im[static_cast<std::size_t>(k + i)] = static_cast<float>(f.im[static_cast<std::size_t>(i)]);
  }
  savedStart = static_cast<float>(f.start);
  // The last value's frequency: 10 values from 4 Hz at step 2 end at 22 Hz.
  savedEnd = static_cast<float>((f.count - 1) * f.step + f.start);
}

// Moves past the closing delimiter of a dataset that could not be read.
void SkipDataset(const std::vector<std::string_view>& lines, std::size_t& i) {
  while (i < lines.size() && !IsDelimiter(lines[i])) ++i;
}

// Function type of the dataset whose record 1 is lines[index].
std::int32_t FunctionTypeAt(const std::vector<std::string_view>& lines, std::size_t index) {
  return ParseInt(Columns(LineAt(lines, index + 5), 1, 5));
}

void SearchUFF(project::TFRFData& results, float& savedStart, float& savedEnd,
               const std::vector<std::string_view>& lines) {
  std::int64_t budget = kMaxImportLines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The index starts at record 1. After a read or a skip it sits on the closing delimiter, and
    // the loop's ++i then moves past it.
    if (!IsDatasetStart(lines, i, "58")) continue;
    std::size_t index = i + 1;
    try {
      if (FunctionTypeAt(lines, index) != kFrfFunctionType) {
        SkipDataset(lines, index);
      } else {
        const UffFunction f = ReadUffFunction(lines, index);
        AddFrfResult(results, f, savedStart, savedEnd, budget);
      }
    } catch (const common::ReportedError&) {
      throw;
    } catch (const ImportLimitError&) {
      throw;
    } catch (const std::exception& e) {
      common::HandleException(e, kDatasetPlace);
      SkipDataset(lines, index);
    }
    i = index;
  }
}

}  // namespace

// Records 1–6 start at index, record 7 sits at index + 6, and the values start at index + 11. On
// return index is on the closing delimiter.
UffFunction ReadUffFunction(const std::vector<std::string_view>& lines, std::size_t& index) {
  UffFunction f;
  ReadHeader(f, lines, index);
  ReadDataForm(f, lines, index + 6);
  index += 11;
  try {
    ReadValues(f, lines, index);
  } catch (const std::bad_alloc&) {
    throw UnvError("Dataset 58 with " + std::to_string(f.count) +
                   " values is too large to read");
  }
  return f;
}

// Read faults are reported under kImportPlace and search faults under kSearchPlace, while
// ReportedError passes through both levels. Results stored before a fault stay in results.
void ImportUFF(project::TFRFData& results, float& savedStart, float& savedEnd,
               const std::string& file) {
  try {
    const std::string text = ReadFileText(file);
    const auto lines = SplitLines(text);
    try {
      SearchUFF(results, savedStart, savedEnd, lines);
    } catch (const common::ReportedError&) {
      throw;
    } catch (const std::exception& e) {
      common::HandleException(e, kSearchPlace);
    }
  } catch (const common::ReportedError&) {
    throw;
  } catch (const std::exception& e) {
    common::HandleException(e, kImportPlace);
  }
}

}  // namespace geometry
