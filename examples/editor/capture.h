// Screenshots of the editor for the demo: the window's client area as it is
// on the screen, written as a 24-bit BMP file.
#pragma once
#include <windows.h>

#include <string>

bool save_window_bitmap(HWND window, const std::string& path);
