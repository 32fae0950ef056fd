// The host's windows in the tests: a class of plain windows in the button
// face colour, a top-level frame of it, and tab pages as the frame's children.
#pragma once
#include <windows.h>

namespace win_test {

// Registers the class (once per name in a process); its name, or null when
// it could not be registered.
const char* register_page_class(const char* name);
// Visible, borderless, with a client area of client_width x client_height at (x, y).
HWND create_frame(const char* window_class, const char* title, int x, int y, int client_width,
                  int client_height);
// Visible, at the frame's top left, painted once.
HWND create_page(const char* window_class, HWND frame, int width, int height);

}  // namespace win_test
