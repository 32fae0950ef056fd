#include <windows.h>

#include "thread_id.h"

namespace kiv {

ThreadHold hold_current_thread() {
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                         SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0))
        return 0;
    return reinterpret_cast<ThreadHold>(thread);
}

void release_thread(ThreadHold hold) {
    if (hold) CloseHandle(reinterpret_cast<HANDLE>(hold));
}

// The held handle keeps the thread object, and with it its id, alive: no
// other thread can have that id meanwhile.
bool is_current_thread(ThreadHold hold) {
    return hold && GetThreadId(reinterpret_cast<HANDLE>(hold)) == GetCurrentThreadId();
}

bool thread_has_ended(ThreadHold hold) {
    return hold && WaitForSingleObject(reinterpret_cast<HANDLE>(hold), 0) == WAIT_OBJECT_0;
}

// The thread information block names the stack the thread runs on now;
// SwitchToFiber puts the fiber's own bounds there.
StackBounds current_stack() {
    // GCC 12 takes the segment read inside mingw-w64's NtCurrentTeb for an
    // access to an empty array at address 0, and warns (-Warray-bounds).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
#pragma GCC diagnostic pop
    StackBounds stack;
    stack.base = reinterpret_cast<std::uintptr_t>(tib->StackBase);
    stack.limit = reinterpret_cast<std::uintptr_t>(tib->StackLimit);
    return stack;
}

}  // namespace kiv
