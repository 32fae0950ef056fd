// The file a saved history is written to. Every number is little-endian and
// of a fixed width, so that the 32-bit and the 64-bit kiv.dll read each
// other's files.
//
//   header   "KIVHIST" 0x1A, u32 version, u32 crc32 of the 12 bytes before it
//   records  u32 type, u32 payload length, payload, u32 crc32 of type, length
//            and payload
//
// SNAP records hold the snapshots, numbered 0, 1, ... in file order, each
// as an edit of an earlier one; an INDX record names the snapshots of the
// history in order and its position, and makes everything before it one
// complete save. A save to the same file appends SNAP records for the new
// snapshots and one INDX record; the last INDX record whose end is the end
// of the file is the latest save, and what follows the last valid INDX
// record in a file that does not end with one is a torn append.
#pragma once
#include <cstdint>
#include <cstring>

namespace kiv::format {

constexpr unsigned char MAGIC[8] = {'K', 'I', 'V', 'H', 'I', 'S', 'T', 0x1A};
constexpr std::uint32_t VERSION = 2;
// Files of this version and before carry the SHA-256 of the current
// snapshot in their INDX records; later ones leave it zero, for a load
// compares the document with that snapshot byte for byte anyway, and
// hashing the whole document was most of a save after a keystroke. An
// append keeps the file's own version.
constexpr std::uint32_t LAST_WITH_DIGEST = 1;
constexpr std::uint32_t HEADER_SIZE = 16;

constexpr std::uint32_t tag(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t SNAP = tag('S', 'N', 'A', 'P');
constexpr std::uint32_t INDX = tag('I', 'N', 'D', 'X');

constexpr std::uint32_t RECORD_HEAD = 8;  // type and length
constexpr std::uint32_t RECORD_TAIL = 4;  // crc32
constexpr std::uint32_t RECORD_FRAME = RECORD_HEAD + RECORD_TAIL;

constexpr std::uint32_t NO_BASE = 0xFFFFFFFFu;

// SNAP payload: the snapshot is its base with the base's bytes [from, to)
// replaced by the middle (the whole snapshot without a base), then the
// operation's text and the middle, stored or deflated.
//   u32 base, u32 size, u32 from, u32 to, u64 time, u32 flags,
//   u32 middle length, u16 operation length, operation, stored middle
constexpr std::uint32_t SNAP_FIXED = 4 * 4 + 8 + 4 + 4 + 2;
constexpr std::uint32_t SNAP_DEFLATED = 1;  // flags: the middle is a zlib stream

// INDX payload: how many SNAP records come before it, the history's rows
// as runs of consecutive snapshot numbers (strictly increasing), its
// position and toggle state, the SHA-256 of its current snapshot (zeros
// after LAST_WITH_DIGEST), and the
// record's own offset, so that the file's last 12 bytes lead to it.
//   u32 snapshots, u32 rows, i32 position, u32 mode, i32 saved position,
//   i32 saved mark, u8[32] sha256, u32 runs, runs x (u32 first, u32 count),
//   u64 offset
constexpr std::uint32_t INDX_FIXED = 6 * 4 + 32 + 4;
constexpr std::uint32_t INDX_TRAILER = 8;

constexpr std::uint32_t COMPRESS_AT_LEAST = 4096;  // smaller middles are stored as they are
// deflate expands at most about 1032 times: a longer claim is a lie.
constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;

inline void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline void put64(unsigned char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline std::uint32_t get32(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}
inline std::uint64_t get64(const unsigned char* at) { return get32(at) | std::uint64_t(get32(at + 4)) << 32; }

// crc32 as zlib computes it, of any length.
std::uint32_t crc32_of(std::uint32_t crc, const void* data, std::uint64_t size);
// Whether crc32_of uses the processor's carry-less multiplication, where it
// has it (and tables of its own for what is too short to fold); the tests
// also run zlib's tables with this cleared.
bool& crc_use_hardware();

}  // namespace kiv::format
