// Lengthening and shortening a history at its newest end.
#include "boundary.h"
#include "clock.h"
#include "engine.h"
#include "history_view.h"

namespace kiv {

namespace {

void throw_away_redo_tail(FileHistory& history, const HistoryView& view) {
    if (history.count() - 1 <= history.position) return;  // the common push: nothing to throw away
    for (int i = history.count() - 1; i > history.position; --i) {
        view.delete_row(i);
        drop_newest(history);
    }
}

}  // namespace

int push_snapshot(std::uint32_t id, const char* operation, const void* block) {
    if (!library().started) return fail(Error::not_started);
    if (!block) return fail(Error::bad_argument);
    std::size_t size = heap_block_size(block);
    if (size == 0 || size > 0xFFFFFFFFu) return fail(Error::bad_block);
    FileHistory* history = lookup_history(id);
    if (!history) return 0;

    // No callback runs in a push: the panel shows its rows once, at the end.
    ViewBatch batch;
    HistoryView view(*history);
    throw_away_redo_tail(*history, view);
    // With the redo tail gone the current snapshot is the newest: the block
    // shares with it what the host did not change.
    SnapshotData data;
    // Room first, so that nothing can fail once the snapshot is made.
    if (history->snapshots.try_make_room())
        data = history->snapshots.empty()
                   ? SnapshotData::copy_of(block, size)
                   : SnapshotData::edit_of(history->snapshots.back().data, block, size);
    if (data.empty()) {
        forget_hidden_snapshot(*history);  // it went with the redo tail
        history->host_shows_unknown();     // what the host has now, kiv never got
        return fail(Error::out_of_memory);
    }

    history->snapshots.emplace_back_in_room(static_cast<std::uint32_t>(size), std::move(data), operation,
                                            current_time());
    history->position = history->count() - 1;
    history->mode = MODE_RECORDED;
    history->host_shows_snapshot(history->position);

    view.insert_empty_row(history->position);
    view.mark_current(history->position);
    view.write_row(history->position);
    return 1;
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
