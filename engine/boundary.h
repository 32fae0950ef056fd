// What every export shares: no exception leaves it, and no call made from
// inside a host callback may change or free the history the outer call is
// working on.
#pragma once
#include "history.h"

namespace kiv {

// Depth of host callbacks (RestoreProc, ExtractProc) now running.
extern int callback_depth;

inline bool inside_callback() { return callback_depth > 0; }

class CallbackScope {
public:
    CallbackScope() { ++callback_depth; }
    ~CallbackScope() { --callback_depth; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// Hands snapshot index of history to the host's restore callback, which
// must exist. Returns the callback's verdict, or 0 without calling it when
// the snapshot's bytes cannot be put in one block.
int call_restore(const FileHistory& history, int index);

// Runs body and returns its result, or fallback when it throws.
template <class Result, class Body>
Result guarded(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <class Body>
void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// For exports that change histories: refused (fallback) while a host
// callback runs.
template <class Result, class Body>
Result guarded_change(Result fallback, Body&& body) noexcept {
    if (inside_callback()) return fallback;
    return guarded(fallback, body);
}

template <class Body>
void guarded_change(Body&& body) noexcept {
    if (inside_callback()) return;
    guarded(body);
}

}  // namespace kiv
