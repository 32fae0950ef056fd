#include "history.h"

#include <cstring>
#include <new>

#include "boundary.h"
#include "view.h"

namespace kiv {

HistoryList* history_list = nullptr;
std::uint32_t displayed_id = 0;
int callback_depth = 0;

namespace {
std::unique_ptr<HistoryList> owned_list;
}

FileHistory* find_history(std::uint32_t id) {
    if (!history_list) return nullptr;
    for (FileHistory& history : *history_list)
        if (history.id == id) return &history;
    return nullptr;
}

HistoryList* start_history_list() {
    if (!history_list) {
        try {
            owned_list = std::make_unique<HistoryList>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        history_list = owned_list.get();
    }
    return history_list;
}

void release_all_histories() {
    // Blocks go oldest record first, oldest snapshot first.
    if (history_list)
        for (FileHistory& history : *history_list)
            for (Snapshot& snapshot : history.snapshots) snapshot.data = SnapshotData();
    owned_list.reset();
    history_list = nullptr;
}

void copy_text(char* field, std::size_t capacity, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length >= capacity) length = capacity - 1;
    if (length) std::memcpy(field, text, length);
    field[length] = '\0';
}

void forget_hidden_snapshot(FileHistory& history) {
    if (!history.newest_hidden()) return;
    std::uint32_t high = history.mode & MODE_HIGH_MASK;
    // Without a high word the toggle was in its undo/redo cycle with the
    // newest snapshot current again: that is the redone state.
    history.mode = high ? high : MODE_REDONE;
}

void drop_newest(FileHistory& history) {
    history.snapshots.back().data = SnapshotData();
    history.snapshots.pop_back();
}

int call_restore(const FileHistory& history, int index) {
    const Snapshot& snapshot = history.snapshots[static_cast<std::size_t>(index)];
    // Held here for the whole call: a nested kiv_retrieve makes its own.
    ContiguousBytes bytes = snapshot.data.contiguous();
    if (!bytes.data) return 0;  // as if the host had refused it
    CallbackScope scope;
    return history.restore(history.id, snapshot.operation, bytes.data, snapshot.size);
}

}  // namespace kiv

using namespace kiv;

extern "C" {

void KIV_CALL kiv_initfile(const char* path, unsigned int id, RestoreProc restore,
                           ExtractProc extract) {
    guarded_change([&] {
        if (!history_list) return;
        FileHistory history;
        history.id = id;
        copy_text(history.path, sizeof history.path, path);
        history.restore = restore;
        history.extract = extract;
        history_list->push_back(std::move(history));  // nothing registered when it throws
    });
}

void KIV_CALL kiv_uninitfile(unsigned int id) {
    guarded_change([&] {
        if (!history_list || history_list->empty()) return;
        for (auto it = history_list->end(); it != history_list->begin();) {
            --it;
            if (it->id != id) continue;
            while (!it->snapshots.empty()) drop_newest(*it);
            history_list->erase(it);
            if (history_list->empty()) panel_clear();
            return;
        }
    });
}

void KIV_CALL kiv_switch(unsigned int id) {
    // Only reads histories, so a callback may show another file.
    guarded([&] {
        panel_clear();
        displayed_id = id;
        if (id == 0) return;
        const FileHistory* history = find_history(id);
        if (!history) return;
        panel_set_title(history->path);
        for (int j = 0; j <= history->newest_visible(); ++j)
            panel_insert_row(j, history->snapshots[static_cast<std::size_t>(j)].operation);
        panel_mark_current(history->position);
    });
}

}  // extern "C"
