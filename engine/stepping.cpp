// Moving through a history one snapshot at a time.
#include "boundary.h"
#include "engine.h"
#include "history_view.h"

namespace kiv {

namespace {

bool forward_possible(const FileHistory& history) { return history.can_step_forward(); }

bool backward_possible(const FileHistory& history) { return history.can_step_backward(); }

// A completed step keeps only the hidden state of the newest snapshot.
void finish_step(FileHistory& history) {
    history.mode = history.stepped_mode();
    HistoryView(history).mark_current(history.position);
}

}  // namespace

int step_forward(std::uint32_t id) {
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    if (!forward_possible(*history)) return fail(Error::nothing_to_do);
    // The position moves before the host is asked, and stays moved when the
    // host refuses: the snapshot the host holds is unknown then, and a
    // callback may have read the new position (kiv_can_forward, kiv_retrieve)
    // already. Hosts have always seen it so; only the mode and the mark wait
    // for the host's yes.
    ++history->position;
    if (!history->can_restore()) return fail(Error::no_callback);
    if (!call_restore(*history, history->position, history->stepped_mode())) return 0;
    finish_step(*history);
    return 1;
}

int step_backward(std::uint32_t id) {
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    if (!backward_possible(*history)) return fail(Error::nothing_to_do);
    --history->position;
    if (!history->can_restore()) return fail(Error::no_callback);
    call_restore(*history, history->position, history->stepped_mode());  // the step stands whatever the host says
    finish_step(*history);
    return 1;
}

int can_forward(std::uint32_t id) {
    const FileHistory* history = lookup_history(id);
    return history && forward_possible(*history) ? 1 : 0;
}

int can_backward(std::uint32_t id) {
    const FileHistory* history = lookup_history(id);
    return history && backward_possible(*history) ? 1 : 0;
}

int retrieve_current(std::uint32_t id) {
    FileHistory* history = lookup_history(id);
    if (!history) return 0;
    if (!history->can_restore()) return fail(Error::no_callback);
    if (history->position < 0) return fail(Error::nothing_to_do);
    return call_restore_whole(*history, history->position) ? 1 : 0;
}

}  // namespace kiv
