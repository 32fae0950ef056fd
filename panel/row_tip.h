// A row's tip (LVS_EX_INFOTIP): the whole operation name, which the column
// may cut, the local time the snapshot was recorded, and its size in bytes.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "panel_window.h"

namespace kiv {

// Fills in what LVN_GETINFOTIPA or LVN_GETINFOTIPW asks for.
void answer_info_tip(const PanelWindow& panel, NMLVGETINFOTIPA& tip);
void answer_info_tip(const PanelWindow& panel, NMLVGETINFOTIPW& tip);

}  // namespace kiv
