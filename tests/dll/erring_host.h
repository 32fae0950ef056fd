// A host's ways of leaving a callback without returning to kiv, and of
// calling from another thread: the mistakes kiv must survive.
//  - leave_callback(by_longjmp): msvcrt's longjmp back to run_leaving;
//  - leave_callback(by_fault): a write to address 0, which the host's
//    vectored exception handler recovers from by resuming the host, on the
//    faulting stack, in code that longjmps back to run_leaving;
//  - on_second_thread: a body run on a new thread, waited for (at most
//    30 s: false when it did not end).
#pragma once

namespace kiv_test {

enum class Leave { by_longjmp, by_fault };

// Runs call(context) with the host's fault handler installed; true when a
// callback was left through leave_callback. setjmp is made here, in a frame
// outer to kiv's, as a host's would be, and call is made from deeper than
// the caller's later calls.
bool run_leaving(void (*call)(void*), void* context);

template <class Call>
bool run_leaving(Call& call) {
    return run_leaving([](void* c) { (*static_cast<Call*>(c))(); }, &call);
}

// Only from inside a callback made during run_leaving.
[[noreturn]] void leave_callback(Leave how);

bool on_second_thread(void (*body)(void*), void* context);

template <class Body>
bool on_second_thread(Body& body) {
    return on_second_thread([](void* b) { (*static_cast<Body*>(b))(); }, &body);
}

}  // namespace kiv_test
