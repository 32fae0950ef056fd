#include "row_tip.h"

#include <cstdio>

#include "library.h"
#include "view.h"

namespace kiv {

namespace {

constexpr int TIP_CAPACITY = 256;

// recorded as the user's local date and time, in the user's formats.
void local_time(std::int64_t recorded, char* text, int capacity) {
    text[0] = '\0';
    FILETIME utc = {static_cast<DWORD>(recorded & 0xFFFFFFFF), static_cast<DWORD>(recorded >> 32)};
    SYSTEMTIME universal = {}, local = {};
    if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return;
    int date = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, text, capacity);
    if (date <= 0 || date >= capacity) return;
    text[date - 1] = ' ';
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &local, nullptr, text + date, capacity - date);
}

// The tip; false for a row without a snapshot. The operation is in the
// host's encoding, the rest in the system's code page.
bool tip_text(const PanelWindow& panel, int row, wchar_t (&tip)[TIP_CAPACITY]) {
    std::uint32_t size = 0;
    std::int64_t recorded = 0;
    // Only the newest panel follows the shown history.
    if (&panel != target_panel() || row < 0 || row >= panel.rows) return false;
    const char* operation = shown_operation(row);
    if (!operation || !shown_size_and_time(row, size, recorded)) return false;
    char time[96];
    local_time(recorded, time, sizeof time);
    char rest[TIP_CAPACITY];
    const bool chinese = library().chinese_ui != 0;
    std::snprintf(rest, sizeof rest, chinese ? "\n\xBC\xC7\xC2\xBC\xD3\xDA %s\n%u \xD7\xD6\xBD\xDA"  // 记录于, 字节
                                             : "\nRecorded %s\n%u bytes",
                  time, static_cast<unsigned>(size));
    int length = MultiByteToWideChar(shown_texts_utf8() ? CP_UTF8 : CP_ACP, 0, operation, -1, tip, TIP_CAPACITY);
    if (length <= 0) length = 1, tip[0] = L'\0';
    MultiByteToWideChar(CP_ACP, 0, rest, -1, tip + length - 1, TIP_CAPACITY - (length - 1));
    tip[TIP_CAPACITY - 1] = L'\0';
    return true;
}

}  // namespace

void answer_info_tip(const PanelWindow& panel, NMLVGETINFOTIPA& tip) {
    wchar_t text[TIP_CAPACITY];
    if (!tip.pszText || tip.cchTextMax <= 0 || !tip_text(panel, tip.iItem, text)) return;
    char ansi[TIP_CAPACITY * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
    // The list may have put the row's own text there: the tip replaces it.
    lstrcpynA(tip.pszText, ansi, tip.cchTextMax);
}

void answer_info_tip(const PanelWindow& panel, NMLVGETINFOTIPW& tip) {
    wchar_t text[TIP_CAPACITY];
    if (!tip.pszText || tip.cchTextMax <= 0 || !tip_text(panel, tip.iItem, text)) return;
    lstrcpynW(tip.pszText, text, tip.cchTextMax);
}

}  // namespace kiv
