#include "library.h"

#include <cstring>
#include <new>

#include "boundary.h"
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
    std::size_t length = host_key ? std::strlen(host_key) : 0;
    if (length + sizeof suffix > sizeof path) return false;
    if (length) std::memcpy(path, host_key, length);
    std::memcpy(path + length, suffix, sizeof suffix);
    return true;
}

// The default first; a stored number only when it reads as one.
void read_dword_setting(SettingsStore& store, const WidthSetting& setting, std::uint32_t* width) {
    *width = setting.fallback;
    std::uint32_t value = 0;
    if (read_setting(store, setting.name, &value)) *width = value;
}

void open_settings_key(Library& lib, const char* host_key) {
    lib.settings_key.reset();  // a repeated start closes the key it opened before
    char path[260];
    if (build_key_path(host_key, path)) lib.settings_key = open_settings(path);
}

}  // namespace

void* start_library(unsigned short language, const char* host_key) {
    Library& lib = library();
    if (is_chinese(language)) lib.chinese_ui = 1;
    open_settings_key(lib, host_key);
    if (lib.settings_key) {
        for (int i = 0; i < COLUMN_COUNT; ++i) {
            read_dword_setting(*lib.settings_key, width_settings[i], &lib.column_widths[i]);
            if (lib.column_widths[i] > width_settings[i].bound) lib.column_widths[i] = width_settings[i].bound;
        }
    }
    if (!lib.started) {
        lib.callbacks.reserve(8);  // a nested callback seldom needs more; more grows
        lib.started = true;
        lib.owner_thread = current_thread_id();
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
    lib.history_list.clear();
    // A stopped library holds no memory at all: the index's buckets and the
    // callback frames' room go too.
    lib.history_list = HistoryList();
    if (lib.callbacks.empty()) lib.callbacks = std::vector<CallbackFrame>();
    lib.shown = nullptr;
    lib.started = false;
    lib.owner_thread = 0;
}

void stop_library() {
    Library& lib = library();
    if (lib.settings_key) {
        for (int i = 0; i < COLUMN_COUNT; ++i)
            write_setting(*lib.settings_key, width_settings[i].name, lib.column_widths[i]);
        lib.settings_key.reset();
    }
    release_all_histories();
}

bool on_owner_thread() {
    const Library& lib = library();
    return !lib.started || lib.owner_thread == current_thread_id();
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

}  // namespace

#if defined(__GNUC__) || defined(__clang__)
#define KIV_NO_ADDRESS_CHECK __attribute__((no_sanitize_address))
#else
#define KIV_NO_ADDRESS_CHECK
#endif

namespace {

std::uintptr_t mark_word(std::uintptr_t mark, int i) {
    return mark ^ (static_cast<std::uintptr_t>(i) * 0x9E3779B9u);
}

// Reads the stack where the frame's marks were: inside the current stack,
// above the caller, so mapped; perhaps a host's frame by now, which an
// address sanitizer would object to reading.
KIV_NO_ADDRESS_CHECK bool marks_hold(const CallbackFrame& frame) {
    const volatile std::uintptr_t* marks = static_cast<const volatile std::uintptr_t*>(frame.stack);
    for (int i = 0; i < CALLBACK_MARK_WORDS; ++i)
        if (marks[i] != mark_word(frame.mark, i)) return false;
    return true;
}

}  // namespace

void settle_abandoned(const void* entry) {
    Library& lib = library();
    while (!lib.callbacks.empty()) {
        const CallbackFrame& innermost = lib.callbacks.back();
        if (innermost.stack > entry && marks_hold(innermost)) break;  // a call from inside it
        CallbackFrame frame = std::move(lib.callbacks.back());
        lib.callbacks.pop_back();
        settle(lib, frame);
    }
}

namespace {

// Keeps one running callback on the library's list: popped when the
// callback returns, left there when it never does. When the callback is
// left by unwinding instead (an exception of a host that shares kiv's C++
// run-time, or a longjmp that unwinds, as 64-bit Windows' does), the
// operation's own code after the call never runs: the frame is settled here.
class CallbackScope {
public:
    CallbackScope(FileHistory& history, bool sets_mode, std::uint32_t mode_after, HeapBlock bytes) {
        CallbackFrame frame;
        frame.stack = where();
        frame.mark = reinterpret_cast<std::uintptr_t>(this) ^ ++library().callbacks_made ^ 0x5A17C0DEu;
        for (int i = 0; i < CALLBACK_MARK_WORDS; ++i) marks_[i] = mark_word(frame.mark, i);
        frame.history = &history;
        frame.sets_mode = sets_mode;
        frame.mode_after = mode_after;
        frame.bytes = std::move(bytes);
        library().callbacks.push_back(std::move(frame));  // throws: no call is made
    }
    // Also drops the frames of nested callbacks that a longjmp left without
    // returning to this one: they lie deeper on the stack, and a nested call
    // changes nothing that needs settling.
    ~CallbackScope() {
        Library& lib = library();
        while (!lib.callbacks.empty() && lib.callbacks.back().stack <= where()) {
            CallbackFrame frame = std::move(lib.callbacks.back());
            lib.callbacks.pop_back();
            if (frame.stack == where() && !returned_) settle(lib, frame);
        }
    }
    void returned() { returned_ = true; }
    const void* where() const { return const_cast<const std::uintptr_t*>(marks_); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    volatile std::uintptr_t marks_[CALLBACK_MARK_WORDS];
    bool returned_ = false;
};

int restore_with(FileHistory& history, int index, bool sets_mode, std::uint32_t mode_after) {
    const Snapshot& snapshot = history.snapshots[static_cast<std::size_t>(index)];
    // A snapshot in pieces is put in one block, which the frame holds until
    // the callback returns (or is settled): a nested call makes its own.
    ContiguousBytes bytes = snapshot.data.contiguous();
    if (!bytes.data) return 0;  // no room for the block: not made, as if refused
    try {
        CallbackScope scope(history, sets_mode, mode_after, std::move(bytes.owned));
        int verdict = history.restore(history.id, snapshot.operation, bytes.data, snapshot.size);
        scope.returned();
        return verdict;
    } catch (const std::bad_alloc&) {
        return 0;  // no room to note the call: it is not made, as if refused
    }
}

}  // namespace

int call_restore(FileHistory& history, int index) { return restore_with(history, index, false, 0); }

int call_restore(FileHistory& history, int index, std::uint32_t mode_after) {
    return restore_with(history, index, true, mode_after);
}

void call_extract(FileHistory& history, int index) {
    const Snapshot& snapshot = history.snapshots[static_cast<std::size_t>(index)];
    ContiguousBytes bytes = snapshot.data.contiguous();
    if (!bytes.data) return;  // like a press that came to nothing
    try {
        CallbackScope scope(history, false, 0, std::move(bytes.owned));
        history.extract(history.id, snapshot.operation, bytes.data, 0);
        scope.returned();
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace kiv
