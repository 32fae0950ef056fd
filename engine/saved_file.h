// What a history knows of the file it was last saved to or loaded from, so
// that the next save to it appends only what is new.
#pragma once
#include <cstdint>

namespace kiv {

constexpr std::uint32_t NOT_IN_FILE = 0xFFFFFFFFu;

struct SavedFile {
    static constexpr std::uint32_t PATH_CAPACITY = 1024;
    static constexpr std::uint32_t TAIL_SIZE = 12;

    char path[PATH_CAPACITY] = {};  // empty: nothing to append to
    std::uint64_t length = 0;       // where its last complete save ends
    std::uint32_t snapshots = 0;    // SNAP records up to there
    std::uint32_t version = 0;      // of its format, which an append keeps
    // The last bytes of that save (its index record's offset and checksum):
    // a file that no longer ends with them has been replaced since.
    unsigned char tail[TAIL_SIZE] = {};

    bool known() const { return path[0] != '\0'; }
};

// Whether path ends within SavedFile::PATH_CAPACITY bytes. Only that many
// are read: a host's path without a zero must not be read past its end.
inline bool path_fits(const char* path) {
    for (std::uint32_t i = 0; i < SavedFile::PATH_CAPACITY; ++i)
        if (path[i] == '\0') return true;
    return false;
}

}  // namespace kiv
