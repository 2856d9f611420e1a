// Common base of every host-defined interface. Objects are shared through
// std::shared_ptr (the counted reference of the automation world); asking an object for
// another of its interfaces is std::dynamic_pointer_cast.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

class IInterface {
 public:
  virtual ~IInterface() = default;
};

// A window handle as the host and its clients pass it around (a Qt WId; 0 = none).
using WindowHandle = std::uintptr_t;

// The 16-bit boolean of the automation interfaces: true is -1.
using VariantBool = std::int16_t;
inline constexpr VariantBool kVariantTrue = -1;
inline constexpr VariantBool kVariantFalse = 0;
inline constexpr VariantBool ToVariantBool(bool b) { return b ? kVariantTrue : kVariantFalse; }
inline constexpr bool FromVariantBool(VariantBool b) { return b != 0; }

}  // namespace host
