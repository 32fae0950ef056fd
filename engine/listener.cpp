/*
 * Reduces a history to the values the host can ask for, and calls the listener only when they
 * differ from those taken before an operation.
 */
#include "listener.h"

#include "boundary.h"
#include "engine.h"
#include "undo_toggle.h"

namespace kiv {

namespace {

// A field added to HistoryState must be compared here too, or a change in it alone goes
// unreported.
bool same_state(const HistoryState& a, const HistoryState& b) {
    return a.count == b.count && a.position == b.position && a.undo_state == b.undo_state &&
           a.can_backward == b.can_backward && a.can_forward == b.can_forward && a.at_saved == b.at_saved;
}

}  // namespace

HistoryState state_of(const FileHistory& history) {
    HistoryState state;
    // An index turned into a count: newest row 4 gives 5, and -1 gives 0.
    state.count = static_cast<unsigned>(history.newest_visible() + 1);
    state.position = history.position;
    state.undo_state = static_cast<int>(toggle_code(history));
    state.can_backward = history.can_step_backward() ? 1 : 0;
    state.can_forward = history.can_step_forward() ? 1 : 0;
    state.at_saved = history.at_saved() ? 1 : 0;
    return state;
}

void set_listener(ChangeCallback proc) { library().listener = proc; }

int get_state(std::uint32_t id, HistoryState* state) {
    // Checked before the id, so a null state reports bad_argument even when the id is unknown.
    if (!state) return fail(Error::bad_argument);
    const FileHistory* history = lookup_history(id);
    if (!history) return 0;
    *state = state_of(*history);
    return 1;
}

void tell_listener(std::uint32_t id, const FileHistory* history, const HistoryState& was) {
    Library& lib = library();
    // Read after the operation, so a listener set or cleared during it already counts.
    if (!lib.listener || !lib.started) return;
    // history may have been freed: only id's registrations are asked, so
    // that a change costs the same however many files are open.
    FileHistory* live = lib.history_list.registration(id, history);
    if (!live) return;
    const HistoryState now = state_of(*live);
    // Only the end states are compared: a position going from 3 to 2 and back to 3 tells nothing.
    if (!same_state(now, was)) call_listener(*live, now);
}

}  // namespace kiv
