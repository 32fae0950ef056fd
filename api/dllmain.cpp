#include <windows.h>

#include "library.h"
#include "panel.h"

#if defined(__GLIBCXX__)
// The statically linked C++ run-time keeps an emergency exception pool in the
// host's heap; it gives it back only when asked.
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    kiv::library().module_instance = instance;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    // FreeLibrary with a panel alive: its windows stay with the host, kiv's
    // code does not. At process exit they go with the process.
    if (reason == DLL_PROCESS_DETACH && !reserved) kiv::panel_unload();
#if defined(__GLIBCXX__)
    // Only on FreeLibrary: a host that reloads kiv must not lose the pool each
    // time. At process exit the heap goes anyway.
    if (reason == DLL_PROCESS_DETACH && !reserved) __gnu_cxx::__freeres();
#endif
    return TRUE;
}
