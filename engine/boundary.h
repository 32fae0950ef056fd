// What every entry into kiv shares, the exports and the panel's commands:
//  1. no exception leaves it;
//  2. a call from another thread than the one that started the library is
//     refused before it touches anything;
//  3. a call made from inside a host callback may not change or free what
//     the outer call is working on: changing calls are refused there;
//  4. a callback that never returned (left with longjmp, or a fault the host
//     recovered from) is noticed by the next call surely made from outside
//     it, and the operation that made it is settled (settle_abandoned);
//  5. no failure needs an exception to get out: running out of memory is a
//     result (heap_vector.h). The catch below is a last net only.
#pragma once
#include <cstdint>

#include "library.h"

namespace kiv {

// Whether the calling thread may use the library: any thread before it is
// started, only the starting one afterwards.
bool on_owner_thread();

// When the thread that started the library has ended, stops it (freeing
// every history without calling the host), so that the calling thread can
// start it again: kiv_init and kiv_uninit do this.
void take_over_from_ended_owner();

// Settles the callbacks that have surely ended, seen from entry, the
// address of the frame of the entry being made: those made on the same
// stack from a frame deeper than entry. Every other one may still be
// running, and the call counts as made from inside it.
void settle_abandoned(std::uintptr_t entry);

inline bool inside_callback() { return !library().callbacks.empty(); }

// After an operation whose callback filled the panel: the operation went on
// with rows that were not its own any more, so the panel is filled again
// with the history it shows, as that now is. Only once no callback runs.
void refill_after_callbacks();

// Hands snapshot index of history to the host's restore callback, which
// must exist. Returns the callback's verdict; 0 without calling when the
// call cannot be prepared. mode_after is the mode the caller sets once the
// callback has returned (kept so that an abandoned callback can be settled).
int call_restore(FileHistory& history, int index);
int call_restore(FileHistory& history, int index, std::uint32_t mode_after);
void call_extract(FileHistory& history, int index);

template <class Result, class Body>
Result guarded_call(bool changes, Result fallback, Body&& body) noexcept {
    try {
        if (!on_owner_thread()) return fallback;
        settle_abandoned(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        if (changes && inside_callback()) return fallback;
        Result result = body();
        refill_after_callbacks();
        return result;
    } catch (...) {
        return fallback;
    }
}

// For calls that only read histories: the queries, kiv_retrieve, kiv_switch.
template <class Result, class Body>
Result guarded(Result fallback, Body&& body) noexcept {
    return guarded_call(false, fallback, body);
}

template <class Body>
void guarded(Body&& body) noexcept {
    guarded_call(false, 0, [&] { body(); return 0; });
}

// For calls that change histories: refused while a host callback runs.
template <class Result, class Body>
Result guarded_change(Result fallback, Body&& body) noexcept {
    return guarded_call(true, fallback, body);
}

template <class Body>
void guarded_change(Body&& body) noexcept {
    guarded_call(true, 0, [&] { body(); return 0; });
}

// For kiv_init and kiv_uninit: changes, which also work on another thread
// once the one that started the library has ended.
template <class Result, class Body>
Result guarded_restart(Result fallback, Body&& body) noexcept {
    take_over_from_ended_owner();
    return guarded_call(true, fallback, body);
}

}  // namespace kiv
