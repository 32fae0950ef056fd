// The records that hold every file's history, and their lookup.
#pragma once
#include <cstdint>
#include <vector>

#include "kiv.h"
#include "snapshot_data.h"

namespace kiv {

enum : std::uint32_t {
    MODE_FRESH = 0,
    MODE_RECORDED = 1,
    MODE_REDONE = 2,
    MODE_UNDONE = 4,
    MODE_STEPPED = 0x10000,
    MODE_RETURNED = 0x20000,
    MODE_AT_LATEST = 0x40000,
    MODE_LOW_MASK = 0x0000FFFF,
    MODE_HIGH_MASK = 0xFFFF0000,
};

constexpr std::size_t PATH_CAPACITY = 260;
constexpr std::size_t OPERATION_CAPACITY = 80;

// Copies text into a fixed field, cut to fit with its terminating zero; null
// copies as the empty text.
void copy_text(char* field, std::size_t capacity, const char* text);

struct Snapshot {
    // Built in place in the history: the operation text is written once.
    Snapshot(std::uint32_t size_, SnapshotData data_, const char* operation_)
        : size(size_), data(std::move(data_)) {
        copy_text(operation, sizeof operation, operation_);
    }

    std::uint32_t size;  // the heap's size for the host's block
    SnapshotData data;
    char operation[OPERATION_CAPACITY];
};

struct FileHistory {
    std::uint32_t id = 0;
    std::int32_t position = -1;
    char path[PATH_CAPACITY] = {};
    std::vector<Snapshot> snapshots;
    std::uint32_t mode = MODE_FRESH;
    std::int32_t saved_position = -1;
    RestoreProc restore = nullptr;
    ExtractProc extract = nullptr;

    int count() const { return static_cast<int>(snapshots.size()); }
    bool newest_hidden() const { return (mode & MODE_LOW_MASK) == MODE_UNDONE; }
    // Index of the newest snapshot that has a row; -1 when there is none.
    int newest_visible() const { return count() - 1 - (newest_hidden() ? 1 : 0); }
    // The mode after a step or a click: only a hidden newest snapshot stays hidden.
    std::uint32_t stepped_mode() const {
        return newest_hidden() ? (MODE_STEPPED | MODE_UNDONE) : MODE_STEPPED;
    }
};

using HistoryList = std::vector<FileHistory>;

// Null before the library is started and after it is stopped; the engine
// treats null as a list without records.
extern HistoryList* history_list;
// The file whose history the panel was last filled with.
extern std::uint32_t displayed_id;

FileHistory* find_history(std::uint32_t id);

// Creates the one list when there is none; null when it cannot be allocated.
HistoryList* start_history_list();
void release_all_histories();

// When the hidden newest snapshot has been thrown away, the history must stop
// claiming to hide one, or the next redo or forward step would reach past the
// newest snapshot.
void forget_hidden_snapshot(FileHistory& history);

// Discards the newest snapshot, freeing what only it held.
void drop_newest(FileHistory& history);

}  // namespace kiv
