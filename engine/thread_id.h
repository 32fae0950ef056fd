// The calling thread and its stack, as the platform knows them: kernel32
// and the thread's information block in kiv.dll (api/thread_win.cpp),
// pthreads natively (thread_posix.cpp).
#pragma once
#include <cstdint>

namespace kiv {

// A hold on the calling thread that keeps its identity from being given to
// any other thread while it is held: a handle to the thread in kiv.dll
// (Windows reuses a thread's id only once every handle to it is closed).
// 0 when it cannot be had.
using ThreadHold = std::uintptr_t;
ThreadHold hold_current_thread();
void release_thread(ThreadHold hold);
// Whether the calling thread is the held one.
bool is_current_thread(ThreadHold hold);
// Whether the held thread has ended.
bool thread_has_ended(ThreadHold hold);

// The stack the calling code runs on: addresses in [limit, base). A fiber
// has a stack of its own, and switching to it changes these. base is 0 when
// the stack is not known.
struct StackBounds {
    std::uintptr_t base = 0;
    std::uintptr_t limit = 0;
    bool holds(std::uintptr_t address) const { return base != 0 && limit <= address && address < base; }
};
StackBounds current_stack();

}  // namespace kiv
