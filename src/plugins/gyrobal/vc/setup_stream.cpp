#include "setup_stream.hpp"

#include <bit>
#include <cstring>
#include <string>

namespace gyrobal::vc {
namespace {

static_assert(std::endian::native == std::endian::little, "the stream is little-endian");

class Writer {
 public:
  template <class T>
  void Put(T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
  void Byte(bool v) { bytes.push_back(v ? 1 : 0); }
  void String(const std::string& s) {
    Put(static_cast<std::int32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> bytes;
};

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.size() - at_; }
  template <class T>
  T Get(const char* what) {
    if (Left() < sizeof(T)) throw std::invalid_argument(std::string("stream ends before ") + what);
    T v;
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  bool Byte(const char* what) { return Get<std::uint8_t>(what) != 0; }
  std::string String(const char* what) {
    const std::int32_t length = Get<std::int32_t>(what);
    if (length < 0 || static_cast<std::size_t>(length) > Left()) {
      throw std::invalid_argument(std::string("length of ") + what + " is " +
                                  std::to_string(length) + " with " + std::to_string(Left()) +
                                  " bytes left");
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + at_),
                  static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return s;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> WriteSetupStream(const ControlSetup& setup) {
  const StoredProcedure& p = setup.procedure;
  Writer w;
  w.Put<std::int32_t>(kSetupVersion);
  w.Byte(p.DualPlane);
  w.Byte(setup.showNames);
  w.Byte(setup.traceCurrent);
  w.Put<double>(p.AutoStopSeconds);
  w.Byte(p.UseTrialWeight);
  w.String(p.TrialMass1);
  w.String(p.TrialMass2);
  for (int i = 0; i < 4; ++i) {
    w.Put<double>(p.InfluenceMagnitude[i]);
    w.Put<double>(p.InfluenceAngle[i]);
  }
  w.Put<std::int32_t>(p.Step);
  for (int plane = 0; plane < 2; ++plane) {
    w.Put<std::int32_t>(p.DivideCount[plane]);
    w.Byte(p.DivideEnabled[plane]);
  }
  w.Byte(p.CharacteristicsValid);
  const int rows = p.Table.Rows();
  const int columns = rows > 0 ? p.Table.Columns() : 0;
  w.Put<std::int32_t>(rows - 1);
  w.Put<std::int32_t>(columns - 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) w.Put<double>(p.Table.Value(r, c));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) w.String(p.Table.Text(r, c));
  w.Byte(setup.linkTrialWeights.value_or(false));
  w.Byte(setup.linkInstances.value_or(true));
  return std::move(w.bytes);
}

ControlSetup ReadSetupStream(const std::vector<std::uint8_t>& bytes) {
  Reader r(bytes);
  const std::int32_t version = r.Get<std::int32_t>("the version");
  if (version >= 2) throw NewerSetupVersion();
  if (version != kSetupVersion) {
    throw std::invalid_argument("unknown setup version " + std::to_string(version));
  }
  ControlSetup setup;
  StoredProcedure& p = setup.procedure;
  p.DualPlane = r.Byte("the plane mode");
  setup.showNames = r.Byte("ShowNames");
  setup.traceCurrent = r.Byte("TraceCurrent");
  p.AutoStopSeconds = r.Get<double>("the measuring time");
  p.UseTrialWeight = r.Byte("UseTrialWeight");
  p.TrialMass1 = r.String("trial mass 1");
  p.TrialMass2 = r.String("trial mass 2");
  for (int i = 0; i < 4; ++i) {
    p.InfluenceMagnitude[i] = r.Get<double>("an influence magnitude");
    p.InfluenceAngle[i] = r.Get<double>("an influence angle");
  }
  p.Step = r.Get<std::int32_t>("the step");
  for (int plane = 0; plane < 2; ++plane) {
    p.DivideCount[plane] = r.Get<std::int32_t>("a number of positions");
    p.DivideEnabled[plane] = r.Byte("a divide flag");
  }
  p.CharacteristicsValid = r.Byte("CharacteristicsValid");
  const std::int64_t rows = std::int64_t{r.Get<std::int32_t>("the row count")} + 1;
  const std::int64_t columns = std::int64_t{r.Get<std::int32_t>("the column count")} + 1;
  if (rows < 0 || columns < 0 || (rows > 0 && columns == 0)) {
    throw std::invalid_argument("run table of " + std::to_string(rows) + " × " +
                                std::to_string(columns) + " cells");
  }
  // Every cell needs 8 bytes of value and 4 of text length: bound the counts by what is left
  // before anything is allocated.
  if (rows > 0 && (columns > 64 || rows * columns * 12 > static_cast<std::int64_t>(r.Left()))) {
    throw std::invalid_argument("run table of " + std::to_string(rows) + " × " +
                                std::to_string(columns) + " cells does not fit the stream");
  }
  const int expected = p.DualPlane ? kDualColumns : kSingleColumns;
  if (rows > 0 && columns != expected) {
    throw std::invalid_argument("run table has " + std::to_string(columns) + " columns instead of " +
                                std::to_string(expected));
  }
  RunTable table(rows > 0 ? static_cast<int>(columns) : expected);
  table.SetRows(static_cast<int>(rows));
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < columns; ++c) table.Set(row, c, {}, r.Get<double>("a cell value"));
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < columns; ++c)
      table.Set(row, c, r.String("a cell text"), table.Value(row, c));
  p.Table = std::move(table);
  if (r.Left() >= 1) setup.linkTrialWeights = r.Byte("LinkTrialWeights");
  if (r.Left() >= 1) setup.linkInstances = r.Byte("LinkInstances");
  return setup;
}

}  // namespace gyrobal::vc
