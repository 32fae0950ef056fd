#include "panel_actions.h"

#include <algorithm>

#include "boundary.h"
#include "history.h"
#include "view.h"

namespace kiv {

int jump_to_row(int row) {
    return guarded_change(1, [&] {
        if (!history_list) return 1;
        // A restore callback may show another file; the click stays on this one.
        const std::uint32_t id = displayed_id;
        for (FileHistory& history : *history_list) {
            if (history.id != id) continue;
            // A row past the newest visible snapshot belongs to another file's
            // list; jumping there would reach the hidden snapshot.
            if (row < 0 || row > history.newest_visible()) continue;
            history.mode = history.stepped_mode();
            panel_mark_current(row);
            if (row == history.position) return 1;
            history.position = row;
            if (history.restore && !call_restore(history, row)) return 0;
        }
        return 1;
    });
}

void delete_selected_rows(int rows, RowSelected is_selected, void* context) {
    guarded_change([&] {
        FileHistory* history = find_history(displayed_id);
        if (!history) return;
        bool deleted_current = false;
        const int newest_visible = history->newest_visible();
        auto& snapshots = history->snapshots;
        for (int r = rows - 1; r >= 1; --r) {
            if (!is_selected(context, r)) continue;
            if (r > newest_visible) continue;  // no snapshot, or the hidden one
            panel_delete_row(r);
            // Freed now, closed up below in one pass: erasing each row would
            // move every record after it, once per row.
            snapshots[static_cast<std::size_t>(r)].data = SnapshotData();
            if (r <= history->position) {
                if (r == history->position) deleted_current = true;
                --history->position;
            }
        }
        snapshots.erase(std::remove_if(snapshots.begin(), snapshots.end(),
                                       [](const Snapshot& s) { return s.data.empty(); }),
                        snapshots.end());
        if (deleted_current && history->restore) call_restore(*history, history->position);
        panel_mark_current(history->position);
        panel_renumber();
    });
}

void extract_current() {
    guarded_change([&] {
        const FileHistory* history = find_history(displayed_id);
        if (!history || !history->extract || history->position < 0) return;
        const Snapshot& snapshot = history->snapshots[static_cast<std::size_t>(history->position)];
        ContiguousBytes bytes = snapshot.data.contiguous();
        if (!bytes.data) return;  // like a press that came to nothing
        CallbackScope scope;
        history->extract(history->id, snapshot.operation, bytes.data, 0);
    });
}

}  // namespace kiv
