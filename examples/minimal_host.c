/* minimal_host.c - the smallest complete host of kiv, in C: one document in
 * an edit control, a snapshot after every change, Ctrl+Z as kiv's undo
 * toggle, and the history panel in a page beside the edit.
 *
 *   minimal_host              run it
 *   minimal_host --selftest   type, toggle and step by itself; exit 0 when
 *                             the edit always showed kiv's current snapshot
 */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiv.h"

#define DOC_ID 1u

static HWND window, edit, page, panel;
static PanelCreateProc create_panel;
static int restoring;

/* kiv hands back the snapshot to show. The pointers are valid during this
 * call only, and no kiv function that changes a history may be called here. */
static int KIV_CALL restore(unsigned int id, const char *operation, const void *data,
                            unsigned int size)
{
    (void)id; (void)operation; (void)size;
    restoring = 1; /* applying a snapshot is no edit: push nothing */
    SetWindowTextA(edit, (const char *)data); /* each snapshot ends with its zero */
    restoring = 0;
    return 1;
}

/* The whole document, with its terminating zero, in a block of msvcrt's
 * heap: kiv reads its size with _msize and keeps a copy of its own. */
static void push(const char *operation)
{
    int length = GetWindowTextLengthA(edit);
    char *block = malloc(length + 1);
    if (!block) return;
    GetWindowTextA(edit, block, length + 1);
    kiv_push(DOC_ID, operation, block);
    free(block);
}

/* kiv offers its panel; the page is built once kiv_tab_register returned. */
static int KIV_CALL register_tab(const char *title, int reserved1, PanelCreateProc create,
                                 int reserved2, int reserved3, HICON icon)
{
    (void)title; (void)reserved1; (void)reserved2; (void)reserved3; (void)icon;
    create_panel = create;
    return 1;
}

static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SIZE:
        MoveWindow(edit, 0, 0, LOWORD(lparam) - 260, HIWORD(lparam), TRUE);
        MoveWindow(page, LOWORD(lparam) - 256, 0, 256, HIWORD(lparam), TRUE);
        if (panel) MoveWindow(panel, 0, 0, 256, HIWORD(lparam), TRUE);
        return 0;
    case WM_COMMAND:
        if ((HWND)lparam == edit && HIWORD(wparam) == EN_CHANGE && !restoring) push("Typing");
        return 0;
    case WM_DESTROY:
        DestroyWindow(page); /* the panel goes with its page, keeping its column widths */
        kiv_uninitfile(DOC_ID);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

static int create_windows(HINSTANCE instance)
{
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "KivMinimalHost";
    if (!RegisterClassA(&wc)) return 0;
    window = CreateWindowExA(0, wc.lpszClassName, "kiv minimal host",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                             CW_USEDEFAULT, CW_USEDEFAULT, 720, 400, NULL, NULL, instance, NULL);
    edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE,
                           0, 0, 10, 10, window, NULL, instance, NULL);
    page = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                           0, 0, 10, 10, window, NULL, instance, NULL);
    return window && edit && page;
}

static int selftest(void);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    MSG msg;
    RECT client;
    (void)previous; (void)show;
    InitCommonControls();

    /* 1. Start kiv before anything else, in the user's language. */
    if (!kiv_init(GetUserDefaultUILanguage(), "Software\\kiv minimal host")) return 1;
    if (!create_windows(instance)) return 1;

    /* 2. Register the document, and record it as it is before any edit. */
    kiv_initfile("Untitled", DOC_ID, restore, NULL);
    push("New");

    /* 3. Offer the panel a page, and build the page. */
    kiv_tab_register(register_tab);
    if (create_panel) panel = create_panel(page);
    GetClientRect(window, &client);
    SendMessageA(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));

    /* 4. Show the document's history in the panel. */
    kiv_switch(DOC_ID);

    if (strstr(command_line, "--selftest")) return selftest();
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN && msg.wParam == 'Z' && GetKeyState(VK_CONTROL) < 0) {
            kiv_undo(DOC_ID); /* the edit's own undo is replaced by kiv's toggle */
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    /* 5. The page and the panel are gone with the window: stop kiv. */
    kiv_uninit();
    return 0;
}

/* ---- not part of a host: the self test ---------------------------------- */

static int failures;

static void expect_text(const char *step, const char *text)
{
    char shown[64] = "";
    GetWindowTextA(edit, shown, sizeof shown);
    if (strcmp(shown, text) != 0) {
        printf("FAIL %s: the edit shows \"%s\", expected \"%s\"\n", step, shown, text);
        ++failures;
    }
}

static int selftest(void)
{
    HWND list = FindWindowExA(panel, NULL, WC_LISTVIEWA, NULL);
    SendMessageA(edit, WM_CHAR, 'a', 1);
    SendMessageA(edit, WM_CHAR, 'b', 1);
    expect_text("typed", "ab");
    if (kiv_undo_state(DOC_ID) != UNDO_STATE_UNDO) { printf("FAIL undo state\n"); ++failures; }
    kiv_undo(DOC_ID);
    expect_text("undo", "a");
    kiv_undo(DOC_ID);
    expect_text("redo", "ab");
    kiv_backward(DOC_ID);
    expect_text("back", "a");
    kiv_backward(DOC_ID);
    expect_text("back again", "");
    kiv_forward(DOC_ID);
    expect_text("forward", "a");
    if (!list || SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != 3) {
        printf("FAIL the panel does not show the three snapshots\n");
        ++failures;
    }
    DestroyWindow(window);
    kiv_uninit();
    printf("minimal host: %d failed\n", failures);
    return failures ? 1 : 0;
}
