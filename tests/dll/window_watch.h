// Records what kiv.dll asks of user32 and gdi32, by pointing its imports at
// recording wrappers: the messages and window lookups that show whether it
// still writes to a panel, and the brushes and device contexts it takes and
// gives back. The cursor position kiv reads can be set by the test, so that
// hovering needs no real cursor (which other processes on the display share),
// and so can the system colours it reads (which every process shares).
#pragma once
#include <windows.h>

namespace kiv_test {

struct KivWindowCalls {
    int messages = 0;         // SendMessageA
    int control_lookups = 0;  // GetDlgItem
    int titles = 0;           // SetWindowTextA
    int brushes_created = 0;
    int brushes_deleted = 0;  // of those created
    int other_deletions = 0;  // DeleteObject of anything else
    int dcs_taken = 0;        // GetDC
    int dcs_released = 0;     // ReleaseDC
    int paints_begun = 0;
    int paints_ended = 0;
    int cursor_reads = 0;     // GetCursorPos
    int pictures_loaded = 0;     // LoadImageA of a bitmap
    int pictures_deleted = 0;    // DeleteObject of those loaded
    int memory_dcs_made = 0;     // CreateCompatibleDC
    int memory_dcs_deleted = 0;  // DeleteDC
    COLORREF newest_brushes[2] = {};  // colours of the two newest brushes, newest last

    int window_calls() const { return messages + control_lookups + titles; }
    int live_brushes() const { return brushes_created - brushes_deleted; }

};

// Redirects kiv's imports (module is the kiv.dll mapped now) and starts with
// empty counts; false when one of them is not imported.
bool watch_kiv_windows(HMODULE module);
KivWindowCalls& kiv_window_calls();
// kiv's button pictures that it has not deleted, since watch_kiv_windows
// (which resetting the counts leaves alone).
int live_pictures();

// What GetCursorPos tells kiv from now on; null: the real cursor again.
void fake_cursor(const POINT* at);
// What GetSysColor tells kiv for index from now on, until watch_kiv_windows
// starts again.
void fake_system_colour(int index, COLORREF colour);

}  // namespace kiv_test
