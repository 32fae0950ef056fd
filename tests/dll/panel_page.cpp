/*
 * Puts kiv's panel on a page of a test host window and works it by messages. The pages share one
 * frame, and create_panel gets the panel through kiv's own tab registration. The other helpers
 * take that panel and find its list or buttons by control id.
 */
#include "panel_page.h"

#include <commctrl.h>

#include "list_view_check_box.h"
#include "list_view_reading.h"
#include "page_window.h"

namespace kiv_test {

namespace {

const char* page_class() {
    static const char* name = win_test::register_page_class("kiv dll test page");
    return name;
}

POINT check_box_of(HWND list, int row) {
    win_test::CheckBoxSpan span = win_test::check_box_span(list, row);
    // A negative first falls back to the row's left edge; otherwise the point lies two pixels
    // inside, so first 4 gives x 6.
    return {span.first >= 0 ? span.first + 2 : span.row_left, span.middle_y};
}

}  // namespace

HWND host_frame() {
    static HWND frame = win_test::create_frame(page_class(), "kiv dll test host", 920, 760, 320, 220);
    return frame;
}

HWND create_page() { return win_test::create_page(page_class(), host_frame(), 300, 200); }

HWND create_panel(const KivLibrary& kiv, HWND page) {
    // Cleared first, so a create procedure left by an earlier panel cannot pass the check below.
    tab_registration() = TabRegistration{};
    if (kiv.tab_register(&register_tab) != TAB_REGISTER_RESULT || !tab_registration().create)
        return nullptr;
    HWND panel = tab_registration().create(page);
    // A host fits the panel to its page; its template's own size depends on
    // the dialog font and may reach past the page.
    RECT client = {};
    if (panel && GetClientRect(page, &client))
        SetWindowPos(panel, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    return panel;
}

std::vector<ListRow> list_rows(HWND panel) {
    HWND list = GetDlgItem(panel, LIST_ID);
    std::vector<ListRow> rows;
    int count = win_test::item_count(list);
    // Ticked means state image 2, mask 0x2000; image 1, 0x1000, reads as false.
    for (int i = 0; i < count; ++i)
        rows.push_back({win_test::item_text(list, i, 1), win_test::item_text(list, i, 2),
                        win_test::mark_of(list, i) == INDEXTOSTATEIMAGEMASK(2)});
    return rows;
}

// The list itself gets no mouse message: the panel is handed the notification directly, and its
// answer is returned.
LRESULT click_check_box(HWND panel, int row) {
    HWND list = GetDlgItem(panel, LIST_ID);
    NMITEMACTIVATE click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = LIST_ID;
    click.hdr.code = NM_CLICK;
    click.iItem = row;
    click.ptAction = check_box_of(list, row);
    return SendMessageA(panel, WM_NOTIFY, LIST_ID, reinterpret_cast<LPARAM>(&click));
}

// Adds to the selection: rows not named keep their state.
void select_rows(HWND panel, std::initializer_list<int> rows) {
    HWND list = GetDlgItem(panel, LIST_ID);
    for (int row : rows) {
        LVITEMA item = {};
        item.state = LVIS_SELECTED;
        item.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
}

void press_button(HWND panel, int id) {
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
}

}  // namespace kiv_test
