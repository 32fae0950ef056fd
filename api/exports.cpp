// The fourteen exports of the history engine: each guards its call
// (boundary.h: nothing escapes, other threads and changes from inside a
// callback are refused) and calls one engine operation. kiv_tab_register
// is in exports_panel.cpp. kiv_version, which touches no state, needs no
// guard.
#include <type_traits>

#include "boundary.h"
#include "engine.h"
#include "kiv.h"
#include "undo_toggle.h"

using namespace kiv;

static_assert(std::is_same_v<RestoreProc, RestoreCallback>, "the engine holds the host's RestoreProc");
static_assert(std::is_same_v<ExtractProc, ExtractCallback>, "the engine holds the host's ExtractProc");
static_assert(static_cast<int>(UndoCode::none) == UNDO_STATE_NONE && static_cast<int>(UndoCode::redo) == UNDO_STATE_REDO &&
                  static_cast<int>(UndoCode::undo) == UNDO_STATE_UNDO &&
                  static_cast<int>(UndoCode::to_latest) == UNDO_STATE_TO_LATEST &&
                  static_cast<int>(UndoCode::to_saved) == UNDO_STATE_TO_SAVED,
              "kiv_undo_state's codes");

extern "C" {

void* KIV_CALL kiv_init(unsigned short language, const char* host_key) {
    return guarded_restart<void*>(nullptr, [&] { return start_library(language, host_key); });
}

void KIV_CALL kiv_uninit(void) {
    guarded_restart(0, [] { stop_library(); return 0; });
}

void KIV_CALL kiv_initfile(const char* path, unsigned int id, RestoreProc restore, ExtractProc extract) {
    guarded_change([&] { register_history(path, id, restore, extract); });
}

void KIV_CALL kiv_uninitfile(unsigned int id) {
    guarded_change([&] { unregister_history(id); });
}

// Only reads histories, so a callback may show another file.
void KIV_CALL kiv_switch(unsigned int id) {
    guarded([&] { switch_history(id); });
}

int KIV_CALL kiv_push(unsigned int id, const char* operation, void* block) {
    return guarded_change(0, [&] { return push_snapshot(id, operation, block); });
}

void KIV_CALL kiv_deletelast(unsigned int id) {
    guarded_change([&] { delete_last(id); });
}

int KIV_CALL kiv_forward(unsigned int id) {
    return guarded_change(0, [&] { return step_forward(id); });
}

int KIV_CALL kiv_backward(unsigned int id) {
    return guarded_change(0, [&] { return step_backward(id); });
}

int KIV_CALL kiv_can_forward(unsigned int id) {
    return guarded(0, [&] { return can_forward(id); });
}

int KIV_CALL kiv_can_backward(unsigned int id) {
    return guarded(0, [&] { return can_backward(id); });
}

// Only hands a snapshot over again, so a callback may ask for one too.
int KIV_CALL kiv_retrieve(unsigned int id) {
    return guarded(0, [&] { return retrieve_current(id); });
}

int KIV_CALL kiv_undo(unsigned int id) {
    return guarded_change(0, [&] { return toggle_undo(id); });
}

int KIV_CALL kiv_undo_state(unsigned int id) {
    return guarded(UNDO_STATE_NONE, [&] { return toggle_state(id); });
}

unsigned KIV_CALL kiv_version(void) {
    return KIV_VERSION;
}

}  // extern "C"
