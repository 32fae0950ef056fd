// Lengthening and shortening a history at its newest end.
#include <optional>

#include "boundary.h"
#include "clock.h"
#include "engine.h"
#include "history_view.h"
#include "persist.h"
#include "snapshot_chain.h"

namespace kiv {

namespace {

void throw_away_redo_tail(FileHistory& history, const HistoryView& view) {
    if (history.count() - 1 <= history.position) return;  // the common push: nothing to throw away
    for (int i = history.count() - 1; i > history.position; --i) {
        view.delete_row(i);
        drop_newest(history);
    }
}

// Everything a push does around storing its snapshot: the redo tail goes,
// then store(newest) makes the data from the newest snapshot left (null
// when there is none); the new snapshot becomes current, and what the host
// shows.
template <class Store>
int record(FileHistory& history, const char* operation, Store&& store) {
    // No callback runs in a push: the panel shows its rows once, at the end.
    // A history it does not show has no rows there, and a batch would only
    // have the panel look again at rows that did not change.
    HistoryView view(history);
    std::optional<ViewBatch> batch;
    if (view.shown()) batch.emplace();
    throw_away_redo_tail(history, view);
    SnapshotData data;
    // Room and the name first, so that nothing can fail once the snapshot is made.
    OperationName name = OperationName::of(operation, history.snapshots);
    if (name && history.snapshots.try_make_room() && make_checkpoint_room(history)) {
        const SnapshotData* newest = history.snapshots.empty() ? nullptr : &history.snapshots.back().data;
        forget_made_checkpoint();
        data = store(newest);
        // An edit of what the host shows after its row went would keep that
        // row's chain for this one alone.
        if (data) settle_chain(data, newest);
    }
    if (data.empty()) {
        forget_hidden_snapshot(history);  // it went with the redo tail
        history.host_shows_unknown();     // what the host has now, kiv never got
        return fail(Error::out_of_memory);
    }

    history.snapshots.emplace_back_in_room(std::move(data), std::move(name), current_time());
    remember_checkpoint(history);
    history.position = history.count() - 1;
    history.mode = MODE_RECORDED;
    history.host_shows_snapshot(history.position);

    view.insert_empty_row(history.position);
    view.mark_current(history.position);
    view.write_row(history.position);
    return 1;
}

// The snapshot what the host pushes is compared with: the one it shows,
// which is what it edited, else the newest.
const SnapshotData* base_for(const FileHistory& history, const SnapshotData* newest) {
    return history.host_shows.known && history.host_shows.data ? &history.host_shows.data : newest;
}

}  // namespace

int push_snapshot(std::uint32_t id, const char* operation, const void* block) {
    if (!library().started) return fail(Error::not_started);
    if (!block) return fail(Error::bad_argument);
    std::size_t size = heap_block_size(block);
    if (size == 0 || size > 0xFFFFFFFFu) return fail(Error::bad_block);
    return push_bytes(id, operation, block, static_cast<std::uint32_t>(size));
}

int push_bytes(std::uint32_t id, const char* operation, const void* data, std::uint32_t size) {
    if (!library().started) return fail(Error::not_started);
    if (size && !data) return fail(Error::bad_argument);
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    return record(*history, operation, [&](const SnapshotData* newest) {
        const SnapshotData* base = base_for(*history, newest);
        return base ? SnapshotData::edit_of(*base, data, size) : SnapshotData::copy_of(data, size);
    });
}

int push_edit(std::uint32_t id, const char* operation, std::uint32_t pos, std::uint32_t removed,
              const void* inserted, std::uint32_t inserted_size) {
    if (!library().started) return fail(Error::not_started);
    if (inserted_size && !inserted) return fail(Error::bad_argument);
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    // Nothing to edit: no push yet, or the last one failed, or a restore the
    // host did not accept.
    if (!history->host_shows.known || !history->host_shows.data) return fail(Error::bad_argument);
    // Held there until the new snapshot is made: the redo tail may take its
    // row, never its bytes.
    const SnapshotData& shown = history->host_shows.data;
    const auto size = static_cast<std::uint32_t>(shown.size());
    if (removed == REMOVE_ALL && pos <= size) removed = size - pos;
    if (pos > size || removed > size - pos || inserted_size > 0xFFFFFFFFu - (size - removed))
        return fail(Error::bad_argument);
    return record(*history, operation, [&](const SnapshotData*) {
        return SnapshotData::edit_at(shown, pos, removed, inserted, inserted_size);
    });
}

void delete_last(std::uint32_t id) {
    FileHistory* history = lookup_history(id);
    if (!history) return;
    int count = history->count();
    if (count < 2) return set_error(Error::nothing_to_do);
    bool moved = history->position == count - 1;
    if (moved) --history->position;
    drop_newest(*history);
    forget_hidden_snapshot(*history);  // when the dropped one was hidden
    if (moved && history->can_restore()) call_restore(*history, history->position);
    HistoryView view(*history);
    view.delete_row(count - 1);
    view.mark_current(history->position);
}

}  // namespace kiv
