/*
 * Dispatches the thread's messages for a set time or until a condition holds.
 */
#include "message_pump.h"

namespace win_test {

void pump_messages(DWORD milliseconds) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps up to 5 ms or until input arrives, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

bool pump_until(const std::function<bool()>& done) {
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps.
        if (GetTickCount() - start > 2000) return false;
        pump_messages(5);
    }
    return true;
}

}  // namespace win_test
