#include "panel_page.h"

#include <commctrl.h>

namespace kiv_test {

namespace {

LRESULT CALLBACK page_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

const char* page_class() {
    static ATOM atom = [] {
        WNDCLASSA page = {};
        page.lpfnWndProc = page_proc;
        page.hInstance = GetModuleHandleA(nullptr);
        page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        page.hCursor = LoadCursor(nullptr, IDC_ARROW);
        page.lpszClassName = "kiv dll test page";
        return RegisterClassA(&page);
    }();
    return atom ? "kiv dll test page" : nullptr;
}

std::string item_text(HWND list, int item, int sub_item) {
    char text[512] = {};
    LVITEMA lv = {};
    lv.iSubItem = sub_item;
    lv.pszText = text;
    lv.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return text;
}

// Scanned with the list view's own hit test, as its layout differs between
// Wine and Windows.
POINT check_box_of(HWND list, int row) {
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    POINT point = {bounds.left, (bounds.top + bounds.bottom) / 2};
    for (int x = bounds.left; x < bounds.left + 40; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = {x, point.y};
        SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.flags == LVHT_ONITEMSTATEICON && hit.iItem == row) {
            point.x = x + 2;
            break;
        }
    }
    return point;
}

}  // namespace

TabRegistration& tab_registration() {
    static TabRegistration registration;
    return registration;
}

int KIV_CALL register_tab(const char* title, int, PanelCreateProc create, int, int, HICON) {
    TabRegistration& registration = tab_registration();
    ++registration.calls;
    registration.title = title ? title : "(null)";
    registration.create = create;
    return TAB_REGISTER_RESULT;
}

HWND host_frame() {
    static HWND frame = [] {
        RECT rect = {0, 0, 320, 220};
        DWORD style = WS_POPUP | WS_VISIBLE;
        AdjustWindowRect(&rect, style, FALSE);
        return CreateWindowA(page_class(), "kiv dll test host", style, 920, 760,
                             rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    }();
    return frame;
}

HWND create_page() {
    HWND page = CreateWindowA(page_class(), "tab page", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                              host_frame(), nullptr, GetModuleHandleA(nullptr), nullptr);
    UpdateWindow(page);
    return page;
}

HWND create_panel(const KivLibrary& kiv, HWND page) {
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
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        UINT mark = static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i),
                                                   LVIS_STATEIMAGEMASK));
        rows.push_back({item_text(list, i, 1), item_text(list, i, 2),
                        mark == INDEXTOSTATEIMAGEMASK(2)});
    }
    return rows;
}

std::string window_text(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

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

void pump_messages(DWORD milliseconds) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

bool pump_until(const std::function<bool()>& done) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 2000) return false;
        pump_messages(5);
    }
    return true;
}

}  // namespace kiv_test
