#include "library.h"

#include <cstring>

#include "boundary.h"
#include "engine.h"
#include "heap.h"
#include "history_view.h"
#include "thread_id.h"

namespace kiv {

Library& library() {
    static Library the_library;
    return the_library;
}

FileHistory* find_history(std::uint32_t id) {
    Library& lib = library();
    return lib.started ? lib.history_list.find(id) : nullptr;
}

FileHistory* lookup_history(std::uint32_t id) {
    Library& lib = library();
    if (!lib.started) return fail<FileHistory*>(Error::not_started, nullptr);
    FileHistory* history = lib.history_list.find(id);
    return history ? history : fail<FileHistory*>(Error::unknown_id, nullptr);
}

void set_error(Error error) { library().last_error = error; }
Error last_error() { return library().last_error; }

namespace {

struct WidthSetting {
    const char* name;
    std::uint32_t fallback;
    std::uint32_t bound;
};

constexpr WidthSetting width_settings[COLUMN_COUNT] = {
    {"width0", 40, 100},
    {"width1", 50, 100},
    {"width2", 187, 300},
};

bool is_chinese(unsigned short language) {
    return language == 0x0804 || language == 0x0004 || language == 0x1004;
}

// host_key followed by "\kiv"; false when it does not fit in 260 bytes,
// since a shortened path would name some other key.
bool build_key_path(const char* host_key, char (&path)[260]) {
    static const char suffix[] = "\\kiv";
    const std::size_t longest = sizeof path - sizeof suffix;
    std::size_t length = host_key ? bounded_length(host_key, longest + 1) : 0;
    if (length > longest) return false;
    if (length) std::memcpy(path, host_key, length);
    std::memcpy(path + length, suffix, sizeof suffix);
    return true;
}

// A narrower column hides its text, and column 0 its check boxes: a stored
// width below this (a user who dragged a column shut, a value a tool wrote)
// is taken as no width at all. The user may still drag a column to any
// width, and that width is stored as it is.
constexpr std::uint32_t MIN_STORED_WIDTH = 16;

// The default first; a stored number only when it reads as one and is wide
// enough to see.
void read_dword_setting(SettingsStore& store, const WidthSetting& setting, std::uint32_t* width) {
    *width = setting.fallback;
    std::uint32_t value = 0;
    if (read_setting(store, setting.name, &value) && value >= MIN_STORED_WIDTH) *width = value;
}

void open_settings_key(Library& lib, const char* host_key) {
    lib.settings_key.reset();  // a repeated start closes the key it opened before
    char path[260];
    if (build_key_path(host_key, path)) lib.settings_key = open_settings(path);
}

}  // namespace

void* start_library(unsigned short language, const char* host_key) {
    Library& lib = library();
    if (!lib.started) {
        // Held first: a library that cannot tell its thread does not start.
        lib.owner_thread = hold_current_thread();
        if (!lib.owner_thread) return nullptr;
        lib.started = true;
        // A nested callback seldom needs more; when this fails, the first
        // callback tries again.
        lib.callbacks.try_reserve(8);
    }
    if (is_chinese(language)) lib.chinese_ui = 1;
    open_settings_key(lib, host_key);
    if (lib.settings_key) {
        for (int i = 0; i < COLUMN_COUNT; ++i) {
            read_dword_setting(*lib.settings_key, width_settings[i], &lib.column_widths[i]);
            if (lib.column_widths[i] > width_settings[i].bound) lib.column_widths[i] = width_settings[i].bound;
        }
    }
    return &lib.history_list;
}

void release_all_histories() {
    Library& lib = library();
    // The panel's rows are the shown history's snapshots: they go first.
    if (lib.shown) {
        lib.shown = nullptr;
        panel_clear();
    }
    // A stopped library holds no memory at all: the index and the callback
    // frames' room go too.
    lib.history_list.clear();
    if (lib.callbacks.empty()) lib.callbacks = HeapVector<CallbackFrame>();
    lib.shown = nullptr;
    lib.shown_inside_callback = false;
    lib.started = false;
    release_thread(lib.owner_thread);
    lib.owner_thread = 0;
}

void stop_library() {
    Library& lib = library();
    if (!lib.started) set_error(Error::not_started);
    if (lib.settings_key) {
        for (int i = 0; i < COLUMN_COUNT; ++i)
            write_setting(*lib.settings_key, width_settings[i].name, lib.column_widths[i]);
        lib.settings_key.reset();
    }
    release_all_histories();
    forget_heaps();
    lib.listener = nullptr;
    lib.utf8 = false;
}

void set_utf8(bool on) { library().utf8 = on; }
bool texts_are_utf8() { return library().utf8; }

bool on_owner_thread() {
    const Library& lib = library();
    return !lib.started || is_current_thread(lib.owner_thread);
}

void take_over_from_ended_owner() {
    Library& lib = library();
    if (!lib.started || is_current_thread(lib.owner_thread) || !thread_has_ended(lib.owner_thread)) return;
    // The owner's callbacks ended with it: nothing of theirs is settled, and
    // no host callback is called; the histories go as kiv_uninit frees them.
    lib.callbacks = HeapVector<CallbackFrame>();
    stop_library();
}

void refill_after_callbacks() {
    Library& lib = library();
    if (!lib.shown_inside_callback || !lib.callbacks.empty()) return;
    lib.shown_inside_callback = false;
    if (!lib.shown) return;  // the switch emptied the panel, and nothing wrote since
    panel_clear();
    show_history(*lib.shown);
}

namespace {

// Completes what the operation that made frame's callback would have done
// once it returned: the mode it sets, and the rows and mark it would have
// moved (the operation stopped between two view operations, so the shown
// history is filled again as it now is).
void settle(Library& lib, const CallbackFrame& frame) {
    if (frame.sets_mode) frame.history->mode = frame.mode_after;
    if (lib.is_shown(*frame.history)) {
        panel_clear();
        show_history(*frame.history);
    }
}

// Whether the frame's callback has surely ended, seen from address on the
// stack here: both on the one stack, the address outer to the frame (the
// stack grows downwards on every platform kiv runs on), so the frame is no
// ancestor of the running code. A call from deeper in the same stack, from
// another stack (a fiber's) or from one kiv does not know may be made from
// inside the callback.
bool has_ended(const CallbackFrame& frame, const StackBounds& here, std::uintptr_t address) {
    return frame.stack.base != 0 && frame.stack.base == here.base && here.holds(address) &&
           address > frame.frame;
}

}  // namespace

void settle_abandoned(std::uintptr_t entry) {
    Library& lib = library();
    if (lib.callbacks.empty()) return;
    const StackBounds here = current_stack();
    for (std::size_t i = lib.callbacks.size(); i-- > 0;) {
        if (!has_ended(lib.callbacks[i], here, entry)) continue;
        CallbackFrame frame = std::move(lib.callbacks[i]);
        lib.callbacks.erase_at(i);
        settle(lib, frame);
    }
}

namespace {

// Keeps one running callback on the library's list: taken off when the
// callback returns, left there when it never does. When the callback is
// left by unwinding instead (an exception of a host that shares kiv's C++
// run-time, or a longjmp that unwinds, as 64-bit Windows' does), the
// operation's own code after the call never runs: the frame is settled here.
class CallbackScope {
public:
    // frame is the address of the frame that makes the call.
    CallbackScope(std::uintptr_t frame, FileHistory& history, bool sets_mode, std::uint32_t mode_after,
                  HeapBlock bytes) {
        CallbackFrame noted;
        noted.frame = frame;
        noted.stack = current_stack();
        if (!noted.stack.holds(frame)) noted.stack = StackBounds();
        noted.history = &history;
        noted.sets_mode = sets_mode;
        noted.mode_after = mode_after;
        noted.bytes = std::move(bytes);
        stack_ = noted.stack;
        frame_ = frame;
        noted_ = library().callbacks.try_push_back(std::move(noted));
    }
    // Whether the call may be made: false when there was no room to note it.
    bool noted() const { return noted_; }
    // Also drops the frames of nested callbacks that a longjmp left without
    // returning to this one: they lie deeper on the same stack, and a nested
    // call changes nothing that needs settling. Those on other stacks may
    // still run.
    ~CallbackScope() {
        if (!noted_) return;
        Library& lib = library();
        for (std::size_t i = lib.callbacks.size(); i-- > 0;) {
            const CallbackFrame& frame = lib.callbacks[i];
            if (frame.stack.base != stack_.base) continue;
            const bool own = frame.frame == frame_;
            const bool deeper = stack_.base != 0 && frame.frame < frame_;
            if (!own && !deeper) continue;
            CallbackFrame gone = std::move(lib.callbacks[i]);
            lib.callbacks.erase_at(i);
            if (own) {
                if (!returned_) settle(lib, gone);
                break;
            }
        }
    }
    void returned() { returned_ = true; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    std::uintptr_t frame_ = 0;
    StackBounds stack_;
    bool noted_ = false;
    bool returned_ = false;
};

// What one restore hands the host: the whole snapshot, or the range of it
// that differs from what the host shows. Null data: no room for the block.
struct RestoreBytes {
    const void* data = nullptr;
    HeapBlock owned;
    std::uint32_t pos = 0;
    std::uint32_t removed = WHOLE_DOCUMENT;
    std::uint32_t size = 0;
};

RestoreBytes restore_bytes(const FileHistory& history, const Snapshot& snapshot, bool whole) {
    static const unsigned char empty_document = 0;
    RestoreBytes out;
    const SnapshotData& shown = history.host_shows.data;
    if (history.restore_range && !whole && history.host_shows.known && !shown.empty() && !snapshot.data.empty()) {
        ChangedRange range;
        if (!changed_range(shown, snapshot.data, range)) return out;
        out.data = range.data;
        out.owned = std::move(range.owned);
        out.pos = range.pos;
        out.removed = range.removed;
        out.size = range.size;
        return out;
    }
    // A snapshot in pieces is put in one block, which the frame holds until
    // the callback returns (or is settled): a nested call makes its own.
    out.size = snapshot.size();
    if (snapshot.data.empty()) {
        out.data = &empty_document;
        return out;
    }
    ContiguousBytes bytes = snapshot.data.contiguous();
    out.data = bytes.data;
    out.owned = std::move(bytes.owned);
    return out;
}

std::uintptr_t this_frame(const void* frame) { return reinterpret_cast<std::uintptr_t>(frame); }

// Out of line: its frame is the one the scope names.
[[gnu::noinline]] int restore_with(FileHistory& history, int index, bool sets_mode, std::uint32_t mode_after,
                                   bool whole) {
    const Snapshot& snapshot = history.snapshots[static_cast<std::size_t>(index)];
    RestoreBytes call = restore_bytes(history, snapshot, whole);
    if (!call.data) return fail(Error::out_of_memory);  // no room for the block: not made, as if refused
    ErrorKept kept;  // what the host calls in there is not this call's outcome
    CallbackScope scope(this_frame(__builtin_frame_address(0)), history, sets_mode, mode_after,
                        std::move(call.owned));
    if (!scope.noted()) {  // no room to note the call: not made, as if refused
        kept.replace(Error::out_of_memory);
        return 0;
    }
    // Until the host has accepted, kiv cannot tell what it shows: a callback
    // that never returns may have applied part of it. The bytes stay in the
    // record (nothing may be owned by this frame while the host runs).
    const bool was_known = history.host_shows.known;
    history.host_shows.known = false;
    const int verdict = history.restore_range
                            ? history.restore_range(history.id, snapshot.operation, call.pos, call.removed,
                                                    call.data, call.size, snapshot.size())
                            : history.restore(history.id, snapshot.operation, call.data, call.size);
    scope.returned();
    if (!verdict) {
        history.host_shows.known = was_known;
        kept.replace(Error::refused);
        return 0;
    }
    history.host_shows_snapshot(index);
    return verdict;
}

}  // namespace

int call_restore(FileHistory& history, int index) { return restore_with(history, index, false, 0, false); }

int call_restore(FileHistory& history, int index, std::uint32_t mode_after) {
    return restore_with(history, index, true, mode_after, false);
}

int call_restore_whole(FileHistory& history, int index) { return restore_with(history, index, false, 0, true); }

[[gnu::noinline]] void call_extract(FileHistory& history, int index) {
    static const unsigned char empty_document = 0;
    const Snapshot& snapshot = history.snapshots[static_cast<std::size_t>(index)];
    ContiguousBytes bytes;
    if (snapshot.data.empty()) bytes.data = &empty_document;
    else bytes = snapshot.data.contiguous();
    if (!bytes.data) return set_error(Error::out_of_memory);  // like a press that came to nothing
    ErrorKept kept;
    CallbackScope scope(this_frame(__builtin_frame_address(0)), history, false, 0, std::move(bytes.owned));
    if (!scope.noted()) return kept.replace(Error::out_of_memory);
    history.extract(history.id, snapshot.operation, bytes.data, static_cast<int>(snapshot.size()));
    scope.returned();
}

[[gnu::noinline]] void call_listener(FileHistory& history, const HistoryState& state) {
    ErrorKept kept;  // the call that changed the history reports its own outcome
    CallbackScope scope(this_frame(__builtin_frame_address(0)), history, false, 0, HeapBlock());
    if (!scope.noted()) return;  // no room to note the call: the host is not told, as of a refused call
    library().listener(history.id, &state);
    scope.returned();
}

std::int64_t current_time() {
    Clock clock = library().clock;
    return clock ? clock() : system_time();
}

void set_clock(Clock clock) { library().clock = clock; }

}  // namespace kiv
