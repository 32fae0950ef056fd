// How the panel gets into the host: the tab registration and the creation of
// the dialog in the tab page that the host builds.
#include <windows.h>
#include <commctrl.h>

#include "boundary.h"
#include "library.h"
#include "panel.h"
#include "resource.h"

namespace kiv {

HWND KIV_CALL panel_create(HWND parent) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // WM_INITDIALOG runs inside this call and makes the panel's record.
    int template_id = chinese_ui ? IDD_HISTORY_PANEL_ZH : IDD_HISTORY_PANEL;
    HWND dialog = CreateDialogParamA(module_instance, MAKEINTRESOURCEA(template_id), parent,
                                     panel_dialog_proc, 0);
    panel_attach(dialog);
    return dialog;
}

}  // namespace kiv

using namespace kiv;

extern "C" int KIV_CALL kiv_tab_register(TabRegisterProc register_tab) {
    return guarded(0, [&] {
        if (!register_tab) return 0;
        // The host's own icon 129, not one of this library.
        HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_HOST_TAB));
        const char* title = chinese_ui ? "\xB2\xD9\xD7\xF7" : "Operations";  // "操作" in code page 936
        return register_tab(title, 0, panel_create, 0, 0, icon);
    });
}
