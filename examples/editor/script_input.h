// Input for the scripted session, posted to the editor's own queue exactly
// as the system posts a user's clicks and key strokes.
#pragma once
#include <windows.h>

#include <string>

void post_click(HWND window, POINT client_point);
bool post_click_center(HWND window);
void post_chars(HWND window, const std::string& text);

// Puts text on the clipboard for a following paste.
bool put_on_clipboard(HWND owner, const std::string& text);

// A point on the check box of a list view row; false when there is none.
bool checkbox_point(HWND list, int row, POINT& point);
// The middle of one cell of a list view row.
bool cell_point(HWND list, int row, int column, POINT& point);
