// kiv's own window procedures in front of the controls of its panel. The
// procedure a window had is kept apart from the panel's record: it must
// outlive the record, which goes at the dialog's WM_DESTROY while the
// controls still get the messages of their own destruction.
#pragma once
#include <windows.h>

namespace kiv {

// Puts proc, a procedure of Unicode messages, in front of window's procedure. A window that kiv subclassed
// already stays as it is, so that a repeated set-up never makes a procedure
// call itself.
void subclass_window(HWND window, WNDPROC proc);

// Calls visit with every window that kiv subclassed.
void for_each_subclassed(void (*visit)(HWND window));

// Gives every window that kiv subclassed its own procedure back and forgets
// them all: kiv.dll is going, and with it the procedures. A procedure put in
// front of kiv's meanwhile stays, and with it the window.
void unsubclass_all();

// What the window's own procedure makes of the message; at WM_NCDESTROY kiv
// forgets the window.
LRESULT call_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kiv
