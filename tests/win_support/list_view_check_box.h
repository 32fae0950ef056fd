// Where a list view draws a row's check box. Found with the list view's own
// hit test, as its layout differs between Wine and Windows.
#pragma once
#include <windows.h>

namespace win_test {

struct CheckBoxSpan {
    LONG row_left = 0;  // of the row's bounds
    LONG middle_y = 0;
    int first = -1;  // x of the first and last points on the check box, -1 when none is
    int last = -1;
};
// Scans the first 40 pixels of the row, at half its height.
CheckBoxSpan check_box_span(HWND list, int row);

}  // namespace win_test
