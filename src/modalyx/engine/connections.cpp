/*
 * Adapts value sources to one read interface: block buffers of other computation items, read as
 * real or complex values, and sample blocks pulled from a host channel connection. ConnectToSource
 * picks the variant alternative that matches InterfaceSource and binds through the SetSource or
 * SetISource override. The base getters raise "Not implemented", so each subclass serves only its
 * own value kind. A channel connection is read in cycles: StartDataPump, then for each block
 * BeginPump, the reads, and DataPumped.
 */
#include "modalyx/engine/connections.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "modalyx/engine/engine_error.hpp"
#include "modalyx/engine/math_items.hpp"

namespace engine {
namespace {

[[noreturn]] void NotImplemented() { throw EngineError(kNotImplemented); }

// Shared by the indexed getters. With count 0 (unbound or empty) every index throws, so the
// getters never dereference a null Source or Data.
void CheckIndex(std::int32_t index, std::int32_t count) {
  if (index < 0 || index >= count) {
    throw std::out_of_range("Value index " + std::to_string(index) + " out of range 0.." +
                            std::to_string(count - 1));
  }
}

}  // namespace

bool TConnection::SetSource(TMathItem*) { return false; }
bool TConnection::SetISource(const std::shared_ptr<host::IInterface>&) { return false; }
float TConnection::GetSingleValueAt(std::int32_t) { NotImplemented(); }
std::int32_t TConnection::GetIntValueAt(std::int32_t) { NotImplemented(); }
TComplex TConnection::GetComplexValueAt(std::int32_t) { NotImplemented(); }

// An alternative that does not match InterfaceSource, or a source the override rejects, leaves
// bound false and raises; SourceModified runs only after a successful bind.
void TConnection::ConnectToSource(const ConnectionSource& source) {
  bool bound = false;
  if (InterfaceSource) {
    if (auto* iface = std::get_if<std::shared_ptr<host::IInterface>>(&source)) {
      bound = SetISource(*iface);
    }
  } else if (auto* item = std::get_if<TMathItem*>(&source)) {
    bound = SetSource(*item);
  }
  if (!bound) NotImplemented();
  SourceModified();
}

std::int32_t TBlockConnection::GetNumValues() { return Source ? Source->BufLength : 0; }

// dynamic_cast yields null for a null item or a non-block item, and Accepts then filters by item
// kind. Source is a plain pointer and is not owned here.
bool TBlockConnection::SetSource(TMathItem* item) {
  auto* block = dynamic_cast<TBlockMathItem*>(item);
  if (!block || !Accepts(*block)) return false;
  Source = block;
  return true;
}

bool TBlockConnection::Accepts(const TBlockMathItem&) const { return true; }

bool TComplexBlockConnection::Accepts(const TBlockMathItem& item) const {
  return item.ItemKind == kComplexItem;
}

TComplex TComplexBlockConnection::GetComplexValueAt(std::int32_t index) {
  CheckIndex(index, GetNumValues());
  return Source->ComplexBuffer[index];
}

bool TRealBlockConnection::Accepts(const TBlockMathItem& item) const {
  return item.ItemKind == kRealItem;
}

float TRealBlockConnection::GetSingleValueAt(std::int32_t index) {
  CheckIndex(index, GetNumValues());
  return Source->RealBuffer[index];
}

const float* TRealBlockConnection::GetSingleValues() {
  return Source ? Source->RealBuffer : nullptr;
}

TIChannelConnection::TIChannelConnection() {
  ValueKind = kNoValues;
  ConnKind = kPlainConnection;
  InterfaceSource = true;
}

host::IChannelConnection& TIChannelConnection::Host() {
  if (!HostConnection) throw EngineError("The channel connection has no host connection");
  return *HostConnection;
}

// A wrong or null interface raises "Interface not supported" here instead of returning false, so
// ConnectToSource never reaches its "Not implemented" path for this class.
bool TIChannelConnection::SetISource(const std::shared_ptr<host::IInterface>& source) {
  auto connection = std::dynamic_pointer_cast<host::IChannelConnection>(source);
  if (!connection) throw EngineError("Interface not supported");
  HostConnection = std::move(connection);
  return true;
}

// Takes at most one block per call. With none ready, NumValues becomes 0 and Data keeps its old
// pointer, but the getters check NumValues first. Data points into DataArray, so it holds only
// until the next GetBlocks call.
void TIChannelConnection::BeginPump() {
  host::IChannelConnection& host = Host();
  if (host.BlocksAvailable() < 1) {
    NumValues = 0;
    return;
  }
  const std::int32_t size = host.BlockSize();
  host.GetBlocks(1, DataArray);
  // Never hand out more values than the host actually delivered.
  NumValues = std::min<std::int32_t>(size, static_cast<std::int32_t>(DataArray.size()));
  Data = DataArray.data();
}

void TIChannelConnection::DataPumped() {
  NumValues = 0;
  Data = nullptr;
}

void TIChannelConnection::StartDataPump() {
  Host().StartPump();
  NumValues = 0;
}

float TIChannelConnection::GetSingleValueAt(std::int32_t index) {
  CheckIndex(index, NumValues);
  return Data[index];
}

void TIChannelConnection::SetOverlap(std::int32_t percent) { Host().SetOverlap(percent); }

void TIChannelConnection::SetPumpCount(std::int32_t samples) { Host().SetPumpCount(samples); }

void TIChannelConnection::StartDataPumpFromZero() {
  Host().StartPumpFromZero();
  NumValues = 0;
}

void TIChannelConnection::SetBlockMode(std::int32_t mode) { Host().SetBlockMode(mode); }

}  // namespace engine
