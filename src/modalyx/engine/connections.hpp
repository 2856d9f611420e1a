#pragma once
// Read sides of a source: a block buffer of another computation item, or a block of a host
// channel's samples.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "host/channel.hpp"
#include "modalyx/engine/complex_math.hpp"

namespace engine {

class TMathItem;
class TBlockMathItem;

enum ValueKind : std::uint8_t { kNoValues = 0, kRealValues = 1, kComplexValues = 3 };
enum ConnKind : std::int32_t { kPlainConnection = 1, kBlockConnection = 3 };

// What a connection can be bound to: a computation item or a host interface.
using ConnectionSource = std::variant<TMathItem*, std::shared_ptr<host::IInterface>>;

class TConnection {
 public:
  std::uint8_t ValueKind = kNoValues;
  std::int32_t ConnKind = kPlainConnection;
  bool InterfaceSource = false;

  virtual ~TConnection() = default;

  virtual std::int32_t GetNumValues() { return 0; }
  virtual bool SetSource(TMathItem* item);
  virtual bool SetISource(const std::shared_ptr<host::IInterface>& source);
  virtual void SourceModified() {}
  virtual void StartDataPump() {}
  virtual void BeginPump() {}
  virtual void DataPumped() {}
  virtual float GetSingleValueAt(std::int32_t index);
  virtual std::int32_t GetIntValueAt(std::int32_t index);
  virtual TComplex GetComplexValueAt(std::int32_t index);
  virtual void* GetObject() { return nullptr; }
  // The current values as one array of singles, or null when the connection has none.
  virtual const float* GetSingleValues() { return nullptr; }

  // Binds to source; a source of the wrong kind raises "Not implemented".
  void ConnectToSource(const ConnectionSource& source);
};

class TBlockConnection : public TConnection {
 public:
  TBlockMathItem* Source = nullptr;

  TBlockConnection() { ConnKind = kBlockConnection; }
  std::int32_t GetNumValues() override;
  bool SetSource(TMathItem* item) override;
  void* GetObject() override { return Source; }

 protected:
  virtual bool Accepts(const TBlockMathItem& item) const;
};

class TComplexBlockConnection : public TBlockConnection {
 public:
  TComplexBlockConnection() { ValueKind = kComplexValues; }
  TComplex GetComplexValueAt(std::int32_t index) override;

 protected:
  bool Accepts(const TBlockMathItem& item) const override;
};

class TRealBlockConnection : public TBlockConnection {
 public:
  TRealBlockConnection() { ValueKind = kRealValues; }
  float GetSingleValueAt(std::int32_t index) override;
  const float* GetSingleValues() override;

 protected:
  bool Accepts(const TBlockMathItem& item) const override;
};

// Block connection over the host's block connection on one channel.
class TIChannelConnection : public TConnection {
 public:
  std::int32_t NumValues = 0;
  std::shared_ptr<host::IChannelConnection> HostConnection;
  const float* Data = nullptr;
  std::vector<float> DataArray;

  TIChannelConnection();
  std::int32_t GetNumValues() override { return NumValues; }
  bool SetISource(const std::shared_ptr<host::IInterface>& source) override;
  void BeginPump() override;
  void DataPumped() override;
  void StartDataPump() override;
  float GetSingleValueAt(std::int32_t index) override;
  const float* GetSingleValues() override { return NumValues > 0 ? Data : nullptr; }

  void SetOverlap(std::int32_t percent);
  void SetPumpCount(std::int32_t samples);
  void StartDataPumpFromZero();
  void SetBlockMode(std::int32_t mode);

 private:
  host::IChannelConnection& Host();
};

}  // namespace engine
