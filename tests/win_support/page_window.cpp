/*
 * Makes the windows that stand for the host: register_page_class comes first, then create_frame
 * with that class name, then create_page with the frame as parent. Messages get default handling.
 */
#include "page_window.h"

namespace win_test {

namespace {

LRESULT CALLBACK page_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

const char* register_page_class(const char* name) {
    WNDCLASSA page = {};
    page.lpfnWndProc = page_proc;
    page.hInstance = GetModuleHandleA(nullptr);
    // A system colour serves as a class brush when 1 is added to its index.
    page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    page.hCursor = LoadCursor(nullptr, IDC_ARROW);
    page.lpszClassName = name;
    return RegisterClassA(&page) ? name : nullptr;
}

HWND create_frame(const char* window_class, const char* title, int x, int y, int client_width,
                  int client_height) {
    RECT rect = {0, 0, client_width, client_height};
    DWORD style = WS_POPUP | WS_VISIBLE;
    // Grows the client rectangle to the outer size this style needs, which CreateWindowA expects.
    AdjustWindowRect(&rect, style, FALSE);
    return CreateWindowA(window_class, title, style, x, y, rect.right - rect.left,
                         rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HWND create_page(const char* window_class, HWND frame, int width, int height) {
    HWND page = CreateWindowA(window_class, "tab page", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                              frame, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Sends the pending WM_PAINT now instead of waiting for a message loop.
    UpdateWindow(page);
    return page;
}

}  // namespace win_test
