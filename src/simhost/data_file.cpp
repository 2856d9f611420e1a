/*
 * Writes and reads the host's recording file. It holds a little-endian header with the channel
 * properties, then interleaved float32 frames of the sampled channels, then, for each asynchronous
 * channel, a count followed by its (float64 time, float32 value) pairs. DataFileWriter writes the
 * header on construction with placeholders for the sample count and the asynchronous offset,
 * streams frames through Append, and keeps asynchronous values in memory from AddValue; Close
 * writes those values and then patches the placeholders. ReadDataFile checks the header fields
 * against the file size before it allocates, reads version 1 files without kinds or offset, and
 * recovers the whole frames of a recording that was never closed.
 */
#include "simhost/data_file.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/host_error.hpp"

namespace simhost {
namespace {

// These bounds limit what a header can make the reader allocate or accept; the writer applies the
// same ring limit.
constexpr std::uint32_t kMaxChannels = 4096;
constexpr std::uint32_t kMaxText = 65536;
constexpr std::uint32_t kKindSampled = 0;
constexpr std::uint32_t kKindAsync = 1;
constexpr std::int32_t kMaxRing = 1 << 24;
constexpr std::int64_t kValueBytes = 12;  // float64 time, float32 value

// Encodes each number lowest byte first, whatever the machine's byte order; 0x01020304 becomes 04
// 03 02 01.
class ByteWriter {
 public:
  void U32(std::uint32_t v) { Raw(v, 4); }
  void I32(std::int32_t v) { Raw(static_cast<std::uint32_t>(v), 4); }
  void I64(std::int64_t v) { Raw(static_cast<std::uint64_t>(v), 8); }
  void F64(double v) { Raw(std::bit_cast<std::uint64_t>(v), 8); }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  std::vector<unsigned char> bytes;

 private:
  void Raw(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
};

class ByteReader {
 public:
  ByteReader(std::ifstream& in, std::string path) : in_(in), path_(std::move(path)) {}
  // n must not exceed 8, the size of the local buffer.
  std::uint64_t Raw(int n) {
    unsigned char b[8];
    Read(b, static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
  }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Raw(4)); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(Raw(8)); }
  double F64() { return std::bit_cast<double>(Raw(8)); }
  std::string Text() {
    const std::uint32_t n = U32();
    if (n > kMaxText) Fail("text field too long");
    std::string s(n, '\0');
    Read(s.data(), n);
    return s;
  }
  void Read(void* p, std::size_t n) {
    in_.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
    if (!in_) Fail("file ends inside the header");
  }
  // Every reading error goes through here, so messages always name the file; ReadAsyncSection uses
  // it as well.
  [[noreturn]] void Fail(const std::string& what) const {
    throw host::HostError("Data file '" + path_ + "' is not valid: " + what);
  }

 private:
  std::ifstream& in_;
  std::string path_;
};

}  // namespace

DataFileWriter::DataFileWriter(const std::string& path, double sampleRate, std::int64_t firstSample,
                               const std::vector<ChannelProperties>& channels,
                               const std::vector<std::int32_t>& rings)
    : path_(path) {
  // The reader refuses a file with zero channels, so such a file is never started.
  if (channels.empty()) throw host::HostError("No used channels to store");
  // An empty rings vector stores ring 0 for every asynchronous channel.
  if (!rings.empty() && rings.size() != channels.size())
    throw host::HostError("Ring lengths do not match the stored channels");
  ByteWriter w;
  w.Bytes(kDataFileMagic, 8);
  w.U32(kDataFileVersion);
  // The header size sits at byte offset 12, after the 8-byte magic and the version, and is patched
  // once the channel records are known.
  w.U32(0);  // header size, patched below
  w.F64(sampleRate);
  w.I64(firstSample);
  // Close later rewrites the count, the channel count and the asynchronous offset from this
  // position in one write.
  countOffset_ = static_cast<std::int64_t>(w.bytes.size());
  // A count of -1 tells the reader that the recording was not closed.
  w.I64(-1);  // sample count, written by Close
  w.U32(static_cast<std::uint32_t>(channels.size()));
  w.I64(0);  // offset of the asynchronous values, written by Close
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const ChannelProperties& c = channels[i];
    w.Bytes(c.key.bytes.data(), c.key.bytes.size());
    w.Text(c.name);
    w.Text(c.unit);
    w.Text(c.description);
    w.Text(c.note);
    w.Text(c.comment);
    w.F64(c.rangeMin);
    w.F64(c.rangeMax);
    w.I32(c.color);
    w.I32(c.typeCode);
    w.Text(c.source);
    w.Text(c.point);
    w.U32(c.async ? kKindAsync : kKindSampled);
    // Sampled channels always store 0, which the reader requires of them.
    const std::int32_t ring = c.async && !rings.empty() ? rings[i] : 0;
    if (ring < 0 || ring > kMaxRing)
      throw host::HostError("Ring length " + std::to_string(ring) + " cannot be stored");
    w.I32(ring);
    async_.push_back(c.async);
    // channels_ counts only the sampled channels, which is the width of a frame and the number of
    // pointers Append expects.
    if (!c.async) ++channels_;
  }
  values_.resize(channels.size());
  const auto size = static_cast<std::uint32_t>(w.bytes.size());
  // Writes the final header length little-endian into bytes 12 to 15.
  for (int i = 0; i < 4; ++i)
    w.bytes[12 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) throw host::HostError("Cannot create data file '" + path + "'");
  out_.write(reinterpret_cast<const char*>(w.bytes.data()),
             static_cast<std::streamsize>(w.bytes.size()));
  if (!out_) throw host::HostError("Cannot write data file '" + path + "'");
}

