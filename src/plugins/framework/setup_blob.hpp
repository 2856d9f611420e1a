// Conversions between the in-memory stream a plugin or visual control writes its setup into and
// the byte array the host stores (a SetupBlob for plugins, a byte-array Variant for controls).
#pragma once

#include "common/stream.hpp"
#include "host/variant.hpp"

namespace pluginfw {

// The framework version that prefixes the setup of plugins using the standard layout.
inline constexpr std::int32_t kFrameworkSetupVersion = 0;

// The whole stream, whatever its position, as a blob with bounds 0 .. size − 1.
host::SetupBlob StreamToBlob(const common::MemoryStream& stream);
// The blob's bytes in a stream positioned at 0. A null blob raises common::StreamError.
common::MemoryStream BlobToStream(const host::SetupBlob& blob);

host::Variant StreamToVariant(const common::MemoryStream& stream);
// Raises common::StreamError when the variant holds no byte array.
common::MemoryStream VariantToStream(const host::Variant& value);

}  // namespace pluginfw
