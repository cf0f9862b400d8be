#include "ZtBinaryIO.h"

#include <zlib.h>

namespace ztbin {

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    // zlib's CRC-32 is the same polynomial, and several times faster than a table walk.
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt chunk = size > (1u << 30) ? (1u << 30) : uInt(size);
        crc = std::uint32_t(crc32(crc, p, chunk));
        p += chunk;
        size -= chunk;
    }
    return crc;
}

std::string TagName(std::uint32_t tag)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xFF);
        s[size_t(i)] = (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

}  // namespace ztbin
