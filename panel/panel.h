// The history panel: a child dialog in one of the host's tab pages.
#pragma once
#include <windows.h>

namespace kiv {

// The panel dialog; null before it is created and after it is destroyed.
extern HWND panel_dialog;

HWND panel_list();  // the list view of the panel, null without a panel

}  // namespace kiv
