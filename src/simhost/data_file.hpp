// The host's data file: a little-endian header describing the stored channels followed by the
// samples as frames (one float32 per channel). docs/simhost.md describes the layout.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "simhost/channel_properties.hpp"

namespace simhost {

inline constexpr char kDataFileMagic[8] = {'S', 'I', 'M', 'H', 'D', 'A', 'T', 'A'};
inline constexpr std::uint32_t kDataFileVersion = 1;

struct StoredData {
  double sampleRate = 0;
  std::int64_t firstSample = 0;  // acquisition position of stored sample 0
  std::vector<ChannelProperties> channels;
  std::vector<std::vector<float>> samples;  // per channel
  std::int64_t SampleCount() const {
    return samples.empty() ? 0 : static_cast<std::int64_t>(samples[0].size());
  }
};

class DataFileWriter {
 public:
  // Creates (replaces) the file and writes its header; raises HostError when it cannot.
  DataFileWriter(const std::string& path, double sampleRate, std::int64_t firstSample,
                 const std::vector<ChannelProperties>& channels);
  ~DataFileWriter();
  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // One chunk: samples[c] holds `count` samples of channel c.
  void Append(const std::vector<const float*>& samples, std::int32_t count);
  // Writes the sample count into the header and closes the file.
  void Close();
  std::int64_t Frames() const { return frames_; }
  std::size_t ChannelCount() const { return channels_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
  std::size_t channels_;
  std::int64_t countOffset_ = 0;
  std::int64_t frames_ = 0;
  std::vector<unsigned char> buffer_;
};

// Reads a whole data file; raises HostError naming the fault for anything malformed.
StoredData ReadDataFile(const std::string& path);

}  // namespace simhost