DataFileWriter::~DataFileWriter() {
  try {
    Close();
  } catch (const host::HostError&) {
    // The file keeps count -1; the reader recovers the frames from the file size (the
    // asynchronous values are lost).
  }
}

void DataFileWriter::Append(const std::vector<const float*>& samples, std::int32_t count) {
  if (!out_.is_open()) throw host::HostError("Data file is closed");
  if (samples.size() != channels_)
    throw host::HostError("Channel count differs from the data file");
  if (count < 0) throw host::HostError("Negative sample count");
  // Example: 3 sampled channels and 100 samples give 1200 bytes, with sample i of every channel
  // placed before sample i + 1. Each samples[c] must hold at least count floats.
  buffer_.resize(static_cast<std::size_t>(count) * channels_ * 4);
  unsigned char* p = buffer_.data();
  for (std::int32_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < channels_; ++c) {
      const auto bits = std::bit_cast<std::uint32_t>(samples[c][i]);
      p[0] = static_cast<unsigned char>(bits);
      p[1] = static_cast<unsigned char>(bits >> 8);
      p[2] = static_cast<unsigned char>(bits >> 16);
      p[3] = static_cast<unsigned char>(bits >> 24);
      p += 4;
    }
  }
  out_.write(reinterpret_cast<const char*>(buffer_.data()),
             static_cast<std::streamsize>(buffer_.size()));
  if (!out_) throw host::HostError("Writing data file '" + path_ + "' failed");
  // Frames are counted only after a successful write, so a failed Append does not advance the
  // count.
  frames_ += count;
}

void DataFileWriter::AddValue(std::size_t channel, double time, float value) {
  if (!out_.is_open()) throw host::HostError("Data file is closed");
  if (channel >= async_.size() || !async_[channel])
    throw host::HostError("Channel " + std::to_string(channel) + " is not stored as asynchronous");
  // The values stay in memory until Close writes them, because they belong after the last frame.
  values_[channel].push_back({time, value});
}

void DataFileWriter::Close() {
  // Returns at once when already closed, so both an explicit Close and the destructor's call are
  // harmless.
  if (!out_.is_open()) return;
  // The asynchronous values follow the last frame, channel by channel in record order.
  const std::int64_t asyncOffset = static_cast<std::int64_t>(out_.tellp());
  bool anyAsync = false;
  for (std::size_t c = 0; c < async_.size(); ++c) {
    if (!async_[c]) continue;
    anyAsync = true;
    ByteWriter w;
    w.I64(static_cast<std::int64_t>(values_[c].size()));
    for (const StoredValue& v : values_[c]) {
      w.F64(v.time);
      w.U32(std::bit_cast<std::uint32_t>(v.value));
    }
    // These writes are not checked one by one; the stream's failure state persists and is checked
    // after close.
    out_.write(reinterpret_cast<const char*>(w.bytes.data()),
               static_cast<std::streamsize>(w.bytes.size()));
  }
  // Count and offset go in only once everything else is written: a file that ends before
  // them still reads as an unclosed recording.
  out_.flush();
  out_.seekp(countOffset_);
  ByteWriter w;
  w.I64(frames_);
  w.U32(static_cast<std::uint32_t>(async_.size()));
  // Offset 0 means there are no asynchronous values, and the reader then takes the frames to run
  // to the end of the file.
  w.I64(anyAsync ? asyncOffset : 0);
  out_.write(reinterpret_cast<const char*>(w.bytes.data()),
             static_cast<std::streamsize>(w.bytes.size()));
  out_.close();
  // Frees the buffered values; because the stream is now closed, later Append or AddValue calls
  // throw.
  values_.assign(async_.size(), {});
  if (out_.fail()) throw host::HostError("Closing data file '" + path_ + "' failed");
}

