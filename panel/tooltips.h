// The buttons show only pictures, so their names come as tooltips: while
// the mouse rests on a button, and while a button has the keyboard focus.
// The text is the button's window text, "Delete" or "Extract" (删除, 提取).
#pragma once
#include <windows.h>

namespace kiv {

// The panel's tooltip window, null when it cannot be made. Windows makes
// the host's top-level window its owner, so the panel destroys it.
HWND create_button_tips(HWND dialog, HWND delete_button, HWND extract_button);

// A mouse message of a button, for the tip that shows on hover.
void relay_to_tips(HWND tips, HWND button, UINT message, WPARAM wParam, LPARAM lParam);

// A button took or lost the focus: its tip shows below it, or goes.
void show_focus_tip(HWND tips, HWND button, bool focused);

}  // namespace kiv
