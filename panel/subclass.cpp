#include "subclass.h"

#include "heap_vector.h"

namespace kiv {

namespace {

struct Subclassed {
    HWND window;
    WNDPROC previous;
};

// The controls are Unicode windows: with Unicode procedures on both sides
// no message is translated on its way through.
//
// Looked up for every message these windows get; a window property would
// cost a round trip to the Wine server each time.
HeapVector<Subclassed> subclassed;

Subclassed* find(HWND window) {
    for (Subclassed& entry : subclassed)
        if (entry.window == window) return &entry;
    return nullptr;
}

WNDPROC current_procedure(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
}

}  // namespace

void subclass_window(HWND window, WNDPROC proc) {
    if (!window || find(window)) return;
    WNDPROC current = current_procedure(window);
    if (!current || current == proc) return;
    if (!subclassed.try_push_back({window, current})) return;  // the window keeps its own procedure
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

void step_aside(HWND window, WNDPROC proc) {
    Subclassed* entry = find(window);
    if (!entry || current_procedure(window) != proc) return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry->previous));
}

void step_back(HWND window, WNDPROC proc) {
    Subclassed* entry = find(window);
    if (!entry || current_procedure(window) != entry->previous) return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

LRESULT call_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Subclassed* entry = find(window);
    WNDPROC proc = entry ? entry->previous : nullptr;
    if (entry && message == WM_NCDESTROY) {
        *entry = subclassed.back();
        subclassed.pop_back();
        // Without panels the library holds no memory for them.
        if (subclassed.empty()) subclassed = HeapVector<Subclassed>();
    }
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kiv
