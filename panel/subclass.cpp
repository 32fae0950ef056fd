#include "subclass.h"

#include "heap_vector.h"

namespace kiv {

namespace {

struct Subclassed {
    HWND window;
    WNDPROC previous;
    WNDPROC proc;  // kiv's, in front of previous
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
    if (!subclassed.try_push_back({window, current, proc})) return;  // the window keeps its own procedure
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

void for_each_subclassed(void (*visit)(HWND window)) {
    for (const Subclassed& entry : subclassed) visit(entry.window);
}

// Only where kiv's procedure is the window's: a window that was destroyed
// without its messages (with the thread that made it) may since have handed
// its handle to another.
void unsubclass_all() {
    for (const Subclassed& entry : subclassed)
        if (current_procedure(entry.window) == entry.proc)
            SetWindowLongPtrW(entry.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry.previous));
    subclassed = HeapVector<Subclassed>();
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
