// The single undo button: undo/redo of the newest snapshot, or after a step
// a jump between the latest snapshot and the position it came from.
#include "boundary.h"
#include "history.h"
#include "view.h"

using namespace kiv;

namespace {

enum class Outcome { done, refused, next_record };

std::uint32_t with_high(std::uint32_t mode, std::uint32_t high) {
    return (mode | MODE_HIGH_MASK) & (MODE_LOW_MASK | high);
}

Outcome undo_newest(FileHistory& history) {
    if (history.position == 0) return Outcome::refused;
    panel_delete_row(history.count() - 1);
    --history.position;
    call_restore(history, history.position);
    panel_mark_current(history.position);
    history.mode = MODE_UNDONE;
    return Outcome::done;
}

Outcome redo_newest(FileHistory& history) {
    if (history.position + 1 > history.count() - 1) return Outcome::refused;
    ++history.position;
    const char* operation = history.snapshots[static_cast<std::size_t>(history.position)].operation;
    panel_insert_empty_row(history.position);
    panel_mark_current(history.position);
    panel_write_row(history.position, operation);
    call_restore(history, history.position);
    history.mode = MODE_REDONE;
    return Outcome::done;
}

// After a jump or a return: apply the new position unless it was and stays
// on the newest snapshot.
Outcome end_jump(FileHistory& history) {
    int newest = history.count() - 1;
    if (history.position == newest && history.saved_position == newest) return Outcome::done;
    panel_mark_current(history.position);
    return call_restore(history, history.position) ? Outcome::done : Outcome::next_record;
}

Outcome jump_to_latest(FileHistory& history) {
    int target = history.newest_visible();
    if (target < 0) return Outcome::refused;
    history.saved_position = history.position;
    history.position = target;
    history.mode = with_high(history.mode, MODE_AT_LATEST);
    return end_jump(history);
}

Outcome return_to_saved(FileHistory& history) {
    // Deleting rows below the saved position can leave it naming the hidden
    // snapshot, which no jump may reach.
    if (history.saved_position >= 0 && history.saved_position <= history.newest_visible()) {
        history.position = history.saved_position;
        history.mode = with_high(history.mode, MODE_RETURNED);
    }
    return end_jump(history);
}

Outcome toggle(FileHistory& history) {
    if (!history.restore) return Outcome::refused;
    std::uint32_t high = history.mode & MODE_HIGH_MASK;
    switch (history.mode) {
    case MODE_RECORDED:
    case MODE_REDONE: return undo_newest(history);
    case MODE_UNDONE: return redo_newest(history);
    }
    if (high == MODE_STEPPED || high == MODE_RETURNED) return jump_to_latest(history);
    if (high == MODE_AT_LATEST) return return_to_saved(history);
    return Outcome::next_record;
}

int undo(std::uint32_t id) {
    if (!history_list) return 0;
    // Callbacks cannot change the list (they are refused), so indices stay valid.
    for (FileHistory& history : *history_list) {
        if (history.id != id) continue;
        switch (toggle(history)) {
        case Outcome::done: return 1;
        case Outcome::refused: return 0;
        case Outcome::next_record: break;
        }
    }
    return 0;
}

int undo_state(std::uint32_t id) {
    if (!history_list) return UNDO_STATE_NONE;
    for (const FileHistory& history : *history_list) {
        if (history.id != id) continue;
        if (history.count() < 2) return UNDO_STATE_NONE;
        if (history.mode == MODE_UNDONE) return UNDO_STATE_REDO;
        if (history.mode == MODE_RECORDED || history.mode == MODE_REDONE) return UNDO_STATE_UNDO;
        std::uint32_t high = history.mode & MODE_HIGH_MASK;
        if (high == MODE_STEPPED || high == MODE_RETURNED) return UNDO_STATE_TO_LATEST;
        if (high == MODE_AT_LATEST) return UNDO_STATE_TO_SAVED;
    }
    return UNDO_STATE_NONE;
}

}  // namespace

extern "C" {

int KIV_CALL kiv_undo(unsigned int id) {
    return guarded_change(0, [&] { return undo(id); });
}

int KIV_CALL kiv_undo_state(unsigned int id) {
    return guarded(UNDO_STATE_NONE, [&] { return undo_state(id); });
}

}  // extern "C"
