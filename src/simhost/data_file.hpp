// The host's data file: a little-endian header describing the stored channels, the samples of
// the sampled channels as frames (one float32 per sampled channel) and, written when the file is
// closed, the (time, value) lists of the asynchronous channels. docs/simhost.md describes the
// layout.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "simhost/channel_properties.hpp"

namespace simhost {

inline constexpr char kDataFileMagic[8] = {'S', 'I', 'M', 'H', 'D', 'A', 'T', 'A'};
// Version written; the reader also takes version 1 (sampled channels only).
inline constexpr std::uint32_t kDataFileVersion = 2;

// One value of an asynchronous channel: its time in seconds of the live run that stored it.
struct StoredValue {
  double time = 0;
  float value = 0;
  bool operator==(const StoredValue&) const = default;
};

struct StoredData {
  double sampleRate = 0;
  std::int64_t firstSample = 0;  // acquisition position of stored sample 0
  // Per channel, in file order; `async` of a channel's properties tells its kind.
  std::vector<ChannelProperties> channels;
  std::vector<std::vector<float>> samples;       // sampled channels; empty for asynchronous ones
  std::vector<std::vector<StoredValue>> values;  // asynchronous channels; empty for sampled ones
  std::vector<std::int32_t> rings;  // ring length of each asynchronous channel (0 = the run's)
  std::int64_t frames = 0;
  std::int64_t SampleCount() const { return frames; }
};

class DataFileWriter {
 public:
  // Creates (replaces) the file and writes its header; raises HostError when it cannot.
  // Channels whose properties have `async` set are asynchronous: they take no frame column and
  // `rings` (parallel to `channels`, may be empty) gives their ring length for replay.
  DataFileWriter(const std::string& path, double sampleRate, std::int64_t firstSample,
                 const std::vector<ChannelProperties>& channels,
                 const std::vector<std::int32_t>& rings = {});
  ~DataFileWriter();
  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // One chunk: samples[c] holds `count` samples of the c-th sampled channel.
  void Append(const std::vector<const float*>& samples, std::int32_t count);
  // Adds a value of the asynchronous channel at file index `channel`; kept until Close.
  void AddValue(std::size_t channel, double time, float value);
  // Writes the asynchronous values after the frames, the sample count and the offset of the
  // asynchronous values into the header, and closes the file.
  void Close();
  std::int64_t Frames() const { return frames_; }
  // Number of sampled channels (the columns of a frame).
  std::size_t ChannelCount() const { return channels_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
  std::size_t channels_ = 0;
  std::vector<bool> async_;                       // per file channel
  std::vector<std::vector<StoredValue>> values_;  // per file channel
  std::int64_t countOffset_ = 0;
  std::int64_t frames_ = 0;
  std::vector<unsigned char> buffer_;
};

// Reads a whole data file; raises HostError naming the fault for anything malformed.
StoredData ReadDataFile(const std::string& path);

}  // namespace simhost
