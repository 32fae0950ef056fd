// How the panel gets into the host: the tab registration and the creation of
// the dialog in the tab page that the host builds.
#include <windows.h>
#include <commctrl.h>

#include "boundary.h"
#include "library.h"
#include "panel.h"
#include "resource.h"

namespace kiv {

namespace {

HWND create_panel_dialog(HWND parent) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // WM_INITDIALOG runs inside this call and makes the panel's record.
    const Library& lib = library();
    int template_id = lib.chinese_ui ? IDD_HISTORY_PANEL_ZH : IDD_HISTORY_PANEL;
    HWND dialog = CreateDialogParamA(static_cast<HINSTANCE>(lib.module_instance),
                                     MAKEINTRESOURCEA(template_id), parent, panel_dialog_proc, 0);
    panel_attach(dialog);
    return dialog;
}

}  // namespace

// Only on the thread that started the library (any thread while it is
// stopped): kiv's calls send the panel's windows messages, and a message
// sent to a window of another thread waits until that thread takes it, for
// ever once that thread no longer pumps.
HWND KIV_CALL panel_create(HWND parent) {
    return guarded(static_cast<HWND>(nullptr), [&] { return create_panel_dialog(parent); });
}

int register_panel_tab(TabRegisterProc register_tab) {
    if (!register_tab) return 0;
    // The host's own icon 129, not one of this library.
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_HOST_TAB));
    const char* title = library().chinese_ui ? "\xB2\xD9\xD7\xF7" : "Operations";  // "操作" in code page 936
    return register_tab(title, 0, panel_create, 0, 0, icon);
}

}  // namespace kiv
