/*
 * Reads item counts, texts, state images and window titles into plain values that a test can
 * compare.
 */
#include "list_view_reading.h"

#include <commctrl.h>

#include <vector>

namespace win_test {

int item_count(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::string item_text(HWND list, int item, int sub_item, std::size_t capacity) {
    // Zero-filled, so the result is an empty string if the list writes nothing. capacity must be
    // at least 1 for the terminator.
    std::vector<char> text(capacity, '\0');
    LVITEMA lv = {};
    lv.iSubItem = sub_item;
    lv.pszText = text.data();
    lv.cchTextMax = static_cast<int>(capacity);
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return text.data();
}

UINT mark_of(HWND list, int item) {
    return static_cast<UINT>(
        SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK));
}

std::string window_text(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace win_test
