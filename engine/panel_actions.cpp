#include "panel_actions.h"

#include "boundary.h"
#include "history_view.h"
#include "listener.h"

namespace kiv {

namespace {

// The panel's commands act on the history it shows; none once that file
// was removed.
FileHistory* shown_history() { return library().shown; }

// A panel command comes between two of the host's calls: kiv_last_error
// still answers for the host's last call afterwards.
template <class Result, class Body>
Result panel_command(Result fallback, Body&& body) {
    if (!on_owner_thread()) return fallback;
    ErrorKept kept;
    return guarded_change(fallback, body);
}

template <class Body>
void panel_command(Body&& body) {
    panel_command(0, [&] { body(); return 0; });
}

// The selected rows leave in one pass from the oldest up, each deleted
// row's view operation naming its index at that moment, so that deleting
// many rows costs one move of the history and one question per selected
// row. Returns whether the current snapshot went. Its own function so that
// nothing it holds is left when the host is called.
bool delete_rows(FileHistory& history, NextSelected next_selected, void* context) {
    HistoryView view(history);
    const int newest_visible = history.newest_visible();
    const int old_position = history.position;
    ChunkVector<Snapshot>& snapshots = history.snapshots;
    bool deleted_current = false;
    int on_disk = -1;  // where the snapshot on disk ends up, if it stays
    std::size_t kept = 0;
    int selected = next_selected(context, 0);  // row 0 stays
    ViewBatch batch;  // ends before the restore callback
    for (int r = 0; r < history.count(); ++r) {
        bool doomed = r == selected && r <= newest_visible;  // the hidden one stays
        if (r == selected) {
            int next = next_selected(context, r);
            selected = next > r ? next : -1;
        }
        if (!doomed) {
            auto i = static_cast<std::size_t>(r);
            if (r == history.on_disk) on_disk = static_cast<int>(kept);
            if (kept != i) snapshots[kept] = std::move(snapshots[i]);  // frees a doomed block there
            ++kept;
            continue;
        }
        view.delete_row(static_cast<int>(kept));
        if (r <= old_position) {
            if (r == old_position) deleted_current = true;
            --history.position;
        }
    }
    while (snapshots.size() > kept) snapshots.pop_back();
    history.on_disk = on_disk;
    release_deleted_rows(history);
    return deleted_current;
}

}  // namespace

int jump_to_row(int row) {
    return panel_command(1, [&] {
        FileHistory* history = shown_history();
        // A row past the newest visible snapshot has no snapshot to jump to:
        // jumping there would reach the hidden one.
        if (!history || row < 0 || row > history->newest_visible()) return 1;
        return watching(history, [&] {
            history->mode = history->stepped_mode();
            HistoryView(*history).mark_current(row);
            if (row == history->position) return 1;
            history->position = row;
            if (history->can_restore() && !call_restore(*history, row)) return 0;
            return 1;
        });
    });
}

void delete_selected_rows(NextSelected next_selected, void* context) {
    panel_command([&] {
        FileHistory* history = shown_history();
        if (!history || !next_selected) return;
        watching(history, [&] {
            bool deleted_current = delete_rows(*history, next_selected, context);
            if (deleted_current && history->can_restore()) call_restore(*history, history->position);
            HistoryView(*history).mark_current(history->position);
            return 0;
        });
    });
}

void extract_row(int row) {
    panel_command([&] {
        FileHistory* history = shown_history();
        if (!history || !history->extract || history->position < 0) return;
        bool has_row = row >= 0 && row <= history->newest_visible();
        call_extract(*history, has_row ? row : history->position);
    });
}

bool row_can_be_jumped_to(int row) {
    const FileHistory* history = shown_history();
    return history && row >= 0 && row <= history->newest_visible();
}

// Row 0 and rows past the newest visible snapshot stay whatever is selected.
bool any_row_deletable(NextSelected next_selected, void* context) {
    const FileHistory* history = shown_history();
    if (!history) return false;
    int row = next_selected(context, 0);
    return row >= 1 && row <= history->newest_visible();
}

bool can_extract() {
    const FileHistory* history = shown_history();
    return history && history->extract && history->position >= 0;
}

}  // namespace kiv
