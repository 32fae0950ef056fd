// The single undo button: undo/redo of the newest snapshot, or after a step
// a jump between the latest snapshot and the position it came from.
#include "undo_toggle.h"

#include "boundary.h"
#include "engine.h"
#include "history_view.h"

namespace kiv {

ToggleAction toggle_action(std::uint32_t mode) {
    switch (mode) {
    case MODE_RECORDED:
    case MODE_REDONE: return ToggleAction::undo_newest;
    case MODE_UNDONE: return ToggleAction::redo_newest;
    }
    switch (mode & MODE_HIGH_MASK) {
    case MODE_STEPPED:
    case MODE_RETURNED: return ToggleAction::jump_to_latest;
    case MODE_AT_LATEST: return ToggleAction::return_to_saved;
    }
    return ToggleAction::none;
}

namespace {

std::uint32_t with_high(std::uint32_t mode, std::uint32_t high) {
    return (mode | MODE_HIGH_MASK) & (MODE_LOW_MASK | high);
}

int undo_newest(FileHistory& history) {
    if (history.position == 0) return 0;
    HistoryView view(history);
    view.delete_row(history.count() - 1);
    --history.position;
    call_restore(history, history.position, MODE_UNDONE);
    view.mark_current(history.position);
    history.mode = MODE_UNDONE;
    return 1;
}

int redo_newest(FileHistory& history) {
    if (history.position + 1 > history.count() - 1) return 0;
    ++history.position;
    {
        HistoryView view(history);
        ViewBatch batch;  // shown before the host is called
        view.insert_empty_row(history.position);
        view.mark_current(history.position);
        view.write_row(history.position);
    }
    call_restore(history, history.position, MODE_REDONE);
    history.mode = MODE_REDONE;
    return 1;
}

// After a jump or a return: apply the new position unless it was and stays
// on the newest snapshot.
int end_jump(FileHistory& history) {
    int newest = history.count() - 1;
    if (history.position == newest && history.saved_position == newest) return 1;
    HistoryView(history).mark_current(history.position);
    return call_restore(history, history.position) ? 1 : 0;
}

int jump_to_latest(FileHistory& history) {
    int target = history.newest_visible();
    if (target < 0) return 0;
    history.saved_position = history.position;
    history.position = target;
    history.mode = with_high(history.mode, MODE_AT_LATEST);
    return end_jump(history);
}

int return_to_saved(FileHistory& history) {
    // Deleting rows below the saved position can leave it naming the hidden
    // snapshot, which no jump may reach.
    if (history.saved_position >= 0 && history.saved_position <= history.newest_visible()) {
        history.position = history.saved_position;
        history.mode = with_high(history.mode, MODE_RETURNED);
    }
    return end_jump(history);
}

}  // namespace

int toggle_undo(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history || !history->restore) return 0;
    switch (toggle_action(history->mode)) {
    case ToggleAction::undo_newest: return undo_newest(*history);
    case ToggleAction::redo_newest: return redo_newest(*history);
    case ToggleAction::jump_to_latest: return jump_to_latest(*history);
    case ToggleAction::return_to_saved: return return_to_saved(*history);
    case ToggleAction::none: break;
    }
    return 0;
}

int toggle_state(std::uint32_t id) {
    const FileHistory* history = find_history(id);
    UndoCode code = UndoCode::none;
    if (history && history->count() >= 2) {
        switch (toggle_action(history->mode)) {
        case ToggleAction::undo_newest: code = UndoCode::undo; break;
        case ToggleAction::redo_newest: code = UndoCode::redo; break;
        case ToggleAction::jump_to_latest: code = UndoCode::to_latest; break;
        case ToggleAction::return_to_saved: code = UndoCode::to_saved; break;
        case ToggleAction::none: break;
        }
    }
    return static_cast<int>(code);
}

}  // namespace kiv
