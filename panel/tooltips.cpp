#include "tooltips.h"

#include <commctrl.h>

#include <initializer_list>

namespace kiv {

namespace {

constexpr UINT TRACKING = TTF_TRACK | TTF_ABSOLUTE;

// Each button has two tools: one the tooltip shows on hover (its window)
// and one shown from the keyboard at a place of the panel's choosing (its id).
TTTOOLINFOA tool_of(HWND tips_owner, HWND button, bool for_focus, char* text) {
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = tips_owner;
    // The button's procedure relays its mouse messages (relay_to_tips), so
    // that no procedure of the tooltip's comes in front of kiv's, which kiv
    // takes back when it is unloaded.
    tool.uFlags = for_focus ? TRACKING : TTF_IDISHWND;
    tool.uId = for_focus ? static_cast<UINT_PTR>(GetDlgCtrlID(button)) : reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = text;
    return tool;
}

void add_tools(HWND tips, HWND dialog, HWND button) {
    char text[64] = {};
    GetWindowTextA(button, text, sizeof text);
    for (bool for_focus : {false, true}) {
        TTTOOLINFOA tool = tool_of(dialog, button, for_focus, text);
        SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

}  // namespace

HWND create_button_tips(HWND dialog, HWND delete_button, HWND extract_button) {
    HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                nullptr, nullptr);
    if (!tips) return nullptr;
    add_tools(tips, dialog, delete_button);
    add_tools(tips, dialog, extract_button);
    return tips;
}

void relay_to_tips(HWND tips, HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!tips) return;
    MSG relayed = {};
    relayed.hwnd = button;
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    SendMessageA(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void show_focus_tip(HWND tips, HWND button, bool focused) {
    if (!tips) return;
    TTTOOLINFOA tool = tool_of(GetParent(button), button, true, nullptr);
    if (focused) {
        RECT rect = {};
        GetWindowRect(button, &rect);
        SendMessageA(tips, TTM_TRACKPOSITION, 0, MAKELPARAM(rect.left, rect.bottom + 2));
    }
    SendMessageA(tips, TTM_TRACKACTIVATE, focused ? TRUE : FALSE, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace kiv
