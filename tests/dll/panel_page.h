// The host's side of the history panel for tests that load kiv.dll fresh:
// the tab registration, tab pages in one top-level window, and the panel's
// list and buttons driven and read through their window messages.
//
//  1. create_page() makes a tab page; create_panel(kiv, page) registers the
//     tab and calls the PanelCreateProc it was handed, as a host does;
//  2. list_rows(panel) reads the rows; click_check_box, select_rows and
//     press_button give the panel the messages a user's clicks give it;
//  3. destroy the page before kiv.dll is unloaded.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kiv_library.h"
#include "list_view_reading.h"
#include "message_pump.h"
#include "panel_registration.h"

namespace kiv_test {

using win_test::DELETE_ID;
using win_test::EXTRACT_ID;
using win_test::LIST_ID;
using win_test::register_tab;
using win_test::tab_registration;
using win_test::TAB_REGISTER_RESULT;
using win_test::TabRegistration;

// One visible top-level window for the whole run, away from the corner where
// the other Windows tests put theirs: under Wine without a window manager,
// destroying a visible top-level window waits for the X server, so pages are
// its children.
HWND host_frame();
HWND create_page();  // 300 x 200, at the frame's top left
// The panel in page, or null when kiv did not register or create it.
HWND create_panel(const KivLibrary& kiv, HWND page);

struct ListRow {
    std::string index;
    std::string operation;
    bool ticked;
};
std::vector<ListRow> list_rows(HWND panel);
using win_test::window_text;

// NM_CLICK on row's check box, as the list view sends it; returns the
// dialog's answer.
LRESULT click_check_box(HWND panel, int row);
void select_rows(HWND panel, std::initializer_list<int> rows);
// BN_CLICKED of one of the panel's buttons.
void press_button(HWND panel, int id);

using win_test::pump_messages;
using win_test::pump_until;

}  // namespace kiv_test
