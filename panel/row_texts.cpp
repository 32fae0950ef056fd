/*
 * Nothing is stored for the list, so each LVN_GETDISPINFO is answered on the spot: the tick's
 * state image first, then, if text was asked for, the string column_text picks, copied into the
 * list's buffer, cut to its length and ended with a zero. The wide answer converts from the
 * system's code page first; the ANSI one copies bytes.
 */
#include "row_texts.h"

#include <cstdio>

#include "view.h"

namespace kiv {

namespace {

// The row's text in the list's column, in the system's code page.
const char* column_text(const PanelWindow& panel, int row, int column, char (&number)[12]) {
    if (row < 0 || row >= panel.rows) return "";
    switch (column) {
    case 1:
        std::snprintf(number, sizeof number, "%d", row + 1);
        return number;
    case 2: {
        // Only the newest panel follows the shown history; an older one has no rows.
        const char* operation = &panel == target_panel() ? shown_operation(row) : nullptr;
        return operation ? operation : "";
    }
    default: return "";
    }
}

UINT state_image(const PanelWindow& panel, int row) {
    // Without row >= 0, a row of -1 would match a ticked_row of -1, which means no tick.
    return INDEXTOSTATEIMAGEMASK(row >= 0 && row == panel.ticked_row ? 2 : 1);
}

template <class Item>
void answer_state(const PanelWindow& panel, Item& item) {
    if (item.mask & LVIF_STATE) {
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | state_image(panel, item.iItem);
        item.stateMask |= LVIS_STATEIMAGEMASK;
    }
    if (item.mask & LVIF_IMAGE) item.iImage = 0;
}

}  // namespace

void answer_display_info(const PanelWindow& panel, NMLVDISPINFOA& info) {
    LVITEMA& item = info.item;
    answer_state(panel, item);
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    char number[12];
    const char* text = column_text(panel, item.iItem, item.iSubItem, number);
    int i = 0;
    // Stopping one short of cchTextMax leaves room for the zero: with a buffer of 4, "12345"
    // becomes "123".
    for (; i < item.cchTextMax - 1 && text[i]; ++i) item.pszText[i] = text[i];
    item.pszText[i] = '\0';
}

void answer_display_info(const PanelWindow& panel, NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    answer_state(panel, item);
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    char number[12];
    const char* text = column_text(panel, item.iItem, item.iSubItem, number);
    // Every text fits: an operation has at most 79 bytes.
    wchar_t wide[128] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 127);
    int i = 0;
    for (; i < item.cchTextMax - 1 && wide[i]; ++i) item.pszText[i] = wide[i];
    item.pszText[i] = L'\0';
}

}  // namespace kiv