namespace {

// Parses the asynchronous values of the channels flagged asynchronous from `bytes` (the file
// from the section offset to its end); every byte must belong to a value list.
void ReadAsyncSection(const std::vector<unsigned char>& bytes, StoredData& data,
                      const ByteReader& r) {
  // raw reads without bounds checks of its own. The callers check the 8 count bytes first, and
  // limit the count to what remains, before any read.
  std::size_t at = 0;
  auto raw = [&](int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    at += static_cast<std::size_t>(n);
    return v;
  };
  for (std::size_t c = 0; c < data.channels.size(); ++c) {
    if (!data.channels[c].async) continue;
    const std::string which = "asynchronous channel " + std::to_string(c);
    if (bytes.size() - at < 8) r.Fail("asynchronous values end before " + which);
    const auto count = static_cast<std::int64_t>(raw(8));
    const auto left = static_cast<std::int64_t>(bytes.size() - at);
    // Dividing avoids overflow in count × 12; with 100 bytes left, at most 8 values fit.
    if (count < 0 || count > left / kValueBytes) {
      r.Fail(which + " claims " + std::to_string(count) + " values, the file holds at most " +
             std::to_string(left / kValueBytes));
    }
    auto& values = data.values[c];
    values.resize(static_cast<std::size_t>(count));
    for (auto& v : values) {
      v.time = std::bit_cast<double>(raw(8));
      v.value = std::bit_cast<float>(static_cast<std::uint32_t>(raw(4)));
      if (!std::isfinite(v.time)) r.Fail(which + " has a value without a valid time");
    }
  }
  // Bytes left over after the last asynchronous channel make the file invalid.
  if (at != bytes.size()) {
    r.Fail(std::to_string(bytes.size() - at) + " bytes follow the asynchronous values");
  }
}

}  // namespace

