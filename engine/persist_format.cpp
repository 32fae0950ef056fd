#include "persist_format.h"

#include <zlib.h>

namespace kiv::format {

std::uint32_t crc32_of(std::uint32_t crc, const void* data, std::uint64_t size) {
    const auto* at = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size) {
        const auto take = static_cast<uInt>(size < 0x40000000u ? size : 0x40000000u);
        value = crc32(value, at, take);
        at += take, size -= take;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace kiv::format
