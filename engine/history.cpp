#include "history.h"

#include <cstring>

#include "snapshot_chain.h"

namespace kiv {

namespace {

// Fibonacci hashing: ids a host numbers 1, 2, 3... spread over the table.
std::size_t home_of(std::uint32_t id, std::size_t mask) {
    return static_cast<std::size_t>(id * 0x9E3779B9u) & mask;
}

}  // namespace

namespace {

// A name's block: its reference count, then the text with its zero.
struct NameBlock {
    std::uint32_t refs;
    std::uint32_t length;
};
constexpr std::size_t NAME_HEADER = sizeof(NameBlock);
const char empty_name[1] = "";
// How many of a history's newest snapshots a new name is looked for in:
// pushes mostly repeat a name of the last few.
constexpr std::size_t NAMES_LOOKED_AT = 8;

NameBlock* block_of(const char* text) {
    return reinterpret_cast<NameBlock*>(const_cast<char*>(text) - NAME_HEADER);
}

}  // namespace

const char* OperationName::empty_text() { return empty_name; }

void OperationName::retain(const char* text) {
    if (text && text != empty_name) ++block_of(text)->refs;
}

void OperationName::release(const char* text) {
    if (!text || text == empty_name) return;
    if (--block_of(text)->refs == 0) record_free(block_of(text));
}

namespace {

// Whether text is the uncut name exactly; text is read only as far as it
// matches, for a host's text need not end before the memory behind it does.
bool is_whole_name(const char* name, std::size_t length, const char* text) {
    if (length + 1 >= OPERATION_CAPACITY) return false;  // a cut name: text may go on past it
    for (std::size_t i = 0; i <= length; ++i)
        if (name[i] != text[i]) return false;
    return true;
}

}  // namespace

OperationName OperationName::of(const char* text, const ChunkVector<Snapshot>& rows) {
    // Typing names push after push alike: the newest row's name, taken again
    // without cutting a copy of the text first.
    if (text && !rows.empty()) {
        const char* newest = rows.back().operation;
        if (newest != empty_name && is_whole_name(newest, block_of(newest)->length, text)) return again(newest);
    }
    char cut[OPERATION_CAPACITY];
    copy_text(cut, sizeof cut, text);
    const std::size_t length = std::strlen(cut);
    if (length == 0) return OperationName(empty_name);
    const std::size_t looked_at = rows.size() < NAMES_LOOKED_AT ? rows.size() : NAMES_LOOKED_AT;
    for (std::size_t i = rows.size(); i > rows.size() - looked_at; --i) {
        const char* name = rows[i - 1].operation;
        if (name != empty_name && block_of(name)->length == length && std::memcmp(name, cut, length) == 0) {
            retain(name);
            return OperationName(name);
        }
    }
    void* block = record_alloc(NAME_HEADER + length + 1);
    if (!block) return OperationName();
    auto* made = static_cast<NameBlock*>(block);
    made->refs = 1;
    made->length = static_cast<std::uint32_t>(length);
    char* name = static_cast<char*>(block) + NAME_HEADER;
    std::memcpy(name, cut, length + 1);
    return OperationName(name);
}

HistoryList::Slot* HistoryList::slot_of(std::uint32_t id) const {
    if (index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = home_of(id, mask);; i = (i + 1) & mask) {
        const Slot& slot = index_[i];
        if (!slot.oldest) return nullptr;
        if (slot.id == id) return const_cast<Slot*>(&slot);
    }
}

FileHistory* HistoryList::find(std::uint32_t id) {
    Slot* slot = slot_of(id);
    return slot ? &slot->oldest->history : nullptr;
}

const FileHistory* HistoryList::find(std::uint32_t id) const {
    const Slot* slot = slot_of(id);
    return slot ? &slot->oldest->history : nullptr;
}

FileHistory* HistoryList::registration(std::uint32_t id, const FileHistory* record) {
    const Slot* slot = slot_of(id);
    for (Record* r = slot ? slot->oldest : nullptr; r; r = r->newer_same_id)
        if (&r->history == record) return &r->history;
    return nullptr;
}

void HistoryList::place(const Slot& slot) {
    const std::size_t mask = index_.size() - 1;
    std::size_t i = home_of(slot.id, mask);
    while (index_[i].oldest) i = (i + 1) & mask;
    index_[i] = slot;
}

bool HistoryList::make_index_room() {
    if ((ids_ + 1) * 2 <= index_.size()) return true;
    const std::size_t size = index_.empty() ? 16 : index_.size() * 2;
    HeapVector<Slot> grown;
    if (!grown.try_reserve(size)) return false;
    for (std::size_t i = 0; i < size; ++i) grown.emplace_back_in_room();
    std::swap(grown, index_);
    for (const Slot& slot : grown)
        if (slot.oldest) place(slot);
    return true;
}

// Backward-shift deletion: the slots after it that probed past it move up,
// so that no lookup ever stops early at the hole.
void HistoryList::erase_slot(Slot* slot) {
    const std::size_t mask = index_.size() - 1;
    std::size_t hole = static_cast<std::size_t>(slot - index_.begin());
    for (std::size_t i = (hole + 1) & mask; index_[i].oldest; i = (i + 1) & mask) {
        const std::size_t home = home_of(index_[i].id, mask);
        // Whether home lies cyclically in (hole, i]: then the slot stays.
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        index_[hole] = index_[i];
        hole = i;
    }
    index_[hole] = Slot();
    --ids_;
}

FileHistory* HistoryList::add(FileHistory history) {
    Slot* slot = slot_of(history.id);
    if (!slot && !make_index_room()) return nullptr;
    HeapOwned<Record> owned = try_make_owned<Record>(std::move(history));
    if (!owned) return nullptr;
    // Nothing can fail from here on.
    Record* record = owned.release();
    record->older = newest_;
    (newest_ ? newest_->newer : oldest_) = record;
    newest_ = record;
    ++size_;
    if (slot) {
        record->older_same_id = slot->newest;
        slot->newest->newer_same_id = record;
        slot->newest = record;
    } else {
        place(Slot{record->history.id, record, record});
        ++ids_;
    }
    return &record->history;
}

bool HistoryList::remove_newest(std::uint32_t id, const FileHistory** removed) {
    Slot* slot = slot_of(id);
    if (!slot) return false;
    Record* record = slot->newest;
    if (removed) *removed = &record->history;
    DeferCompaction whole_history;
    while (!record->history.snapshots.empty()) drop_newest(record->history);
    if (record->older_same_id) {
        slot->newest = record->older_same_id;
        slot->newest->newer_same_id = nullptr;
    } else {
        erase_slot(slot);
    }
    (record->older ? record->older->newer : oldest_) = record->newer;
    (record->newer ? record->newer->older : newest_) = record->older;
    --size_;
    HeapDelete<Record>()(record);
    return true;
}

void HistoryList::clear() {
    DeferCompaction every_history;
    for (Record* record = oldest_; record;) {
        Record* newer = record->newer;
        for (Snapshot& snapshot : record->history.snapshots) snapshot.data = SnapshotData();
            HeapDelete<Record>()(record);
        record = newer;
    }
    oldest_ = newest_ = nullptr;
    size_ = 0;
    index_ = HeapVector<Slot>();
    ids_ = 0;
}

void HistoryList::swap(HistoryList& other) noexcept {
    std::swap(oldest_, other.oldest_);
    std::swap(newest_, other.newest_);
    std::swap(size_, other.size_);
    std::swap(index_, other.index_);
    std::swap(ids_, other.ids_);
}

std::size_t bounded_length(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

namespace {

// The first length bytes of UTF-8 text without a character cut at their end,
// found from those bytes alone.
std::size_t whole_characters(const char* text, std::size_t length) {
    std::size_t lead = length;
    while (lead > 0 && length - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return length;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t needs = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead - 1 + needs > length ? lead - 1 : length;
}

}  // namespace

void copy_text(char* field, std::size_t capacity, const char* text) {
    // Only what is kept is read: a host's text need not end before the
    // memory behind it does.
    std::size_t length = text ? bounded_length(text, capacity - 1) : 0;
    if (length == capacity - 1 && texts_are_utf8()) length = whole_characters(text, length);
    if (length) std::memcpy(field, text, length);
    field[length] = '\0';
}

void forget_hidden_snapshot(FileHistory& history) {
    if (!history.newest_hidden()) return;
    std::uint32_t high = history.mode & MODE_HIGH_MASK;
    // Without a high word the toggle was in its undo/redo cycle with the
    // newest snapshot current again: that is the redone state.
    history.mode = high ? high : MODE_REDONE;
}

void release_deleted_rows(FileHistory& history) {
    // A row gone may have held the root an edit names, freed now and free
    // to be had again; the chains settled below may move roots too.
    history.checkpoints.clear();
    // Out of memory keeps a chain as it is: the same bytes, held a while longer.
    const SnapshotData* below = nullptr;
    for (Snapshot& row : history.snapshots) {
        settle_chain(row.data, below);
        below = &row.data;
    }
    HostShows& shown = history.host_shows;
    if (!shown.known || !shown.data) return;
    const SnapshotData* current =
        history.position >= 0 ? &history.snapshots[static_cast<std::size_t>(history.position)].data : nullptr;
    if (!current || current->tree() != shown.data.tree()) settle_chain(shown.data, current);
}

void drop_newest(FileHistory& history) {
    if (history.on_disk == history.count() - 1) history.on_disk = -1;
    if (!history.checkpoints.empty() && history.checkpoints.back().made == history.snapshots.back().data.tree())
        history.checkpoints.pop_back();
    history.snapshots.back().data = SnapshotData();
    history.snapshots.pop_back();
}

bool make_checkpoint_room(FileHistory& history) {
    return history.snapshots.empty() || !is_chained(history.snapshots.back().data) ||
           history.checkpoints.try_make_room(4);
}

void remember_checkpoint(FileHistory& history) {
    CheckpointEdit edit;
    if (history.snapshots.empty() || !take_made_checkpoint(history.snapshots.back().data, edit)) return;
    if (history.checkpoints.size() < history.checkpoints.capacity()) history.checkpoints.emplace_back_in_room(edit);
}

bool checkpoint_difference_of(const FileHistory& history, const Snapshot& row, const Snapshot& base,
                              std::size_t& at, Difference& d) {
    const HeapVector<CheckpointEdit>& edits = history.checkpoints;
    for (std::size_t i = at; i < edits.size(); ++i) {
        if (edits[i].made != row.data.tree()) continue;
        at = i + 1;
        return checkpoint_difference(edits[i], base.data, row.data, d);
    }
    return false;
}

}  // namespace kiv
