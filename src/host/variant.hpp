// The value type of the automation interfaces: what a VARIANT carries between the host,
// its plugins and its visual controls (numbers, texts, byte arrays, arrays of values,
// interface references, a device context).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/interface.hpp"

namespace host {

class Variant;
using VariantArray = std::vector<Variant>;
using ByteArray = std::vector<std::uint8_t>;

// An opaque native drawing target handed to a visual control's paint command
// (a QPainter* in this suite).
struct DeviceContext {
  void* handle = nullptr;
  friend bool operator==(const DeviceContext&, const DeviceContext&) = default;
};

class Variant {
 public:
  using Value = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                             ByteArray, VariantArray, std::shared_ptr<IInterface>, DeviceContext>;

  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(std::int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(ByteArray v) : value_(std::move(v)) {}
  Variant(VariantArray v) : value_(std::move(v)) {}
  Variant(std::shared_ptr<IInterface> v) : value_(std::move(v)) {}
  Variant(DeviceContext v) : value_(v) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // Conversions raise HostError when the held value does not fit the request.
  std::int32_t AsInt() const;
  double AsDouble() const;
  bool AsBool() const;
  const std::string& AsString() const;
  const ByteArray& AsBytes() const;
  const VariantArray& AsArray() const;
  VariantArray& AsArray();
  DeviceContext AsDeviceContext() const;

  template <class T>
  std::shared_ptr<T> AsInterface() const {
    const auto* p = std::get_if<std::shared_ptr<IInterface>>(&value_);
    return p ? std::dynamic_pointer_cast<T>(*p) : nullptr;
  }

 private:
  Value value_;
};

// A plugin's or visual control's part of the host setup: a one-dimensional byte array
// (lower bound 0) holding one little-endian stream, or null when no stored part exists.
class SetupBlob {
 public:
  SetupBlob() = default;
  explicit SetupBlob(ByteArray bytes) : bytes_(std::move(bytes)), null_(false) {}

  static SetupBlob Null() { return SetupBlob(); }
  bool IsNull() const { return null_; }
  const ByteArray& Bytes() const { return bytes_; }
  std::int32_t LowerBound() const { return 0; }
  std::int32_t UpperBound() const { return static_cast<std::int32_t>(bytes_.size()) - 1; }

 private:
  ByteArray bytes_;
  bool null_ = true;
};

}  // namespace host
