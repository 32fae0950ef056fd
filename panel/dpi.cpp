/*
 * Finds the DPI of a window and converts sizes between 96 DPI and that DPI, falling back from
 * GetDpiForWindow to the device context when the function is missing or returns 0.
 */
#include "dpi.h"

namespace kiv {

namespace {

using GetDpiForWindowProc = UINT(WINAPI*)(HWND);

// Resolved at run time: kiv.dll loads on Windows 7, which lacks it.
GetDpiForWindowProc get_dpi_for_window() {
    // Looked up on the first call only; a null result is kept too.
    static const GetDpiForWindowProc proc = [] {
        HMODULE user32 = GetModuleHandleA("user32.dll");
        FARPROC found = user32 ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
        return reinterpret_cast<GetDpiForWindowProc>(reinterpret_cast<void*>(found));
    }();
    return proc;
}

UINT device_dpi(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return BASE_DPI;
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

}  // namespace

UINT window_dpi(HWND window) {
    if (GetDpiForWindowProc proc = get_dpi_for_window())
        if (UINT dpi = proc(window)) return dpi;
    return device_dpi(window);
}

int scaled(int size_at_96, UINT dpi) {
    // MulDiv rounds to the nearest: 1 at 144 DPI is 1.5 and gives 2.
    return MulDiv(size_at_96, static_cast<int>(dpi), static_cast<int>(BASE_DPI));
}

int unscaled(int pixels, UINT dpi) {
    // MulDiv would return -1 for a zero divisor.
    if (dpi == 0) return pixels;
    return MulDiv(pixels, static_cast<int>(BASE_DPI), static_cast<int>(dpi));
}

}  // namespace kiv
