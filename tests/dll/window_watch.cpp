#include "window_watch.h"

#include <algorithm>
#include <iterator>

#include "pe_image.h"

namespace kiv_test {

namespace {

KivWindowCalls calls;
bool cursor_is_fake = false;
POINT fake_position = {};

HBRUSH live_brushes[64];  // kiv holds a brush only while it paints

LRESULT WINAPI send_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ++calls.messages;
    return SendMessageA(window, message, wParam, lParam);
}

HWND WINAPI get_dlg_item(HWND dialog, int id) {
    ++calls.control_lookups;
    return GetDlgItem(dialog, id);
}

BOOL WINAPI set_window_text(HWND window, LPCSTR text) {
    ++calls.titles;
    return SetWindowTextA(window, text);
}

HBRUSH WINAPI create_solid_brush(COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return brush;
    ++calls.brushes_created;
    calls.newest_brushes[0] = calls.newest_brushes[1];
    calls.newest_brushes[1] = colour;
    auto free_slot = std::find(std::begin(live_brushes), std::end(live_brushes), nullptr);
    if (free_slot != std::end(live_brushes)) *free_slot = brush;
    return brush;
}

BOOL WINAPI delete_object(HGDIOBJ object) {
    auto slot = std::find(std::begin(live_brushes), std::end(live_brushes), object);
    BOOL deleted = DeleteObject(object);
    if (slot != std::end(live_brushes) && object) {
        if (deleted) {
            ++calls.brushes_deleted;
            *slot = nullptr;
        }
    } else {
        ++calls.other_deletions;
    }
    return deleted;
}

HDC WINAPI get_dc(HWND window) {
    HDC dc = GetDC(window);
    if (dc) ++calls.dcs_taken;
    return dc;
}

int WINAPI release_dc(HWND window, HDC dc) {
    int released = ReleaseDC(window, dc);
    if (released) ++calls.dcs_released;
    return released;
}

HDC WINAPI begin_paint(HWND window, LPPAINTSTRUCT paint) {
    ++calls.paints_begun;
    return BeginPaint(window, paint);
}

BOOL WINAPI end_paint(HWND window, const PAINTSTRUCT* paint) {
    ++calls.paints_ended;
    return EndPaint(window, paint);
}

BOOL WINAPI get_cursor_pos(LPPOINT point) {
    ++calls.cursor_reads;
    if (!cursor_is_fake) return GetCursorPos(point);
    if (!point) return FALSE;
    *point = fake_position;
    return TRUE;
}

bool redirect(HMODULE module, const char* dll, const char* function, void* wrapper) {
    return redirect_import(module, dll, function, wrapper) != nullptr;
}

}  // namespace

bool watch_kiv_windows(HMODULE module) {
    calls = KivWindowCalls{};
    std::fill(std::begin(live_brushes), std::end(live_brushes), nullptr);
    cursor_is_fake = false;
    struct Import {
        const char* dll;
        const char* function;
        void* wrapper;
    };
    const Import imports[] = {
        {"user32.dll", "SendMessageA", reinterpret_cast<void*>(&send_message)},
        {"user32.dll", "GetDlgItem", reinterpret_cast<void*>(&get_dlg_item)},
        {"user32.dll", "SetWindowTextA", reinterpret_cast<void*>(&set_window_text)},
        {"user32.dll", "GetDC", reinterpret_cast<void*>(&get_dc)},
        {"user32.dll", "ReleaseDC", reinterpret_cast<void*>(&release_dc)},
        {"user32.dll", "BeginPaint", reinterpret_cast<void*>(&begin_paint)},
        {"user32.dll", "EndPaint", reinterpret_cast<void*>(&end_paint)},
        {"user32.dll", "GetCursorPos", reinterpret_cast<void*>(&get_cursor_pos)},
        {"gdi32.dll", "CreateSolidBrush", reinterpret_cast<void*>(&create_solid_brush)},
        {"gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&delete_object)},
    };
    bool all = true;
    for (const Import& import : imports)
        all = redirect(module, import.dll, import.function, import.wrapper) && all;
    return all;
}

KivWindowCalls& kiv_window_calls() { return calls; }

void fake_cursor(const POINT* at) {
    cursor_is_fake = at != nullptr;
    if (at) fake_position = *at;
}

}  // namespace kiv_test
