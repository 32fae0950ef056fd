#include "row_texts.h"

#include <cstdio>

#include "library.h"
#include "view.h"

namespace kiv {

namespace {

// Room for any text of a row: an operation has at most 79 bytes.
constexpr int TEXT_ROOM = 128;

// What follows the operation of the row on disk, in the host's encoding.
const char* saved_mark() {
    if (shown_texts_utf8())
        return library().chinese_ui ? " (\xE5\xB7\xB2\xE4\xBF\x9D\xE5\xAD\x98)" : " (saved)";  // 已保存
    return library().chinese_ui ? " (\xD2\xD1\xB1\xA3\xB4\xE6)" : " (saved)";  // 已保存 in code page 936
}

// The row's text in the list's column, in the host's encoding.
const char* column_text(const PanelWindow& panel, int row, int column, char (&text)[TEXT_ROOM]) {
    if (row < 0 || row >= panel.rows) return "";
    switch (column) {
    case 1:
        std::snprintf(text, sizeof text, "%d", row + 1);
        return text;
    case 2: {
        // Only the newest panel follows the shown history; an older one has no rows.
        const bool newest = &panel == target_panel();
        const char* operation = newest ? shown_operation(row) : nullptr;
        if (!operation) return "";
        if (!shown_saved(row)) return operation;
        std::snprintf(text, sizeof text, "%s%s", operation, saved_mark());
        return text;
    }
    default: return "";
    }
}

UINT state_image(const PanelWindow& panel, int row) {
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
    char room[TEXT_ROOM];
    const char* text = column_text(panel, item.iItem, item.iSubItem, room);
    // A list that asks in the ANSI code page gets UTF-8 texts converted to it.
    char converted[TEXT_ROOM * 2] = {};
    if (shown_texts_utf8()) {
        wchar_t wide[TEXT_ROOM] = {};
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, TEXT_ROOM - 1);
        WideCharToMultiByte(CP_ACP, 0, wide, -1, converted, sizeof converted - 1, nullptr, nullptr);
        text = converted;
    }
    int i = 0;
    for (; i < item.cchTextMax - 1 && text[i]; ++i) item.pszText[i] = text[i];
    item.pszText[i] = '\0';
}

void answer_display_info(const PanelWindow& panel, NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    answer_state(panel, item);
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    char room[TEXT_ROOM];
    const char* text = column_text(panel, item.iItem, item.iSubItem, room);
    wchar_t wide[TEXT_ROOM] = {};
    MultiByteToWideChar(shown_texts_utf8() ? CP_UTF8 : CP_ACP, 0, text, -1, wide, TEXT_ROOM - 1);
    int i = 0;
    for (; i < item.cchTextMax - 1 && wide[i]; ++i) item.pszText[i] = wide[i];
    item.pszText[i] = L'\0';
}

}  // namespace kiv
