// The panel worked from the keyboard and the context menu: on the list,
// Space or Enter jumps to the focused row as a click on its check box does,
// Delete presses Delete, and the Apps key or Shift+F10 opens the menu that a
// right-click opens, with Jump here, Delete and Extract.
#pragma once
#include <windows.h>

namespace kiv {

// The list's procedure in front of its own: the keys above, and Enter asked
// for from the host's dialog manager, which would otherwise take it.
LRESULT CALLBACK history_list_proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

// WM_CONTEXTMENU of the dialog: at point (screen coordinates), or, from the
// keyboard (-1, -1), at the focused row.
void show_context_menu(HWND dialog, HWND from, LPARAM point);

}  // namespace kiv
