// Moving through a history one snapshot at a time.
#include "boundary.h"
#include "engine.h"
#include "history_view.h"

namespace kiv {

namespace {

bool forward_possible(const FileHistory& history) {
    return history.position >= 0 && history.position < history.newest_visible();
}

bool backward_possible(const FileHistory& history) { return history.position > 0; }

// A completed step keeps only the hidden state of the newest snapshot.
void finish_step(FileHistory& history) {
    history.mode = history.stepped_mode();
    HistoryView(history).mark_current(history.position);
}

}  // namespace

int step_forward(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history || !forward_possible(*history)) return 0;
    // The position moves before the host is asked, and stays moved when the
    // host refuses: the snapshot the host holds is unknown then, and a
    // callback may have read the new position (kiv_can_forward, kiv_retrieve)
    // already. Hosts have always seen it so; only the mode and the mark wait
    // for the host's yes.
    ++history->position;
    if (!history->restore) return 0;
    if (!call_restore(*history, history->position, history->stepped_mode())) return 0;
    finish_step(*history);
    return 1;
}

int step_backward(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history || !backward_possible(*history)) return 0;
    --history->position;
    if (!history->restore) return 0;
    call_restore(*history, history->position, history->stepped_mode());  // the step stands whatever the host says
    finish_step(*history);
    return 1;
}

int can_forward(std::uint32_t id) {
    const FileHistory* history = find_history(id);
    return history && forward_possible(*history) ? 1 : 0;
}

int can_backward(std::uint32_t id) {
    const FileHistory* history = find_history(id);
    return history && backward_possible(*history) ? 1 : 0;
}

int retrieve_current(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history || !history->restore || history->position < 0) return 0;
    return call_restore(*history, history->position) ? 1 : 0;
}

}  // namespace kiv
