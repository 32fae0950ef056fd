// The records that hold every file's history, and their lookup.
#pragma once
#include <cstdint>
#include <iterator>
#include <utility>

#include "callbacks.h"
#include "chunk_vector.h"
#include "heap_vector.h"
#include "saved_file.h"
#include "snapshot_data.h"
#include "snapshot_delta.h"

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

// The length of text, or limit when no zero comes before it; reads no
// further than that.
std::size_t bounded_length(const char* text, std::size_t limit);

// Copies text into a fixed field, cut to fit with its terminating zero; null
// copies as the empty text. UTF-8 text is cut before a whole character.
void copy_text(char* field, std::size_t capacity, const char* text);
// Whether the host's texts are UTF-8 (kiv_set_utf8), else the ANSI code page.
bool texts_are_utf8();

struct Snapshot;

// An operation's name, cut to OPERATION_CAPACITY - 1 bytes as copy_text
// cuts it, held once for the snapshots that share it: a reference-counted
// block of record_alloc's (the empty name needs none). Owns one reference;
// empty (null) only when the block could not be had.
class OperationName {
public:
    OperationName() = default;
    OperationName(OperationName&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    OperationName& operator=(OperationName&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    OperationName(const OperationName&) = delete;
    OperationName& operator=(const OperationName&) = delete;
    ~OperationName() { release(text_); }

    // text's name, shared with whichever of the newest snapshots of rows
    // has it already, else in a block of its own.
    static OperationName of(const char* text, const ChunkVector<Snapshot>& rows);
    // Another reference to a name a snapshot holds (its operation).
    static OperationName again(const char* name) {
        retain(name);
        return OperationName(name);
    }
    explicit operator bool() const { return text_ != nullptr; }
    const char* release_text() { return std::exchange(text_, nullptr); }

    static const char* empty_text();
    static void retain(const char* text);
    static void release(const char* text);

private:
    explicit OperationName(const char* text) : text_(text) {}
    const char* text_ = nullptr;
};

// One row of a history. Kept small: a keystroke snapshot costs little more
// than its record (the operation name is shared, the bytes are a delta).
// How it differs from the row before it is not kept: a save finds it from
// the storage, at once for a delta of that row.
struct Snapshot {
    // Built in place in the history from a name made before (it cannot fail).
    Snapshot(SnapshotData data_, OperationName operation_, std::int64_t recorded_)
        : data(std::move(data_)), recorded(recorded_), operation(operation_.release_text()) {}
    Snapshot(Snapshot&& other) noexcept
        : data(std::move(other.data)),
          recorded(other.recorded),
          operation(std::exchange(other.operation, OperationName::empty_text())),
          file_number(other.file_number),
          file_bytes(other.file_bytes) {}
    Snapshot& operator=(Snapshot&& other) noexcept {
        data = std::move(other.data);
        recorded = other.recorded;
        std::swap(operation, other.operation);
        file_number = other.file_number;
        file_bytes = other.file_bytes;
        return *this;
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() { OperationName::release(operation); }

    // The heap's size for the host's block.
    std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }

    SnapshotData data;
    std::int64_t recorded;  // when kiv_push took it (clock.h)
    const char* operation;  // an OperationName's text, never null
    // Its record in the file the history was last saved to or loaded from.
    std::uint32_t file_number = NOT_IN_FILE;
    std::uint32_t file_bytes = 0;
};

// The snapshot the host shows, as far as kiv knows: the one it last pushed,
// or the last one whose restore it accepted. It holds on to the bytes, so
// that a range restore (or an edit) can still be made against them after
// their row was deleted. Unknown before the first push, after a failed one,
// and while a restore runs, until the host has accepted it.
struct HostShows {
    bool known = false;
    SnapshotData data;
};

struct FileHistory {
    std::uint32_t id = 0;
    std::int32_t position = -1;
    char path[PATH_CAPACITY] = {};
    ChunkVector<Snapshot> snapshots;
    std::uint32_t mode = MODE_FRESH;
    std::int32_t saved_position = -1;
    RestoreCallback restore = nullptr;
    ExtractCallback extract = nullptr;
    RestoreRangeCallback restore_range = nullptr;  // set: every restore is a range but kiv_retrieve's
    HostShows host_shows;
    std::int32_t on_disk = -1;  // the snapshot kiv_mark_saved marked; -1 for none

    bool can_restore() const { return restore || restore_range; }
    bool at_saved() const { return position >= 0 && position == on_disk; }
    // The host shows snapshot `index` now.
    void host_shows_snapshot(int index) {
        host_shows.data = snapshots[static_cast<std::size_t>(index)].data.share();
        host_shows.known = true;
    }
    void host_shows_unknown() { host_shows = HostShows(); }
    SavedFile saved_file;
    // The edits that made the rows kept as a tree of their own of the row
    // below them, chained (snapshot_delta.h), in row order; only for rows
    // whose root and the root below were both held since, so that a save
    // writes them without comparing the two.
    HeapVector<CheckpointEdit> checkpoints;

    int count() const { return static_cast<int>(snapshots.size()); }
    bool newest_hidden() const { return (mode & MODE_LOW_MASK) == MODE_UNDONE; }
    // Index of the newest snapshot that has a row; -1 when there is none.
    int newest_visible() const { return count() - 1 - (newest_hidden() ? 1 : 0); }
    bool can_step_forward() const { return position >= 0 && position < newest_visible(); }
    bool can_step_backward() const { return position > 0; }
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
// Records never move once registered (each has a block of its own), so a
// record found before a callback is still the same record after it; the
// index by id makes lookup, registration and removal cost the same whatever
// the order. Every block comes from heap_alloc, and a registration that
// cannot get one registers nothing.
class HistoryList {
    struct Record;

public:
    template <class Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FileHistory;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        explicit Iterator(Record* record) : record_(record) {}
        Value& operator*() const { return record_->history; }
        Value* operator->() const { return &record_->history; }
        Iterator& operator++() {
            record_ = record_->newer;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return record_ == other.record_; }
        bool operator!=(const Iterator& other) const { return record_ != other.record_; }

    private:
        Record* record_;
    };
    using iterator = Iterator<FileHistory>;
    using const_iterator = Iterator<const FileHistory>;

    HistoryList() = default;
    HistoryList(HistoryList&& other) noexcept { swap(other); }
    HistoryList& operator=(HistoryList&& other) noexcept {
        HistoryList gone(std::move(*this));
        swap(other);
        return *this;
    }
    HistoryList(const HistoryList&) = delete;
    HistoryList& operator=(const HistoryList&) = delete;
    ~HistoryList() { clear(); }

    // The live registration of id, or null.
    FileHistory* find(std::uint32_t id);
    const FileHistory* find(std::uint32_t id) const;
    // record when it is a live registration of id, else null. Compares
    // addresses only, so record may point to a freed one.
    FileHistory* registration(std::uint32_t id, const FileHistory* record);
    // Appends a record; null, with nothing registered, when out of memory.
    FileHistory* add(FileHistory history);
    // Removes the newest registration of id, freeing its snapshots newest
    // first; false when there is none.
    bool remove_newest(std::uint32_t id, const FileHistory** removed = nullptr);
    // Frees every record, oldest first, each one's snapshots oldest first,
    // and the index with them.
    void clear();

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    iterator begin() { return iterator(oldest_); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(oldest_); }
    const_iterator end() const { return const_iterator(nullptr); }

private:
    struct Record {
        explicit Record(FileHistory&& h) noexcept : history(std::move(h)) {}
        FileHistory history;
        Record* older = nullptr;  // in the order of registration
        Record* newer = nullptr;
        Record* older_same_id = nullptr;  // the registrations of one id
        Record* newer_same_id = nullptr;
    };
    // One id's registrations; an empty slot has no oldest.
    struct Slot {
        std::uint32_t id = 0;
        Record* oldest = nullptr;
        Record* newest = nullptr;
    };

    Slot* slot_of(std::uint32_t id) const;
    // Room in the index for one more id, grown before anything else changes.
    bool make_index_room();
    void place(const Slot& slot);
    void erase_slot(Slot* slot);
    void swap(HistoryList& other) noexcept;

    Record* oldest_ = nullptr;
    Record* newest_ = nullptr;
    std::size_t size_ = 0;
    // Open addressing with linear probing, at most half full; the size is a
    // power of two, or 0.
    HeapVector<Slot> index_;
    std::size_t ids_ = 0;
};

// When the hidden newest snapshot has been thrown away, the history must stop
// claiming to hide one, or the next redo or forward step would reach past the
// newest snapshot.
void forget_hidden_snapshot(FileHistory& history);

// Discards the newest snapshot, freeing what only it held.
void drop_newest(FileHistory& history);

// After rows went from the middle of a history: frees what the remaining
// snapshots' chains of deltas still held for them (settle_chain), and what
// the snapshot the host shows held, when its row went too.
void release_deleted_rows(FileHistory& history);

// Room for the edit that makes the next row, made before the push, for the
// storage makes one only of a chained snapshot; false when out of memory.
bool make_checkpoint_room(FileHistory& history);
// Keeps the edit that made the newest row, when the storage made it a tree
// of its own (take_made_checkpoint) and there is room for it.
void remember_checkpoint(FileHistory& history);
// How row (at index i) differs from base, the row before it, when a
// checkpoint edit of history's says; at is where the search through them
// starts and goes on from, for rows asked for in order.
bool checkpoint_difference_of(const FileHistory& history, const Snapshot& row, const Snapshot& base,
                              std::size_t& at, Difference& d);

}  // namespace kiv
