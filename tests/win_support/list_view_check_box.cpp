/*
 * Finds a row's check box by hit testing points from left to right along the row's middle line.
 */
#include "list_view_check_box.h"

#include <commctrl.h>

namespace win_test {

CheckBoxSpan check_box_span(HWND list, int row) {
    RECT bounds = {};
    // LVM_GETITEMRECT reads from left which rectangle is wanted, then overwrites it with the
    // result.
    bounds.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    CheckBoxSpan span;
    span.row_left = bounds.left;
    span.middle_y = (bounds.top + bounds.bottom) / 2;
    for (int x = bounds.left; x < bounds.left + 40; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = {x, span.middle_y};
        SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.flags == LVHT_ONITEMSTATEICON && hit.iItem == row) {
            // Set once, while last moves on with each hit.
            if (span.first < 0) span.first = x;
            span.last = x;
        }
    }
    return span;
}

}  // namespace win_test
