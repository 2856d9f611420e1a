/*
 * Base items keep shared input connections. Block items own one aligned buffer, chosen by ItemKind
 * and sized by SetBufLength, and release it when destroyed.
 */
#include "modalyx/engine/math_items.hpp"

#include <stdexcept>
#include <string>

#include "common/aligned_memory.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/engine/fft.hpp"

namespace engine {

TMathItem::~TMathItem() = default;

void TMathItem::AddConnection(std::shared_ptr<TConnection> connection) {
  Connections.push_back(std::move(connection));
}

// Throws out_of_range for a bad index; the returned pointer stays owned by the shared entry in
// Connections.
TConnection* TMathItem::GetConnections(int index) const {
  if (index < 0 || index >= GetConnCount()) {
    throw std::out_of_range("Connection index " + std::to_string(index) + " out of range");
  }
  return Connections[index].get();
}

TBlockMathItem::~TBlockMathItem() { ReleaseBuffers(); }

void TBlockMathItem::ReleaseBuffers() {
  common::FreeAndNilAlign(ComplexBuffer);
  common::FreeAndNilAlign(RealBuffer);
  common::FreeAndNilAlign(AuxBuffer);
}

void TBlockMathItem::SetBufLength(std::int32_t n) {
  // An unchanged length keeps the buffer and its contents. Otherwise all three buffers are freed
  // first, so at most the buffer of the item's kind is non-null, and an unlisted ItemKind leaves
  // none.
  if (n == BufLength) return;
  ReleaseBuffers();
  BufLength = n;
  switch (ItemKind) {
    case kRealItem:
      common::GetMemAlign(RealBuffer, n, kVectorAlignment);
      break;
    case kAuxItem:
      common::GetMemAlign(AuxBuffer, n, kVectorAlignment);
      break;
    case kComplexItem:
      common::GetMemAlign(ComplexBuffer, ComplexCapacity(n), kVectorAlignment);
      break;
  }
}

}  // namespace engine
