// Lengthening and shortening a history at its newest end.
#include "boundary.h"
#include "history.h"
#include "view.h"

using namespace kiv;

namespace {

void throw_away_redo_tail(FileHistory& history) {
    for (int i = history.count() - 1; i > history.position; --i) {
        panel_delete_row(i);
        drop_newest(history);
    }
}

// Room for one more snapshot, grown geometrically so that appending stays
// amortised constant; false when it cannot be had.
bool make_room(std::vector<Snapshot>& snapshots) {
    if (snapshots.size() < snapshots.capacity()) return true;
    try {
        snapshots.reserve(snapshots.empty() ? 8 : snapshots.capacity() * 2);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int push(std::uint32_t id, const char* operation, const void* block) {
    if (!history_list || !block) return 0;
    std::size_t size = heap_block_size(block);
    if (size == 0 || size > 0xFFFFFFFFu) return 0;
    FileHistory* history = find_history(id);
    if (!history) return 0;

    throw_away_redo_tail(*history);
    // With the redo tail gone the current snapshot is the newest: the block
    // shares with it what the host did not change.
    SnapshotData data;
    if (make_room(history->snapshots))
        data = history->snapshots.empty()
                   ? SnapshotData::copy_of(block, size)
                   : SnapshotData::edit_of(history->snapshots.back().data, block, size);
    if (data.empty()) {
        forget_hidden_snapshot(*history);  // it went with the redo tail
        return 0;
    }

    // Room was made: this cannot throw.
    history->snapshots.emplace_back(static_cast<std::uint32_t>(size), std::move(data), operation);
    history->position = history->count() - 1;
    history->mode = MODE_RECORDED;

    const Snapshot& added = history->snapshots.back();
    panel_insert_empty_row(history->position);
    panel_mark_current(history->position);
    panel_write_row(history->position, added.operation);
    return 1;
}

void delete_last(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history) return;
    int count = history->count();
    if (count < 2) return;
    bool moved = history->position == count - 1;
    if (moved) --history->position;
    drop_newest(*history);
    forget_hidden_snapshot(*history);  // when the dropped one was hidden
    if (moved && history->restore) call_restore(*history, history->position);
    panel_delete_row(count - 1);
    panel_mark_current(history->position);
}

}  // namespace

extern "C" {

int KIV_CALL kiv_push(unsigned int id, const char* operation, void* block) {
    return guarded_change(0, [&] { return push(id, operation, block); });
}

void KIV_CALL kiv_deletelast(unsigned int id) {
    guarded_change([&] { delete_last(id); });
}

}  // extern "C"
