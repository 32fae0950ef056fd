#include "panel_actions.h"

#include "boundary.h"
#include "history.h"
#include "view.h"

namespace kiv {

namespace {

void erase_marked(std::vector<Snapshot>& snapshots, const std::vector<bool>& marked) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (!marked[i]) {
            if (kept != i) snapshots[kept] = std::move(snapshots[i]);
            ++kept;
        }
    while (snapshots.size() > kept) snapshots.pop_back();
}

}  // namespace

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
        // Erased in one pass at the end: one by one, each erase would move
        // every later snapshot.
        std::vector<bool> deleted(history->snapshots.size());
        for (int r = rows - 1; r >= 1; --r) {
            if (!is_selected(context, r)) continue;
            if (r > history->newest_visible()) continue;  // no snapshot, or the hidden one
            panel_delete_row(r);
            deleted[static_cast<std::size_t>(r)] = true;
            if (r <= history->position) {
                if (r == history->position) deleted_current = true;
                --history->position;
            }
        }
        erase_marked(history->snapshots, deleted);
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
        CallbackScope scope;
        history->extract(history->id, snapshot.operation, snapshot.data.get(), 0);
    });
}

}  // namespace kiv
