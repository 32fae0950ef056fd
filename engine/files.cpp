// Registering, removing and showing files.
#include "engine.h"

#include "history_view.h"
#include "library.h"
#include "view.h"

namespace kiv {

void show_history(FileHistory& history) {
    library().shown = &history;
    ViewBatch batch;
    panel_set_title(history.path);
    for (int j = 0; j <= history.newest_visible(); ++j)
        panel_insert_row(j, history.snapshots[static_cast<std::size_t>(j)].operation);
    panel_mark_current(history.position);
    if (history.on_disk >= 0 && history.on_disk <= history.newest_visible()) panel_mark_saved(history.on_disk);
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
    if (!lib.history_list.remove_newest(id, &removed)) return set_error(Error::unknown_id);
    // The panel keeps the removed file's rows (with other files left), but
    // nothing may reach the record through them any more.
    if (lib.shown == removed) lib.shown = nullptr;
    if (lib.history_list.empty()) panel_clear();
}

int set_restore_range(std::uint32_t id, RestoreRangeCallback proc) {
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    history->restore_range = proc;
    return 1;
}

int rename_history(std::uint32_t id, const char* path) {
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
    if (history->position < 0) return fail(Error::nothing_to_do);
    history->on_disk = history->position;
    HistoryView(*history).mark_saved(history->on_disk);
    return 1;
}

void switch_history(std::uint32_t id) {
    Library& lib = library();
    panel_clear();
    lib.displayed_id = id;
    lib.shown = nullptr;
    if (id == 0) return;
    if (FileHistory* history = lookup_history(id)) show_history(*history);
}

}  // namespace kiv
