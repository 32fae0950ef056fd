// Registering, removing and showing files.
#include "engine.h"

#include "history_view.h"
#include "library.h"
#include "view.h"

namespace kiv {

void show_history(FileHistory& history) {
    Library& lib = library();
    lib.shown = &history;
    if (!lib.callbacks.empty()) lib.shown_inside_callback = true;
    ViewBatch batch;
    panel_set_title(history.path);
    for (int j = 0; j <= history.newest_visible(); ++j)
        panel_insert_row(j, history.snapshots[static_cast<std::size_t>(j)].operation);
    panel_mark_current(history.position);
}

void register_history(const char* path, std::uint32_t id, RestoreCallback restore, ExtractCallback extract) {
    Library& lib = library();
    if (!lib.started) return;
    FileHistory history;
    history.id = id;
    copy_text(history.path, sizeof history.path, path);
    history.restore = restore;
    history.extract = extract;
    lib.history_list.add(std::move(history));  // null, with nothing registered, when out of memory
}

void unregister_history(std::uint32_t id) {
    Library& lib = library();
    if (!lib.started || lib.history_list.empty()) return;
    const FileHistory* removed = nullptr;
    if (!lib.history_list.remove_newest(id, &removed)) return;
    // The panel keeps the removed file's rows (with other files left), but
    // nothing may reach the record through them any more.
    if (lib.shown == removed) lib.shown = nullptr;
    if (lib.history_list.empty()) panel_clear();
}

void switch_history(std::uint32_t id) {
    Library& lib = library();
    panel_clear();
    lib.displayed_id = id;
    lib.shown = nullptr;
    if (id == 0) return;
    if (FileHistory* history = find_history(id)) show_history(*history);
}

}  // namespace kiv
