// Pictures of the panel for a person to look at.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace panel_test {

// Where the pictures go: out/ of the source tree.
std::string screenshot_path(const char* file_name);
// The client area of window as it is on the screen: 32-bit pixels, top row
// first.
std::vector<BYTE> capture(HWND window);
// The same as a PNG file.
bool save_png(HWND window, const std::string& path);

// A panel of a few rows, one of them current, filled with these operation
// names, in a page of its own (320 x 180 pixels unless told), saved under
// file_name.
void take_panel_screenshot(const char* file_name, const char* path,
                           const std::vector<const char*>& operations, int width = 320,
                           int height = 180);
// A panel of rows rows, scrolled to its newest, current row.
void take_long_panel_screenshot(const char* file_name, int rows);

}  // namespace panel_test
