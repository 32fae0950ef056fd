// Moving through a history one snapshot at a time.
#include "boundary.h"
#include "history.h"
#include "view.h"

using namespace kiv;

namespace {

bool can_step_forward(const FileHistory& history) {
    return history.position >= 0 && history.position < history.newest_visible();
}

bool can_step_backward(const FileHistory& history) { return history.position > 0; }

// A completed step keeps only the hidden state of the newest snapshot.
void finish_step(FileHistory& history) {
    history.mode = history.stepped_mode();
    panel_mark_current(history.position);
}

int forward(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history || !can_step_forward(*history)) return 0;
    ++history->position;
    if (!history->restore) return 0;
    if (!call_restore(*history, history->position)) return 0;
    finish_step(*history);
    return 1;
}

int backward(std::uint32_t id) {
    FileHistory* history = find_history(id);
    if (!history || !can_step_backward(*history)) return 0;
    --history->position;
    if (!history->restore) return 0;
    call_restore(*history, history->position);  // the step stands whatever the host says
    finish_step(*history);
    return 1;
}

int retrieve(std::uint32_t id) {
    const FileHistory* history = find_history(id);
    if (!history || !history->restore || history->position < 0) return 0;
    return call_restore(*history, history->position) ? 1 : 0;
}

}  // namespace

extern "C" {

int KIV_CALL kiv_forward(unsigned int id) {
    return guarded_change(0, [&] { return forward(id); });
}

int KIV_CALL kiv_backward(unsigned int id) {
    return guarded_change(0, [&] { return backward(id); });
}

int KIV_CALL kiv_can_forward(unsigned int id) {
    return guarded(0, [&] {
        const FileHistory* history = find_history(id);
        return history && can_step_forward(*history) ? 1 : 0;
    });
}

int KIV_CALL kiv_can_backward(unsigned int id) {
    return guarded(0, [&] {
        const FileHistory* history = find_history(id);
        return history && can_step_backward(*history) ? 1 : 0;
    });
}

// Only hands a snapshot over again, so a callback may ask for one too.
int KIV_CALL kiv_retrieve(unsigned int id) {
    return guarded(0, [&] { return retrieve(id); });
}

}  // extern "C"
