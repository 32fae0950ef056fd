/*
 * Counts the window, painting and drawing-object calls of a loaded kiv.dll and can answer two of
 * them with made-up values. watch_kiv_windows clears the shared state and then points the imports
 * at the wrappers, which forward to the real function unless a fake answer is set. Brush and
 * picture handles are also kept in fixed tables, so that delete_object can tell which kind of
 * object goes away. fake_cursor and fake_system_colour work only through the wrappers, and have to
 * be called after watch_kiv_windows, which drops their settings.
 */
#include "window_watch.h"

#include <algorithm>
#include <commctrl.h>

#include <cstddef>
#include <iterator>

#include "pe_image.h"

namespace kiv_test {

namespace {

KivWindowCalls calls;
bool cursor_is_fake = false;
POINT fake_position = {};

HBRUSH live_brushes[64];  // kiv holds a brush only while it paints
// COLOR_MENUBAR is 30, so valid indexes run from 0 to 30.
constexpr int COLOURS = COLOR_MENUBAR + 1;
bool colour_is_fake[COLOURS] = {};
COLORREF fake_colours[COLOURS] = {};
// kiv's button pictures, bitmaps it loads: each panel holds two.
HGDIOBJ live_pictures_[64];

// Puts handle in the first null slot. With no slot free it goes unrecorded, and its deletion is
// later counted under other_deletions.
template <class Handle, std::size_t N>
void add_live(Handle (&live)[N], Handle handle) {
    auto free_slot = std::find(std::begin(live), std::end(live), nullptr);
    if (free_slot != std::end(live)) *free_slot = handle;
}

// True when handle was one of live, which it then leaves.
template <class Handle, std::size_t N>
bool remove_live(Handle (&live)[N], Handle handle) {
    auto slot = std::find(std::begin(live), std::end(live), handle);
    // Null has to be refused, as it would match any free slot.
    if (!handle || slot == std::end(live)) return false;
    *slot = nullptr;
    return true;
}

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
    // The older colour drops out: from {red, blue}, a green brush makes {blue, green}.
    calls.newest_brushes[0] = calls.newest_brushes[1];
    calls.newest_brushes[1] = colour;
    auto free_slot = std::find(std::begin(live_brushes), std::end(live_brushes), nullptr);
    if (free_slot != std::end(live_brushes)) *free_slot = brush;
    return brush;
}

// The kind is settled before the object is deleted. A tracked handle leaves its table and is
// counted only if DeleteObject succeeds, so after a failed deletion it still shows as live. Null
// matches neither table, although free slots hold null, and goes to other_deletions, which counts
// attempts whether or not they succeed.
BOOL WINAPI delete_object(HGDIOBJ object) {
    auto slot = std::find(std::begin(live_brushes), std::end(live_brushes), object);
    bool picture = object && std::find(std::begin(live_pictures_), std::end(live_pictures_), object) !=
                                 std::end(live_pictures_);
    BOOL deleted = DeleteObject(object);
    if (picture) {
        if (deleted && remove_live(live_pictures_, object)) ++calls.pictures_deleted;
    } else if (slot != std::end(live_brushes) && object) {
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
    // Only successes are counted here and in release_dc, so the difference of the two counts is
    // what is still held.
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

DWORD WINAPI get_sys_color(int index) {
    // The range check comes first, since index is used to look into the arrays; other indexes get
    // the real colour.
    if (index >= 0 && index < COLOURS && colour_is_fake[index]) return fake_colours[index];
    return GetSysColor(index);
}

HANDLE WINAPI load_image(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
    HANDLE image = LoadImageA(instance, name, type, width, height, flags);
    // LoadImageA can also load icons and cursors; those are passed on uncounted.
    if (image && type == IMAGE_BITMAP) {
        ++calls.pictures_loaded;
        add_live(live_pictures_, static_cast<HGDIOBJ>(image));
    }
    return image;
}

HDC WINAPI create_compatible_dc(HDC dc) {
    HDC memory = CreateCompatibleDC(dc);
    if (memory) ++calls.memory_dcs_made;
    return memory;
}

BOOL WINAPI delete_dc(HDC dc) {
    BOOL deleted = DeleteDC(dc);
    if (deleted) ++calls.memory_dcs_deleted;
    return deleted;
}

bool redirect(HMODULE module, const char* dll, const char* function, void* wrapper) {
    return redirect_import(module, dll, function, wrapper) != nullptr;
}

}  // namespace

bool watch_kiv_windows(HMODULE module) {
    calls = KivWindowCalls{};
    // A handle made before this point is forgotten, so its later deletion counts under
    // other_deletions.
    std::fill(std::begin(live_brushes), std::end(live_brushes), nullptr);
    cursor_is_fake = false;
    std::fill(std::begin(colour_is_fake), std::end(colour_is_fake), false);
    std::fill(std::begin(live_pictures_), std::end(live_pictures_), nullptr);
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
        {"user32.dll", "GetSysColor", reinterpret_cast<void*>(&get_sys_color)},
        {"user32.dll", "LoadImageA", reinterpret_cast<void*>(&load_image)},
        {"gdi32.dll", "CreateCompatibleDC", reinterpret_cast<void*>(&create_compatible_dc)},
        {"gdi32.dll", "DeleteDC", reinterpret_cast<void*>(&delete_dc)},
        {"gdi32.dll", "CreateSolidBrush", reinterpret_cast<void*>(&create_solid_brush)},
        {"gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&delete_object)},
    };
    bool all = true;
    for (const Import& import : imports)
        all = redirect(module, import.dll, import.function, import.wrapper) && all;
    return all;
}

KivWindowCalls& kiv_window_calls() { return calls; }

// Counts occupied slots rather than subtracting totals, which a caller may reset: a picture loaded
// before the reset and deleted after it would give 0 - 1.
int live_pictures() {
    return static_cast<int>(std::count_if(std::begin(live_pictures_), std::end(live_pictures_),
                                          [](HGDIOBJ picture) { return picture != nullptr; }));
}

void fake_cursor(const POINT* at) {
    cursor_is_fake = at != nullptr;
    if (at) fake_position = *at;
}

void fake_system_colour(int index, COLORREF colour) {
    if (index < 0 || index >= COLOURS) return;
    colour_is_fake[index] = true;
    fake_colours[index] = colour;
}

}  // namespace kiv_test
