/*
 * Reads a Variant back as a requested kind: each accessor probes the held alternative with get_if,
 * converts the numeric kinds it accepts, and otherwise throws HostError naming the kind it wanted.
 * Texts, byte arrays, arrays and device contexts come back only when held exactly.
 */
#include "host/variant.hpp"

#include "host/host_error.hpp"

namespace host {

namespace {
// Marked noreturn, so each accessor can end on this call without a return statement.
[[noreturn]] void WrongType(const char* wanted) {
  throw HostError(std::string("Variant does not hold ") + wanted);
}
}  // namespace

std::int32_t Variant::AsInt() const {
  if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
  // A 64-bit value is narrowed with a plain cast and is not range-checked.
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return static_cast<std::int32_t>(*v);
  // true gives -1 and false gives 0, as the tests expect.
  if (const auto* v = std::get_if<bool>(&value_)) return *v ? -1 : 0;
  // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (const auto* v = std::get_if<double>(&value_)) return static_cast<std::int32_t>(*v);
  WrongType("an integer");
}

double Variant::AsDouble() const {
  if (const auto* v = std::get_if<double>(&value_)) return *v;
  if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*v);
  // Unlike AsInt, a bool is not accepted here.
  WrongType("a number");
}

bool Variant::AsBool() const {
  if (const auto* v = std::get_if<bool>(&value_)) return *v;
  // Any nonzero integer counts as true.
  if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v != 0;
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v != 0;
  WrongType("a boolean");
}

const std::string& Variant::AsString() const {
  if (const auto* v = std::get_if<std::string>(&value_)) return *v;
  WrongType("a text");
}

const ByteArray& Variant::AsBytes() const {
  if (const auto* v = std::get_if<ByteArray>(&value_)) return *v;
  WrongType("a byte array");
}

const VariantArray& Variant::AsArray() const {
  if (const auto* v = std::get_if<VariantArray>(&value_)) return *v;
  WrongType("an array");
}

VariantArray& Variant::AsArray() {
  // The reference points into value_ and stays valid only while this Variant holds the array.
  if (auto* v = std::get_if<VariantArray>(&value_)) return *v;
  WrongType("an array");
}

DeviceContext Variant::AsDeviceContext() const {
  if (const auto* v = std::get_if<DeviceContext>(&value_)) return *v;
  WrongType("a device context");
}

}  // namespace host
