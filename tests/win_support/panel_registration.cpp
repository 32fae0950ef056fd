/*
 * Records the arguments of each register_tab call in one shared object; a later call overwrites
 * them, while calls keeps counting until a test resets it.
 */
#include "panel_registration.h"

namespace win_test {

TabRegistration& tab_registration() {
    static TabRegistration registration;
    return registration;
}

int KIV_CALL register_tab(const char* title, int reserved1, PanelCreateProc create, int reserved2,
                          int reserved3, HICON icon) {
    TabRegistration& registration = tab_registration();
    ++registration.calls;
    // A std::string cannot be assigned from null.
    registration.title = title ? title : "(null)";
    registration.reserved1 = reserved1;
    registration.reserved2 = reserved2;
    registration.reserved3 = reserved3;
    registration.create = create;
    registration.icon = icon;
    return TAB_REGISTER_RESULT;
}

}  // namespace win_test
