// Registering, removing and showing files.
#include "engine.h"

#include "history_view.h"
#include "library.h"
#include "view.h"

namespace kiv {

// Makes history the one whose rows the panel reads. lib.shown is set before the panel calls
// because the row getters below look rows up through it. The row count is the newest visible index
// plus one: index 4 gives 5 rows.
void show_history(FileHistory& history) {
    Library& lib = library();
    lib.shown = &history;
    if (!lib.callbacks.empty()) lib.shown_inside_callback = true;
    ViewBatch batch;
    panel_set_title(history.path);
    panel_show_rows(history.newest_visible() + 1);
    panel_mark_current(history.position);
}

namespace {

// Null when no history is shown or row lies outside 0 to count() - 1; the getters turn that into a
// null or false result.
const Snapshot* shown_snapshot(int row) {
    const FileHistory* history = library().shown;
    if (!history || row < 0 || row >= history->count()) return nullptr;
    return &history->snapshots[static_cast<std::size_t>(row)];
}

}  // namespace

const char* shown_operation(int row) {
    const Snapshot* snapshot = shown_snapshot(row);
    return snapshot ? snapshot->operation : nullptr;
}

bool shown_size_and_time(int row, std::uint32_t& size, std::int64_t& recorded) {
    const Snapshot* snapshot = shown_snapshot(row);
    if (!snapshot) return false;
    size = snapshot->size();
    recorded = snapshot->recorded;
    return true;
}

bool shown_saved(int row) {
    const FileHistory* history = library().shown;
    // on_disk can be negative when no snapshot is marked, so the row >= 0 test keeps row -1 from
    // matching it.
    return history && row >= 0 && row == history->on_disk;
}

bool shown_texts_utf8() { return texts_are_utf8(); }

// Batches nest through a counter in the library: switch_history raises it to 1 and show_history to
// 2, yet the panel sees one begin, at 0, and one end, when the count is back at 0.
ViewBatch::ViewBatch() {
    if (library().view_batch_depth++ == 0) panel_begin_batch();
}

ViewBatch::~ViewBatch() {
    if (--library().view_batch_depth == 0) panel_end_batch();
}

void register_history(const char* path, std::uint32_t id, RestoreCallback restore, ExtractCallback extract) {
    Library& lib = library();
    if (!lib.started) return set_error(Error::not_started);
    FileHistory history;
    history.id = id;
    copy_text(history.path, sizeof history.path, path);
    history.restore = restore;
    history.extract = extract;
    lib.history_list.add(std::move(history));  // null, with nothing registered, when out of memory
}

void unregister_history(std::uint32_t id) {
    Library& lib = library();
    if (!lib.started) return set_error(Error::not_started);
    const FileHistory* removed = nullptr;
    // removed is only compared with lib.shown afterwards, never read through, because its record
    // has left the list by then.
    if (!lib.history_list.remove_newest(id, &removed)) return set_error(Error::unknown_id);
    // The panel's rows are the shown record's snapshots: they go with it.
    bool was_shown = lib.shown == removed;
    if (was_shown) lib.shown = nullptr;
    if (was_shown || lib.history_list.empty()) panel_clear();
}

int set_restore_range(std::uint32_t id, RestoreRangeCallback proc) {
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    history->restore_range = proc;
    return 1;
}

int rename_history(std::uint32_t id, const char* path) {
    // Checked before the lookup, so a null path reports bad_argument whatever the id is.
    if (!path) return fail(Error::bad_argument);
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    copy_text(history->path, sizeof history->path, path);
    HistoryView(*history).set_title(history->path);
    return 1;
}

int mark_saved(std::uint32_t id) {
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    // A negative position means there is no current snapshot to mark.
    if (history->position < 0) return fail(Error::nothing_to_do);
    const int before = history->on_disk;
    history->on_disk = history->position;
    // The rows read their mark from the history: the two that change are drawn again.
    HistoryView view(*history);
    // With the mark moving from row 2 to row 5, both are redrawn. The old row is skipped if there
    // was none, if it is the same row, or if it lies past the newest visible one and so has no row
    // in the panel.
    if (before >= 0 && before != history->on_disk && before <= history->newest_visible()) view.write_row(before);
    view.write_row(history->on_disk);
    return 1;
}

void switch_history(std::uint32_t id) {
    Library& lib = library();
    ViewBatch batch;  // the list gets its new rows at once
    panel_clear();
    // Recorded before the lookup, so it keeps the requested id even when no history is found; the
    // panel then stays empty and shown stays null. Id 0 ends here without a lookup.
    lib.displayed_id = id;
    lib.shown = nullptr;
    if (id == 0) return;
    if (FileHistory* history = lookup_history(id)) show_history(*history);
}

}  // namespace kiv
