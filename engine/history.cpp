#include "history.h"

#include <cstring>

namespace kiv {

FileHistory* HistoryList::find(std::uint32_t id) {
    auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : &*found->second.front();
}

const FileHistory* HistoryList::find(std::uint32_t id) const {
    auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : &*found->second.front();
}

FileHistory& HistoryList::add(FileHistory history) {
    const std::uint32_t id = history.id;
    std::vector<Records::iterator>& registrations = by_id_[id];
    try {
        registrations.reserve(registrations.size() + 1);
        records_.push_back(std::move(history));
    } catch (...) {
        if (registrations.empty()) by_id_.erase(id);
        throw;
    }
    registrations.push_back(std::prev(records_.end()));  // room was reserved
    return records_.back();
}

bool HistoryList::remove_newest(std::uint32_t id, const FileHistory** removed) {
    auto found = by_id_.find(id);
    if (found == by_id_.end()) return false;
    Records::iterator record = found->second.back();
    if (removed) *removed = &*record;
    while (!record->snapshots.empty()) drop_newest(*record);
    record->shown = SnapshotData();
    records_.erase(record);
    found->second.pop_back();
    if (found->second.empty()) by_id_.erase(found);
    return true;
}

void HistoryList::clear() {
    for (FileHistory& history : records_) {
        for (Snapshot& snapshot : history.snapshots) snapshot.data = SnapshotData();
        history.shown = SnapshotData();
    }
    by_id_.clear();
    records_.clear();
}

void copy_text(char* field, std::size_t capacity, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length >= capacity) length = capacity - 1;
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

void drop_newest(FileHistory& history) {
    history.snapshots.back().data = SnapshotData();
    history.snapshots.pop_back();
}

}  // namespace kiv
