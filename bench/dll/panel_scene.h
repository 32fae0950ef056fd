// What the panel benchmarks share: the message loop a host runs, a panel
// made as a host makes it, and a dialog of the panel's size below it for a
// baseline list view, so that neither paints over the other.
#pragma once
#include <windows.h>

namespace kiv::bench {

constexpr int LIST_ID = 1009;  // the panel's history list
constexpr int DELETE_ID = 1014;

void pump_messages();
int item_count(HWND list);
// The panel in host_page, from the PanelCreateProc kiv_tab_register offers;
// null when kiv.dll has no kiv_tab_register.
HWND create_panel(HWND host_page);
// A dialog of the panel's size below it in the page, with proc.
HWND dialog_below(HWND page, HWND panel, DLGPROC proc);
// A list view in dialog with the styles, font, columns and size of like,
// its owner-data style as asked.
HWND list_like(HWND dialog, HWND like, bool owner_data);

}  // namespace kiv::bench
