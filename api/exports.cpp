// The exports of the history engine: each guards its call
// (boundary.h: nothing escapes, other threads and changes from inside a
// callback are refused) and calls one engine operation. kiv_tab_register
// is in exports_panel.cpp. kiv_version, which touches no state, needs no
// guard.
#include <cstddef>
#include <type_traits>

#include "boundary.h"
#include "engine.h"
#include "errors.h"
#include "kiv.h"
#include "listener.h"
#include "undo_toggle.h"

using namespace kiv;

static_assert(std::is_same_v<RestoreProc, RestoreCallback>, "the engine holds the host's RestoreProc");
static_assert(std::is_same_v<ExtractProc, ExtractCallback>, "the engine holds the host's ExtractProc");
static_assert(std::is_same_v<KIV_RestoreRangeProc, RestoreRangeCallback>, "the engine holds the host's RestoreRangeProc");
static_assert(KIV_ALL == WHOLE_DOCUMENT, "a whole replacement's removed");
// The engine calls the host's ChangeProc with its own record of the state: the
// same members at the same places, so the host reads a KivState.
static_assert(sizeof(KIV_State) == sizeof(HistoryState) && offsetof(KIV_State, count) == offsetof(HistoryState, count) &&
                  offsetof(KIV_State, position) == offsetof(HistoryState, position) &&
                  offsetof(KIV_State, undo_state) == offsetof(HistoryState, undo_state) &&
                  offsetof(KIV_State, can_backward) == offsetof(HistoryState, can_backward) &&
                  offsetof(KIV_State, can_forward) == offsetof(HistoryState, can_forward) &&
                  offsetof(KIV_State, at_saved) == offsetof(HistoryState, at_saved),
              "KIV_State is the engine's HistoryState");
static_assert(static_cast<int>(UndoCode::none) == UNDO_STATE_NONE && static_cast<int>(UndoCode::redo) == UNDO_STATE_REDO &&
                  static_cast<int>(UndoCode::undo) == UNDO_STATE_UNDO &&
                  static_cast<int>(UndoCode::to_latest) == UNDO_STATE_TO_LATEST &&
                  static_cast<int>(UndoCode::to_saved) == UNDO_STATE_TO_SAVED,
              "kiv_undo_state's codes");
static_assert(KIV_ALL == REMOVE_ALL, "kiv_push_edit's whole rest of the document");
static_assert(static_cast<int>(Error::none) == KIV_E_NONE && static_cast<int>(Error::not_started) == KIV_E_NOT_STARTED &&
                  static_cast<int>(Error::unknown_id) == KIV_E_UNKNOWN_ID &&
                  static_cast<int>(Error::inside_callback) == KIV_E_IN_CALLBACK &&
                  static_cast<int>(Error::other_thread) == KIV_E_OTHER_THREAD &&
                  static_cast<int>(Error::bad_block) == KIV_E_BAD_BLOCK &&
                  static_cast<int>(Error::out_of_memory) == KIV_E_OUT_OF_MEMORY &&
                  static_cast<int>(Error::bad_argument) == KIV_E_BAD_ARGUMENT &&
                  static_cast<int>(Error::refused) == KIV_E_REFUSED &&
                  static_cast<int>(Error::nothing_to_do) == KIV_E_NOTHING_TO_DO &&
                  static_cast<int>(Error::no_callback) == KIV_E_NO_CALLBACK &&
                  static_cast<int>(Error::not_empty) == KIV_E_NOT_EMPTY &&
                  static_cast<int>(Error::nothing_saved) == KIV_E_NOTHING_SAVED &&
                  static_cast<int>(Error::file_not_found) == KIV_E_FILE_NOT_FOUND &&
                  static_cast<int>(Error::file_access) == KIV_E_FILE_ACCESS &&
                  static_cast<int>(Error::disk_full) == KIV_E_DISK_FULL &&
                  static_cast<int>(Error::file_io) == KIV_E_FILE_IO &&
                  static_cast<int>(Error::not_a_history) == KIV_E_NOT_A_HISTORY &&
                  static_cast<int>(Error::newer_version) == KIV_E_NEWER_VERSION &&
                  static_cast<int>(Error::truncated) == KIV_E_TRUNCATED &&
                  static_cast<int>(Error::corrupt) == KIV_E_CORRUPT,
              "kiv_last_error's codes");

namespace {

// A call that may change history id: the listener hears of what it changed.
template <class Result, class Body>
Result changing(std::uint32_t id, Result fallback, Body&& body) {
    return guarded_change(fallback, [&] { return watching(id, body); });
}

// A push calls no host callback, so no listener can be set while it runs:
// with none set before, there is no state to compare afterwards.
template <class Body>
int recording(std::uint32_t id, Body&& body) {
    return guarded_change(0, [&] { return library().listener ? watching(id, body) : body(); });
}

}  // namespace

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
    return recording(id, [&] { return push_snapshot(id, operation, block); });
}

int KIV_CALL kiv_push_bytes(unsigned int id, const char* operation, const void* data, unsigned int size) {
    return recording(id, [&] { return push_bytes(id, operation, data, size); });
}

int KIV_CALL kiv_push_edit(unsigned int id, const char* operation, unsigned int pos, unsigned int removed,
                           const void* inserted, unsigned int inserted_size) {
    return recording(id, [&] { return push_edit(id, operation, pos, removed, inserted, inserted_size); });
}

void KIV_CALL kiv_deletelast(unsigned int id) {
    changing(id, 0, [&] { delete_last(id); return 0; });
}

int KIV_CALL kiv_forward(unsigned int id) {
    return changing(id, 0, [&] { return step_forward(id); });
}

int KIV_CALL kiv_backward(unsigned int id) {
    return changing(id, 0, [&] { return step_backward(id); });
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
    return changing(id, 0, [&] { return toggle_undo(id); });
}

int KIV_CALL kiv_undo_state(unsigned int id) {
    return guarded(UNDO_STATE_NONE, [&] { return toggle_state(id); });
}

// Saving reads the history only (and notes where its snapshots went).
int KIV_CALL kiv_save(unsigned int id, const char* path) {
    return guarded(0, [&] { return save_history(id, path); });
}

int KIV_CALL kiv_load(unsigned int id, const char* path, const void* current, unsigned int size) {
    return guarded_change(0, [&] { return load_history(id, path, current, size); });
}

int KIV_CALL kiv_set_restore_range(unsigned int id, KIV_RestoreRangeProc proc) {
    return guarded_change(0, [&] { return set_restore_range(id, proc); });
}

// Not a change of any history: a listener may hand over to another one.
void KIV_CALL kiv_set_listener(KIV_ChangeProc proc) {
    guarded([&] { set_listener(reinterpret_cast<ChangeCallback>(proc)); });
}

int KIV_CALL kiv_get_state(unsigned int id, KIV_State* state) {
    return guarded(0, [&] { return get_state(id, reinterpret_cast<HistoryState*>(state)); });
}

int KIV_CALL kiv_renamefile(unsigned int id, const char* path) {
    return guarded_change(0, [&] { return rename_history(id, path); });
}

int KIV_CALL kiv_mark_saved(unsigned int id) {
    return changing(id, 0, [&] { return mark_saved(id); });
}

void KIV_CALL kiv_set_utf8(int on) {
    guarded([&] { set_utf8(on != 0); });
}

// Reads the slot only: the guard would clear it.
int KIV_CALL kiv_last_error(void) {
    return static_cast<int>(on_owner_thread() ? last_error() : Error::other_thread);
}

unsigned KIV_CALL kiv_version(void) {
    return KIV_VERSION;
}

}  // extern "C"
