// kivdemo: a small text editor that keeps its undo history in kiv.dll.
//
//   kivdemo [file...]                open the files (or one new document)
//   kivdemo --script [--shots DIR]   the scripted, self-checking session
#include <windows.h>
#include <commctrl.h>

#include "editor.h"
#include "history_host.h"
#include "resource.h"
#include "script.h"
#include "side_pane.h"
#include "typing.h"
#include "ui_text.h"

namespace {

bool begins_input(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_NCLBUTTONDOWN || message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool ends_input(UINT message) {
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_KEYUP ||
           message == WM_SYSKEYUP;
}

int run_message_loop(HACCEL accelerators) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Anything but typing in a document ends the typing burst first, so
        // that a click in the panel acts on a history that holds every edit.
        if (begins_input(msg.message) && !document_of_edit(msg.hwnd)) flush_all_bursts();
        if (TranslateAcceleratorA(editor.window, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // The panel changes the history by itself (a deleted row need not
        // restore anything): the buttons follow after every user action.
        if (ends_input(msg.message)) update_commands();
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const ScriptOptions script = parse_script_options(__argc, __argv);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    // kiv and the editor follow the same language.
    const LANGID language = GetUserDefaultUILanguage();
    choose_ui_text(language);
    if (!kiv_init(language, "Software\\kivdemo")) return 1;
    // Every change of a history, the panel's included, updates the buttons and the title.
    kiv_set_listener(history_changed);
    if (!create_main_window(instance, show)) {
        kiv_uninit();
        return 1;
    }
    kiv_tab_register(register_tab);
    build_registered_pages();

    bool opened = false;
    for (int i = 1; i < __argc && !script.run; ++i)
        if (__argv[i][0] != '-') opened = open_document(__argv[i]) != 0 || opened;
    if (!opened) run_command(IDC_NEW);
    if (script.run) start_script(script);

    const int exit_code = run_message_loop(LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_EDITOR)));
    kiv_uninit();
    return script.run ? end_script() : exit_code;
}
