#pragma once
// CRC-32 (the polynomial of zlib, gzip and PNG) over bytes: the checksum that frames each
// line of the journal, and the identity of a journal that was replayed.

#include <array>
#include <cstdint>
#include <string_view>

namespace gx_crc32_detail {
constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> a{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        a[i] = c;
    }
    return a;
}
inline constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
} // namespace gx_crc32_detail

// Continues the checksum iCrc (0 to begin) over s.
inline std::uint32_t iCrc32(std::string_view s, std::uint32_t iCrc = 0)
{
    std::uint32_t c = ~iCrc;
    for (const char ch : s)
        c = gx_crc32_detail::kTable[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
    return ~c;
}
