#include "erring_host.h"

#include <windows.h>

#include <csetjmp>

namespace kiv_test {

namespace {

std::jmp_buf escape;
bool leaving = false;  // set from the moment a callback starts to leave

[[noreturn]] void resume_host() { std::longjmp(escape, 1); }

// The host's recovery: the faulting thread goes on in resume_host as if
// the faulting instruction had called it.
LONG CALLBACK recover_from_fault(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || !leaving)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* context = info->ContextRecord;
#ifdef _WIN64
    context->Rsp = (context->Rsp & ~DWORD64{15}) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&resume_host);
#else
    context->Esp = (context->Esp & ~DWORD{15}) - 4;
    context->Eip = reinterpret_cast<DWORD>(&resume_host);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The call made from deeper in the host than its later calls, as a
// command handler is deeper than the loop that calls it: kiv settles an
// abandoned callback only at a call from an outer frame.
[[gnu::noinline]] void call_from_deeper(void (*call)(void*), void* context) {
    volatile char handler_frames[4096];
    handler_frames[0] = 0;
    call(context);
    // The frame stays until the call returns.
    if (handler_frames[0] != 0) handler_frames[1] = 0;
}

}  // namespace

bool run_leaving(void (*call)(void*), void* context) {
    leaving = false;
    PVOID handler = AddVectoredExceptionHandler(1, recover_from_fault);
    if (setjmp(escape) == 0) call_from_deeper(call, context);
    RemoveVectoredExceptionHandler(handler);
    bool left = leaving;
    leaving = false;
    return left;
}

void leave_callback(Leave how) {
    leaving = true;
    if (how == Leave::by_fault) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    resume_host();
}

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* context;
};

DWORD WINAPI run_body(void* parameter) {
    ThreadStart& start = *static_cast<ThreadStart*>(parameter);
    start.body(start.context);
    return 0;
}

}  // namespace

bool on_second_thread(void (*body)(void*), void* context) {
    static ThreadStart start;  // outlives a thread that never ends
    start = {body, context};
    HANDLE thread = CreateThread(nullptr, 0, run_body, &start, 0, nullptr);
    if (!thread) return false;
    // Messages the thread sends to this thread's windows are answered
    // meanwhile, so that a call that wrongly reaches the panel shows as
    // a wrong result, not as a hang.
    const DWORD deadline = GetTickCount() + 30000;
    bool ended = false;
    while (!ended && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, 100, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) ended = true;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    CloseHandle(thread);
    return ended;
}

}  // namespace kiv_test
