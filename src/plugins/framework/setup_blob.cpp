/*
 * Converts between memory streams and the host's byte containers. Writing copies the whole stream
 * whatever its position. Reading refuses a null blob or a variant without a byte array by throwing
 * common::StreamError.
 */
#include "setup_blob.hpp"

namespace pluginfw {

host::SetupBlob StreamToBlob(const common::MemoryStream& stream) {
  return host::SetupBlob(stream.Data());
}

common::MemoryStream BlobToStream(const host::SetupBlob& blob) {
  if (blob.IsNull()) throw common::StreamError("No setup data (null blob)");
  return common::MemoryStream(blob.Bytes());
}

host::Variant StreamToVariant(const common::MemoryStream& stream) {
  return host::Variant(stream.Data());
}

common::MemoryStream VariantToStream(const host::Variant& value) {
  const auto* bytes = std::get_if<host::ByteArray>(&value.value());
  if (bytes == nullptr) throw common::StreamError("Setup data is not a byte array");
  return common::MemoryStream(*bytes);
}

}  // namespace pluginfw
