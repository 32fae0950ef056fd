// The history panel: a child dialog in one of the host's tab pages, holding
// the history list (IDC_HISTORY_LIST) and the two flat icon buttons.
//
//  1. kiv_tab_register hands the host panel_create;
//  2. the host calls panel_create with the window that is to hold the panel;
//  3. the view operations (view.h) write the rows while the dialog lives;
//  4. the host destroys the dialog with its tab page; the column widths are
//     recorded into the library's column_widths for kiv_uninit.
#pragma once
#include <windows.h>

#include "kiv.h"

namespace kiv {

// The dialog that the view operations write to from now on; null for none.
void panel_attach(HWND dialog);

// kiv.dll is being unloaded while panels live: their windows get the
// system's procedures back, so that the messages they still get never run
// kiv's code. Each stays on screen, inert, until the host destroys it.
// Sends no message (it runs under the loader lock).
void panel_unload();

HWND KIV_CALL panel_create(HWND parent);
// kiv_panel_create: panel_create for a parent that must be a window.
HWND create_panel_in(HWND parent);
// kiv_tab_register: offers panel_create to the host's tab bar.
int register_panel_tab(TabRegisterProc register_tab);
INT_PTR CALLBACK panel_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void panel_init(HWND dialog);
void panel_layout(HWND dialog, LPARAM size);

// WM_NOTIFY and WM_COMMAND of the dialog: the user's commands.
int panel_notify(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void panel_command(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Whether Delete has a selected row to delete in list.
bool delete_available(HWND list);

}  // namespace kiv
