// The records that hold every file's history, and their lookup.
#pragma once
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "callbacks.h"
#include "snapshot_data.h"

namespace kiv {

// The mode word says how the history was last moved, which decides what the
// undo toggle does next (see ToggleAction in undo_toggle.h). The low word is
// the toggle's undo/redo cycle on the newest snapshot, the high word the
// jump cycle after a step or a click.
enum : std::uint32_t {
    MODE_FRESH = 0,            // registered; nothing recorded, stepped or toggled since
    MODE_RECORDED = 1,         // kiv_push made the newest snapshot current
    MODE_REDONE = 2,           // the toggle brought the hidden newest snapshot back
    MODE_UNDONE = 4,           // the toggle stepped back from the newest snapshot and hides it
    MODE_STEPPED = 0x10000,    // a step or a click moved the position (low word 4 while hidden)
    MODE_RETURNED = 0x20000,   // the toggle went back to saved_position
    MODE_AT_LATEST = 0x40000,  // the toggle jumped to the latest visible snapshot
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
    // What the host shows: the snapshot it pushed last, or whose restore it
    // accepted last. Held apart from the rows, so that deleting its row
    // leaves kiv_push_edit what it edits.
    SnapshotData shown;
    std::uint32_t mode = MODE_FRESH;
    std::int32_t saved_position = -1;
    RestoreCallback restore = nullptr;
    ExtractCallback extract = nullptr;

    int count() const { return static_cast<int>(snapshots.size()); }
    bool newest_hidden() const { return (mode & MODE_LOW_MASK) == MODE_UNDONE; }
    // Index of the newest snapshot that has a row; -1 when there is none.
    int newest_visible() const { return count() - 1 - (newest_hidden() ? 1 : 0); }
    // The mode after a step or a click: only a hidden newest snapshot stays hidden.
    std::uint32_t stepped_mode() const {
        return newest_hidden() ? (MODE_STEPPED | MODE_UNDONE) : MODE_STEPPED;
    }
};

// Every registered file, in the order of registration.
//
// One rule for an id registered more than once: its OLDEST registration is
// the one that every operation acts on (recording, steps, the toggle and its
// state, retrieve, the panel); the newer ones are shadows that nothing
// reaches until the older ones are gone. kiv_uninitfile removes the NEWEST
// registration first, so an accidental second registration is undone by one
// kiv_uninitfile and leaves the real history as it was.
//
// Records never move once registered (a list), so a record found before a
// callback is still the same record after it; the index by id makes lookup,
// registration and removal cost the same whatever the order.
class HistoryList {
public:
    using Records = std::list<FileHistory>;

    // The live registration of id, or null.
    FileHistory* find(std::uint32_t id);
    const FileHistory* find(std::uint32_t id) const;
    // Appends a record; throws std::bad_alloc and then registers nothing.
    FileHistory& add(FileHistory history);
    // Removes the newest registration of id, freeing its snapshots newest
    // first; false when there is none.
    bool remove_newest(std::uint32_t id, const FileHistory** removed = nullptr);
    // Frees every record, oldest first, each one's snapshots oldest first.
    void clear();

    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    Records::iterator begin() { return records_.begin(); }
    Records::iterator end() { return records_.end(); }
    Records::const_iterator begin() const { return records_.begin(); }
    Records::const_iterator end() const { return records_.end(); }

private:
    Records records_;
    // Each id's registrations, oldest first.
    std::unordered_map<std::uint32_t, std::vector<Records::iterator>> by_id_;
};

// When the hidden newest snapshot has been thrown away, the history must stop
// claiming to hide one, or the next redo or forward step would reach past the
// newest snapshot.
void forget_hidden_snapshot(FileHistory& history);

// Discards the newest snapshot, freeing what only it held.
void drop_newest(FileHistory& history);

}  // namespace kiv
