/*
 * Computes a SHA-256 digest of bytes that arrive over a series of add calls and end with one
 * finish. Input is cut into 64-byte blocks, with an incomplete one waiting in pending_ until later
 * bytes fill it, and compress folds whole blocks into the eight words of state_. finish sends the
 * padding through the same add, then writes state_ out big-endian. The x86 path and the portable
 * one read and leave state_ in the same word order, so they are interchangeable from one compress
 * call to the next.
 */
#include "sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KIV_SHA_NI 1
#endif

namespace kiv {

namespace {

// In round order and without gaps: the hardware path loads them four at a time, from index 4 * g.
constexpr std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Read bytewise, so p needs no alignment. The casts come before the shifts because a byte of 0x80
// or more, promoted to int, would overflow at << 24.
inline std::uint32_t load_be(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void compress_portable(std::uint32_t (&state)[8], const unsigned char* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_be(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                           ROUND_CONSTANTS[i] + w[i];
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // From h down to a, so that each variable takes its neighbour's value from before this
        // round; e needs the old d, and t1 and t2 the old values of all eight.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

#ifdef KIV_SHA_NI
bool has_sha_instructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Taken out of c now, since the query of leaf 7 overwrites all four registers.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return b & (1u << 29);
}

// Four rounds at a time with the SHA extensions: the state is kept as the
// instructions want it, ABEF and CDGH, and the message words four to a
// register, each next four made from the four before them.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_hardware(std::uint32_t (&state)[8],
                                                                   const unsigned char* blocks,
                                                                   std::size_t count) {
    // Reverses the bytes within each 32-bit lane, leaving the block's first word in the lowest
    // lane.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count; --count, blocks += 64) {
        const __m128i abef_before = abef, cdgh_before = cdgh;
        __m128i w[4];
        for (int g = 0; g < 16; ++g) {
            // w is a ring of four registers: this slot still holds the words from 16 back, which
            // the new four replace. For g = 4 that is w[0], with words 0 to 3, becoming words 16
            // to 19.
            __m128i& words = w[g % 4];
            if (g < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)),
                                         byte_swap);
            } else {
                const __m128i& previous = w[(g + 3) % 4];
                // The alignr picks the words 7 back, which straddle two registers: for words 16 to
                // 19 these are 9 to 12. msg2 then adds the part that depends on the words 2 back,
                // two of which it has only just made.
                __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(g + 1) % 4]),
                                            _mm_alignr_epi8(previous, w[(g + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(sum, previous);
            }
            __m128i wk = _mm_add_epi32(words,
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ROUND_CONSTANTS[4 * g])));
            // Each instruction does two rounds and returns the new ABEF, while the old ABEF
            // becomes CDGH. The names therefore swap roles after the first and are right again
            // after the second, which takes its two words from the upper half of wk.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

// One flag for all Sha256 objects, set from the processor on first use. It is returned by
// reference so a caller can switch paths; true needs a processor with these instructions.
bool& Sha256::use_hardware() {
#ifdef KIV_SHA_NI
    static bool use = has_sha_instructions();
#else
    static bool use = false;
#endif
    return use;
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::compress(const unsigned char* blocks, std::size_t count) {
#ifdef KIV_SHA_NI
    if (use_hardware()) {
        compress_hardware(state_, blocks, count);
        return;
    }
#endif
    for (; count; --count, blocks += 64) compress_portable(state_, blocks);
}

// Between calls pending_size_ stays below 64. With 60 bytes pending, adding 100 takes 4 to
// complete a block, compresses one more straight from the input and leaves 32 pending.
void Sha256::add(const void* data, std::size_t size) {
    const auto* in = static_cast<const unsigned char*>(data);
    length_ += size;
    if (pending_size_) {
        std::size_t take = std::min(size, sizeof pending_ - pending_size_);
        std::memcpy(pending_ + pending_size_, in, take);
        pending_size_ += take, in += take, size -= take;
        if (pending_size_ < sizeof pending_) return;
        compress(pending_, 1);
        pending_size_ = 0;
    }
    compress(in, size / 64);
    in += size / 64 * 64;
    size %= 64;
    if (size) std::memcpy(pending_, in, size);
    pending_size_ = size;
}

// Ends the message: the padding stays in state_, so a second call would give another digest.
void Sha256::finish(unsigned char (&digest)[DIGEST_SIZE]) {
    // Taken before the padding goes through add, which counts it in length_ too.
    const std::uint64_t bits = length_ * 8;
    unsigned char tail[72] = {0x80};
    // Zeros run up to byte 56 of a block, leaving 8 for the bit count. With 55 pending, pad is 1
    // and one block is enough; with 56 the count no longer fits, so pad is 64 and tail is used to
    // its full 72 bytes.
    std::size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
    for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add(tail, pad + 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
}

}  // namespace kiv
