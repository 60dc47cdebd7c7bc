#pragma once
// SHA-256 (FIPS 180-4), which names a recording by its bytes: the same
// recording sent twice has the same name and is stored once.

#include <string>
#include <string_view>

namespace vorpax {

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace vorpax
