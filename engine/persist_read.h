// A saved history read from a file's bytes into a side table, checked
// through before anything of it reaches a live history (persist_read.cpp).
#pragma once
#include <cstdint>

#include "history.h"
#include "persist_error.h"
#include "sha256.h"

namespace kiv {

struct ReadHistory {
    ChunkVector<Snapshot> rows;  // with their file numbers and record sizes
    HeapVector<CheckpointEdit> checkpoints;  // of the rows, as FileHistory keeps them
    int position = -1;
    std::uint32_t mode = MODE_FRESH;
    int saved_position = -1;
    int on_disk = -1;  // the snapshot marked as on disk
    unsigned char digest[Sha256::DIGEST_SIZE] = {};  // of rows[position] when it was saved
    std::uint64_t length = 0;    // where the save read ends
    std::uint32_t snapshots = 0;  // SNAP records up to there
    std::uint32_t version = 0;    // of the file's format
    unsigned char tail[SavedFile::TAIL_SIZE] = {};
};

// Reads the latest complete save in the size bytes at file into out, with
// room for spare more rows; out is left empty on failure.
PersistError read_history(const unsigned char* file, std::uint64_t size, std::size_t spare, ReadHistory& out);

}  // namespace kiv
