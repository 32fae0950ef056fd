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
    if (history.position == 0) return fail(Error::nothing_to_do);
    HistoryView view(history);
    view.delete_row(history.count() - 1);
    --history.position;
    call_restore(history, history.position, MODE_UNDONE);
    view.mark_current(history.position);
    history.mode = MODE_UNDONE;
    return 1;
}

// The redo brings back the snapshot the undo hid, the newest, wherever the
// position stands: a step made while the file had no restore callback moves
// the position without ending the undo cycle, and a range restore set since
// lets that cycle go on from there.
int redo_newest(FileHistory& history) {
    if (history.position + 1 > history.count() - 1) return fail(Error::nothing_to_do);
    history.position = history.count() - 1;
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
    if (target < 0) return fail(Error::nothing_to_do);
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
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    if (!history->can_restore()) return fail(Error::no_callback);
    switch (toggle_action(history->mode)) {
    case ToggleAction::undo_newest: return undo_newest(*history);
    case ToggleAction::redo_newest: return redo_newest(*history);
    case ToggleAction::jump_to_latest: return jump_to_latest(*history);
    case ToggleAction::return_to_saved: return return_to_saved(*history);
    case ToggleAction::none: break;
    }
    return fail(Error::nothing_to_do);
}

UndoCode toggle_code(const FileHistory& history) {
    if (history.count() < 2) return UndoCode::none;
    switch (toggle_action(history.mode)) {
    case ToggleAction::undo_newest: return UndoCode::undo;
    case ToggleAction::redo_newest: return UndoCode::redo;
    case ToggleAction::jump_to_latest: return UndoCode::to_latest;
    case ToggleAction::return_to_saved: return UndoCode::to_saved;
    case ToggleAction::none: break;
    }
    return UndoCode::none;
}

int toggle_state(std::uint32_t id) {
    const FileHistory* history = lookup_history(id);
    return static_cast<int>(history ? toggle_code(*history) : UndoCode::none);
}

}  // namespace kiv
