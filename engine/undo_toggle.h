// What the single undo button does next, read from the mode word in one
// place for both kiv_undo and kiv_undo_state.
#pragma once
#include "history.h"

namespace kiv {

enum class ToggleAction {
    none,            // MODE_FRESH and any other word: the toggle does nothing
    undo_newest,     // MODE_RECORDED, MODE_REDONE: step back from the newest and hide it
    redo_newest,     // MODE_UNDONE alone: bring the hidden newest back
    jump_to_latest,  // high word MODE_STEPPED or MODE_RETURNED: jump to the latest visible
    return_to_saved, // high word MODE_AT_LATEST: go back to saved_position
};

ToggleAction toggle_action(std::uint32_t mode);

// kiv_undo_state's codes, as the public header numbers them.
enum class UndoCode : int { none = 0, redo = 1, undo = 2, to_latest = 3, to_saved = 4 };

// What kiv_undo_state says of history.
UndoCode toggle_code(const FileHistory& history);

}  // namespace kiv
