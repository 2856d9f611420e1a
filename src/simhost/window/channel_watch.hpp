// The channel watch: every channel the host serves now (input channels, then plugin channels;
// the stored ones while a data file is open) with its newest value and its last reduced record,
// and the newest samples of one chosen channel for the small scope.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simhost/engine.hpp"

namespace simhost::window {

struct WatchRow {
  std::string name;
  std::string unit;
  bool used = false;
  bool async = false;
  bool plugin = false;  // a plugin's channel
  std::string newest;   // "—" before the first value
  std::string reduced;  // "min … max  mean m  rms r" of the last chunk; "—" before the first
};

class ChannelWatch {
 public:
  explicit ChannelWatch(Engine& engine) : engine_(engine) {}

  // Takes the channel list again when it changed and the newest values of every row. True
  // when the rows themselves changed (added, removed, renamed), so a table rebuilds them.
  bool Refresh();
  const std::vector<WatchRow>& Rows() const { return rows_; }

  // The scope's channel: a row index, -1 for none. It follows its channel when rows change
  // (and becomes -1 when the channel is gone).
  void ChooseScope(int row);
  int ScopeRow() const;
  // Up to `count` newest samples of the scope's channel, oldest first; empty without one.
  std::vector<float> ScopeSamples(std::int32_t count) const;
  // The scope's channel's display range (its display minimum and maximum).
  std::pair<float, float> ScopeRange() const;

  // The newest value with 5 significant digits; the reduced record's values with 4.
  static std::string FormatValue(double value);
  static std::string ShortValue(double value);

 private:
  void Rebuild();
  static void ReadValues(const Channel& channel, WatchRow& row);

  Engine& engine_;
  const ChannelStore* store_ = nullptr;
  std::uint64_t revision_ = ~std::uint64_t{0};
  std::vector<std::shared_ptr<Channel>> channels_;
  std::vector<WatchRow> rows_;
  std::shared_ptr<Channel> scope_;
};

}  // namespace simhost::window
