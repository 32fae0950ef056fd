// kiv's own window procedures in front of the controls of its panel. The
// procedure a control had is kept in the control's own user data, apart from
// the panel's record: it must outlive the record, which goes at the
// dialog's WM_DESTROY while the controls still get the messages of their
// own destruction.
#pragma once
#include <windows.h>

namespace kiv {

// Puts proc, a procedure of Unicode messages, in front of window's
// procedure. A window that kiv subclassed already stays as it is, so that a
// repeated set-up never makes a procedure call itself.
void subclass_window(HWND window, WNDPROC proc);

// What the window's own procedure makes of the message; at WM_NCDESTROY the
// window gets its own procedure back.
LRESULT call_window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kiv
