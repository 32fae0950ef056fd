#include "subclass.h"

namespace kiv {

namespace {

// The controls are Unicode windows: with Unicode procedures on both sides
// no message is translated on its way through. A window's own long values
// are read in the process, without a round trip to the Wine server.
WNDPROC current_procedure(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
}

WNDPROC previous_procedure(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

void subclass_window(HWND window, WNDPROC proc) {
    if (!window || previous_procedure(window)) return;
    WNDPROC current = current_procedure(window);
    if (!current || current == proc) return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(current));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

LRESULT call_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = previous_procedure(window);
    if (proc && message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kiv
