// The library's state: one object, alive from load to unload, that owns
// everything kiv keeps between two calls. kiv_init starts it and kiv_uninit
// stops it; the panel's windows keep their own state (panel/).
#pragma once
#include <cstdint>

#include "errors.h"
#include "heap_vector.h"
#include "clock.h"
#include "history.h"
#include "persist_error.h"
#include "settings.h"
#include "thread_id.h"

namespace kiv {

constexpr int COLUMN_COUNT = 3;

// One host callback that is running: where kiv called it from, and what the
// operation that called it still has to do once it returns. A callback that
// never returns (the host left it with longjmp, or recovered from a fault in
// it) leaves its frame here; a later call that is surely made from outside
// it settles it (boundary.h).
struct CallbackFrame {
    std::uintptr_t frame = 0;         // the frame that made the call,
    StackBounds stack;                // on this stack (base 0: one kiv does not know)
    FileHistory* history = nullptr;   // the history it was made for
    bool sets_mode = false;           // whether the operation sets mode afterwards,
    std::uint32_t mode_after = 0;     // and to what
    HeapBlock bytes;                  // a block made for the callback, if any
};

struct Library {
    // Started by kiv_init, stopped by kiv_uninit.
    bool started = false;
    HistoryList history_list;
    ThreadHold owner_thread = 0;  // the thread that started the library, held while it is started
    Error last_error = Error::none;   // kiv_last_error's answer (errors.h)
    // Set by the host at any time; kiv_uninit forgets both.
    ChangeCallback listener = nullptr;  // told of every change of a history's state
    bool utf8 = false;                  // paths and operation names are UTF-8, not the ANSI code page

    // The file id last passed to kiv_switch (only kiv_switch writes it), and
    // the record the panel was filled with: null when there was none or it
    // has been removed since. View operations go to that record's changes only.
    std::uint32_t displayed_id = 0;
    FileHistory* shown = nullptr;
    int view_batch_depth = 0;  // ViewBatch nesting: the panel sees the outermost

    Clock clock = nullptr;  // when snapshots are recorded; null for the system's

    // The running callbacks, oldest first: as many as there are, every one
    // that may still be running.
    HeapVector<CallbackFrame> callbacks;
    // Whether a callback filled the panel (kiv_switch): the operation that
    // called it then fills it again once it is done, as it then is.
    bool shown_inside_callback = false;

    // Settings: the language and the panel's column widths, kept in the
    // settings store (the registry in kiv.dll).
    int chinese_ui = 0;  // 0 or 1; a start with a Chinese language sets it, nothing clears it
    std::uint32_t column_widths[COLUMN_COUNT] = {40, 50, 187};
    SettingsKey settings_key;

    void* module_instance = nullptr;  // the DLL's HINSTANCE; null natively

    PersistError persist_error = PersistError::none;  // of the last kiv_save or kiv_load

    int callback_depth() const { return static_cast<int>(callbacks.size()); }
    bool is_shown(const FileHistory& history) const { return shown == &history; }
};

Library& library();

// Frees every history; the panel lets the shown one's rows go.
void release_all_histories();

// The live registration of id in the started library, or null.
FileHistory* find_history(std::uint32_t id);
// The same for an operation on id: null with the error set (not started,
// unknown id) when there is none.
FileHistory* lookup_history(std::uint32_t id);

}  // namespace kiv