StoredData ReadDataFile(const std::string& path) {
  std::error_code ec;
  // A failure of file_size lands in ec and is reported together with a failed open.
  const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) throw host::HostError("Cannot open data file '" + path + "'");
  ByteReader r(in, path);
  char magic[8];
  r.Read(magic, 8);
  if (std::memcmp(magic, kDataFileMagic, 8) != 0) r.Fail("not a data file of this host");
  const std::uint32_t version = r.U32();
  // Version 1 has no kinds, rings or asynchronous offset, so all its channels read as sampled with
  // ring 0.
  if (version == 0 || version > kDataFileVersion) {
    r.Fail("version " + std::to_string(version) + " is not supported");
  }
  // Only compared later, once the channel records have been read, against the position the reader
  // actually reached.
  const std::uint32_t headerSize = r.U32();
  StoredData data;
  data.sampleRate = r.F64();
  if (!std::isfinite(data.sampleRate) || data.sampleRate <= 0) r.Fail("bad sample rate");
  data.firstSample = r.I64();
  const std::int64_t count = r.I64();
  const std::uint32_t channels = r.U32();
  if (channels == 0 || channels > kMaxChannels) r.Fail("bad channel count");
  const std::int64_t asyncOffset = version >= 2 ? r.I64() : 0;
  std::uint32_t sampled = 0;
  for (std::uint32_t i = 0; i < channels; ++i) {
    ChannelProperties c;
    r.Read(c.key.bytes.data(), c.key.bytes.size());
    c.name = r.Text();
    c.unit = r.Text();
    c.description = r.Text();
    c.note = r.Text();
    c.comment = r.Text();
    c.rangeMin = r.F64();
    c.rangeMax = r.F64();
    c.color = r.I32();
    c.typeCode = r.I32();
    c.source = r.Text();
    c.point = r.Text();
    // Every stored channel is marked used when loaded.
    c.used = true;
    std::int32_t ring = 0;
    if (version >= 2) {
      const std::uint32_t kind = r.U32();
      if (kind != kKindSampled && kind != kKindAsync) {
        r.Fail("channel " + std::to_string(i) + " has an unknown kind " + std::to_string(kind));
      }
      c.async = kind == kKindAsync;
      ring = r.I32();
      // The ring must lie within 0 to kMaxRing, and sampled channels must store 0.
      if (ring < 0 || ring > kMaxRing || (!c.async && ring != 0)) {
        r.Fail("channel " + std::to_string(i) + " has a bad ring length");
      }
    }
    if (!(c.rangeMin < c.rangeMax)) r.Fail("channel " + std::to_string(i) + " has a bad range");
    // Duplicate keys are refused; this pairwise check is bounded by kMaxChannels.
    for (const auto& other : data.channels) {
      if (other.key == c.key) r.Fail("two channels share a key");
    }
    if (!c.async) ++sampled;
    data.rings.push_back(ring);
    data.channels.push_back(std::move(c));
  }
  // Catches a header whose records are longer or shorter than the size it declares.
  if (static_cast<std::int64_t>(in.tellg()) != headerSize) r.Fail("header size does not match");
  const bool hasAsync = sampled != channels;
  const std::int64_t frameBytes = 4 * static_cast<std::int64_t>(sampled);
  // The frames end where the asynchronous values start (closed file) or at the file end.
  const std::int64_t framesEnd = asyncOffset > 0 ? asyncOffset : fileSize;
  // A nonzero offset requires an asynchronous channel and a closed file, and must lie between the
  // header end and the file end.
  if (asyncOffset != 0 &&
      (!hasAsync || count < 0 || asyncOffset < headerSize || asyncOffset > fileSize)) {
    r.Fail("bad offset " + std::to_string(asyncOffset) + " of the asynchronous values");
  }
  // An unclosed file with asynchronous channels keeps offset 0 and loses those values; a closed
  // one must point to them.
  if (asyncOffset == 0 && hasAsync && count >= 0) {
    r.Fail("the asynchronous values are missing");
  }
  const std::int64_t payload = framesEnd - headerSize;
  std::int64_t frames = count;
  if (count < 0) {
    // Recording was not closed: keep the whole frames (a file of asynchronous channels only
    // has none to recover).
    frames = frameBytes > 0 ? payload / frameBytes : 0;
  } else if (frameBytes > 0 ? payload % frameBytes != 0 || payload / frameBytes != count
                            : payload != 0) {
    // Compared by division: the count is the file's claim and may be any 64-bit number.
    r.Fail("holds " + std::to_string(payload) + " sample bytes, not the " +
           std::to_string(count) + " frames of " + std::to_string(frameBytes) +
           " bytes it claims");
  }
  // Caps the total at 2^31 samples; with 4 sampled channels that is 536870912 frames.
  if (sampled > 0 && frames > (std::int64_t{1} << 31) / sampled) r.Fail("too many samples to load");
  std::vector<unsigned char> raw(static_cast<std::size_t>(frames * frameBytes));
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  // Skips the check when there is nothing to read.
  if (!in && !raw.empty()) r.Fail("file ends inside the samples");
  data.frames = frames;
  data.samples.resize(channels);
  data.values.resize(channels);
  std::vector<std::vector<float>*> columns;
  for (std::uint32_t c = 0; c < channels; ++c) {
    // Asynchronous channels keep empty sample vectors, so samples, values and channels share the
    // same indexes.
    if (data.channels[c].async) continue;
    data.samples[c].resize(static_cast<std::size_t>(frames));
    columns.push_back(&data.samples[c]);
  }
  const unsigned char* p = raw.data();
  for (std::int64_t i = 0; i < frames; ++i) {
    for (std::vector<float>* column : columns) {
      // Rebuilds each float from little-endian bytes in the writer's interleaved channel order.
      const std::uint32_t bits =
          p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
      (*column)[static_cast<std::size_t>(i)] = std::bit_cast<float>(bits);
      p += 4;
    }
  }
  if (asyncOffset > 0) {
    const std::int64_t sectionBytes = fileSize - asyncOffset;
    // Caps the section at 2 GiB before allocating it.
    if (sectionBytes > (std::int64_t{1} << 31)) r.Fail("too many asynchronous values to load");
    std::vector<unsigned char> section(static_cast<std::size_t>(sectionBytes));
    // Seeks explicitly to the section; in a closed file the frames just read end exactly there.
    in.seekg(asyncOffset);
    in.read(reinterpret_cast<char*>(section.data()), static_cast<std::streamsize>(section.size()));
    if (!in && !section.empty()) r.Fail("file ends inside the asynchronous values");
    ReadAsyncSection(section, data, r);
  }
  return data;
}

}  // namespace simhost
