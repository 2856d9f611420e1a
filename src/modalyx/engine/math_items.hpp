#pragma once
// Computation items, block items with aligned buffers, and list calculators.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modalyx/engine/complex_math.hpp"

namespace engine {

class TConnection;

class TMathItem {
 public:
  // Connections are shared: a channel's block connection belongs to its channel entry and
  // is also the only input of the channel's FFT item.
  std::vector<std::shared_ptr<TConnection>> Connections;
  std::string Name = "Unknown";

  TMathItem() = default;
  virtual ~TMathItem();
  TMathItem(const TMathItem&) = delete;
  TMathItem& operator=(const TMathItem&) = delete;

  virtual void Clear() {}
  virtual bool Calculate() = 0;

  void AddConnection(std::shared_ptr<TConnection> connection);
  int GetConnCount() const { return static_cast<int>(Connections.size()); }
  TConnection* GetConnections(int index) const;
  void ClearConnections() { Connections.clear(); }
};

enum ItemKind : std::uint8_t { kRealItem = 1, kAuxItem = 2, kComplexItem = 3 };

class TBlockMathItem : public TMathItem {
 public:
  std::int32_t BufLength = 0;
  TComplex* ComplexBuffer = nullptr;
  float* RealBuffer = nullptr;
  float* AuxBuffer = nullptr;
  std::uint8_t ItemKind = 0;

  ~TBlockMathItem() override;
  bool Calculate() override { return false; }
  // Reallocates the buffer ItemKind selects for n values; an unchanged n keeps everything.
  virtual void SetBufLength(std::int32_t n);

 protected:
  // Number of complex values allocated for a length of n.
  virtual std::int32_t ComplexCapacity(std::int32_t n) const { return n; }

 private:
  void ReleaseBuffers();
};

class TListCalc {
 public:
  std::vector<std::unique_ptr<TMathItem>> Items;
  std::uint8_t Used = 0;

  TListCalc() = default;
  virtual ~TListCalc() = default;
  TListCalc(const TListCalc&) = delete;
  TListCalc& operator=(const TListCalc&) = delete;

  virtual void Calculate() {}
  virtual void Clear() { Items.clear(); }
  void SetUsed(bool flag) { Used = flag ? 1 : 0; }
};

}  // namespace engine
