#include "panel_actions.h"

#include "boundary.h"
#include "history_view.h"

namespace kiv {

namespace {

// The panel's commands act on the history it shows; none once that file
// was removed.
FileHistory* shown_history() { return library().shown; }

// A live snapshot never has empty data: the deleted ones are those.
void remove_deleted(HeapVector<Snapshot>& snapshots) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (snapshots[i].data.empty()) continue;
        if (kept != i) snapshots[kept] = std::move(snapshots[i]);
        ++kept;
    }
    while (snapshots.size() > kept) snapshots.pop_back();
}

// Rows go from the last selected upwards, each with its view operation and
// the release of its data; the snapshots leave in one pass at the end, so
// deleting many rows costs one move of the history, not one per row, and
// no memory. Returns whether the current
// snapshot went. Its own function so that the block it needs is freed
// before the host is called: a host that never returns would leak it.
bool delete_rows(FileHistory& history, int rows, RowSelected is_selected, void* context) {
    HistoryView view(history);
    const int newest_visible = history.newest_visible();
    bool deleted_current = false;
    {
        ViewBatch batch;  // ends before the restore callback
        for (int r = rows - 1; r >= 1; --r) {
            if (r > newest_visible || !is_selected(context, r)) continue;  // the hidden one stays
            view.delete_row(r);
            history.snapshots[static_cast<std::size_t>(r)].data = SnapshotData();
            if (r <= history.position) {
                if (r == history.position) deleted_current = true;
                --history.position;
            }
        }
    }
    remove_deleted(history.snapshots);
    return deleted_current;
}

}  // namespace

int jump_to_row(int row) {
    return guarded_change(1, [&] {
        FileHistory* history = shown_history();
        // A row past the newest visible snapshot has no snapshot to jump to:
        // jumping there would reach the hidden one.
        if (!history || row < 0 || row > history->newest_visible()) return 1;
        history->mode = history->stepped_mode();
        HistoryView(*history).mark_current(row);
        if (row == history->position) return 1;
        history->position = row;
        if (history->restore && !call_restore(*history, row)) return 0;
        return 1;
    });
}

void delete_selected_rows(int rows, RowSelected is_selected, void* context) {
    guarded_change([&] {
        FileHistory* history = shown_history();
        if (!history) return;
        bool deleted_current = delete_rows(*history, rows, is_selected, context);
        if (deleted_current && history->restore) call_restore(*history, history->position);
        HistoryView view(*history);
        ViewBatch batch;
        view.mark_current(history->position);
        view.renumber();
    });
}

void extract_current() {
    guarded_change([&] {
        FileHistory* history = shown_history();
        if (!history || !history->extract || history->position < 0) return;
        call_extract(*history, history->position);
    });
}

}  // namespace kiv
