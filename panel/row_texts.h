// What the owner-data list shows in a row, when it asks: the empty item
// text, "Index" (the row's number from 1), "Operations" (the shown
// history's operation) and the tick, a state image (1 cleared, 2 ticked).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "panel_window.h"

namespace kiv {

// Fills in what LVN_GETDISPINFOA or LVN_GETDISPINFOW asks for.
void answer_display_info(const PanelWindow& panel, NMLVDISPINFOA& info);
void answer_display_info(const PanelWindow& panel, NMLVDISPINFOW& info);

}  // namespace kiv
