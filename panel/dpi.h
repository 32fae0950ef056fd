// The panel's sizes are given in pixels at 96 DPI and scaled to the DPI of
// the panel's window: the buttons, their pictures, the strip below the list
// and the column widths, which the registry keeps in 96-DPI units.
#pragma once
#include <windows.h>

namespace kiv {

constexpr UINT BASE_DPI = 96;

// The DPI the window is shown at: GetDpiForWindow where the system has it
// (Windows 10 1607 and later), else the DPI of the window's device context.
UINT window_dpi(HWND window);

// A size at 96 DPI as pixels at dpi, and back.
int scaled(int size_at_96, UINT dpi);
int unscaled(int pixels, UINT dpi);

}  // namespace kiv
