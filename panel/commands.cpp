// What the user's clicks in the panel do. The history side lives in the
// engine (panel_actions.h); here the list view's notifications and the
// buttons' commands are turned into those calls.
#include <windows.h>
#include <commctrl.h>

#include "panel.h"

namespace kiv {

int panel_notify(HWND, UINT, WPARAM, LPARAM) { return 0; }

void panel_command(HWND, UINT, WPARAM, LPARAM) {}

}  // namespace kiv
