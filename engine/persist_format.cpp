#include "persist_format.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KIV_CRC_CLMUL 1
#endif

namespace kiv::format {

namespace {

// zlib's polynomial, eight bytes a step: most records are a keystroke, tens
// of bytes, each with its own checksum, and zlib's setup for a call costs
// about what such a record's bytes do.
struct SliceTables {
    std::uint32_t t[8][256];
};

constexpr SliceTables make_slice_tables() {
    SliceTables s{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s.t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k) s.t[k][n] = (s.t[k - 1][n] >> 8) ^ s.t[0][s.t[k - 1][n] & 0xFF];
    return s;
}

constexpr SliceTables SLICES = make_slice_tables();

// crc is the running value before its final inversion.
std::uint32_t crc32_sliced(std::uint32_t crc, const unsigned char* at, std::uint64_t size) {
    const auto& t = SLICES.t;
    for (; size >= 8; at += 8, size -= 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                        std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][at[4]] ^
              t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]];
    }
    for (; size; ++at, --size) crc = t[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t crc32_portable(std::uint32_t crc, const unsigned char* at, std::uint64_t size) {
    uLong value = crc;
    while (size) {
        const auto take = static_cast<uInt>(size < 0x40000000u ? size : 0x40000000u);
        value = crc32(value, at, take);
        at += take, size -= take;
    }
    return static_cast<std::uint32_t>(value);
}

#ifdef KIV_CRC_CLMUL
bool has_clmul() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (c & (1u << 1)) && (c & (1u << 19));  // PCLMULQDQ, SSE4.1
}

// 128 bits of the running remainder x folded onto the next 128, with the
// constants k. Macros, since a function that returns a vector register
// would change the calling convention of a 32-bit build without SSE.
#define KIV_LOAD(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define KIV_FOLD16(x, k, next) \
    _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next)

// Folding with carry-less multiplication (the method of Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ"): four 128-bit lanes
// are folded 64 bytes at a time, then into one, then reduced to 32 bits.
// Every file is checksummed whole on each save and each load, and zlib's
// tables make that a third of a load. size is a multiple of 16, at least 64;
// crc is the running value before its final inversion.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t fold(std::uint32_t crc, const unsigned char* at,
                                                             std::uint64_t size) {
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

    __m128i x1 = _mm_xor_si128(KIV_LOAD(at), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = KIV_LOAD(at + 16), x3 = KIV_LOAD(at + 32), x4 = KIV_LOAD(at + 48);
    at += 64, size -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    for (; size >= 64; at += 64, size -= 64) {
        x1 = KIV_FOLD16(x1, k, KIV_LOAD(at));
        x2 = KIV_FOLD16(x2, k, KIV_LOAD(at + 16));
        x3 = KIV_FOLD16(x3, k, KIV_LOAD(at + 32));
        x4 = KIV_FOLD16(x4, k, KIV_LOAD(at + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = KIV_FOLD16(x1, k, x2);
    x1 = KIV_FOLD16(x1, k, x3);
    x1 = KIV_FOLD16(x1, k, x4);
    for (; size >= 16; at += 16, size -= 16) x1 = KIV_FOLD16(x1, k, KIV_LOAD(at));

    // 128 bits to 64, then the Barrett reduction to 32.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask), k, 0x00), _mm_srli_si128(x, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    __m128i r = _mm_clmulepi64_si128(_mm_and_si128(x, mask), k, 0x10);
    r = _mm_clmulepi64_si128(_mm_and_si128(r, mask), k, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, r), 1));
}
#undef KIV_FOLD16
#undef KIV_LOAD
#endif

}  // namespace

bool& crc_use_hardware() {
#ifdef KIV_CRC_CLMUL
    static bool use = has_clmul();
#else
    static bool use = false;
#endif
    return use;
}

std::uint32_t crc32_of(std::uint32_t crc, const void* data, std::uint64_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    if (!crc_use_hardware()) return crc32_portable(crc, at, size);
#ifdef KIV_CRC_CLMUL
    if (size >= 64) {
        const std::uint64_t folded = size & ~std::uint64_t(15);
        crc = ~fold(~crc, at, folded);
        at += folded, size -= folded;
    }
#endif
    return ~crc32_sliced(~crc, at, size);
}

}  // namespace kiv::format
