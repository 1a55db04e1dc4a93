#pragma once
// CRC-32 (the polynomial of zlib, gzip and PNG) over bytes, by zlib: the checksum that
// frames each line of the journal, and the identity of a journal that was replayed.

#include <cstdint>
#include <string_view>

#include <zlib.h>

// Continues the checksum iCrc (0 to begin) over s.
inline std::uint32_t iCrc32(std::string_view s, std::uint32_t iCrc = 0)
{
    return std::uint32_t(
        ::crc32_z(uLong(iCrc), reinterpret_cast<const Bytef*>(s.data()), z_size_t(s.size())));
}
