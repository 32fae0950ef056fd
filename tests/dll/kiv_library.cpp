/*
 * Loads the DLL named by the KIV_DLL environment variable and fills a KivLibrary with its exported
 * functions, so that tests call it through pointers as a host would. load_kiv reports trouble
 * through its error text, and unload_kiv drops the handle and the pointers together.
 */
#include "kiv_library.h"

#include <cstdlib>

namespace kiv_test {

std::string kiv_dll_path() {
    const char* path = std::getenv("KIV_DLL");
    return path ? path : "";
}

bool load_kiv(KivLibrary& kiv, std::string& error) {
    std::string path = kiv_dll_path();
    if (path.empty()) {
        error = "KIV_DLL is not set";
        return false;
    }
    kiv = KivLibrary{};
    kiv.module.reset(LoadLibraryA(path.c_str()));
    if (!kiv.module) {
        error = "LoadLibraryA(" + path + ") failed with error " + std::to_string(GetLastError());
        return false;
    }
    HMODULE m = kiv.module.get();
    bool complete = true;
    // The target type comes from the member itself. A missing export does not stop the search, so
    // the error lists every absent name, joined by commas.
    auto resolve = [&](auto& function, const char* name) {
        function = export_named<std::remove_reference_t<decltype(function)>>(m, name);
        if (!function) {
            error += std::string(error.empty() ? "" : ", ") + name + " is not exported";
            complete = false;
        }
    };
    resolve(kiv.backward, "kiv_backward");
    resolve(kiv.can_backward, "kiv_can_backward");
    resolve(kiv.can_forward, "kiv_can_forward");
    resolve(kiv.deletelast, "kiv_deletelast");
    resolve(kiv.forward, "kiv_forward");
    resolve(kiv.init, "kiv_init");
    resolve(kiv.initfile, "kiv_initfile");
    resolve(kiv.push, "kiv_push");
    resolve(kiv.push_bytes, "kiv_push_bytes");
    resolve(kiv.push_edit, "kiv_push_edit");
    resolve(kiv.save, "kiv_save");
    resolve(kiv.load, "kiv_load");
    resolve(kiv.retrieve, "kiv_retrieve");
    resolve(kiv.switch_to, "kiv_switch");
    resolve(kiv.tab_register, "kiv_tab_register");
    resolve(kiv.undo, "kiv_undo");
    resolve(kiv.undo_state, "kiv_undo_state");
    resolve(kiv.uninit, "kiv_uninit");
    resolve(kiv.uninitfile, "kiv_uninitfile");
    resolve(kiv.set_restore_range, "kiv_set_restore_range");
    resolve(kiv.set_listener, "kiv_set_listener");
    resolve(kiv.get_state, "kiv_get_state");
    resolve(kiv.renamefile, "kiv_renamefile");
    resolve(kiv.mark_saved, "kiv_mark_saved");
    resolve(kiv.panel_create, "kiv_panel_create");
    resolve(kiv.set_utf8, "kiv_set_utf8");
    resolve(kiv.last_error, "kiv_last_error");
    resolve(kiv.version, "kiv_version");
    // When this is false the module is still held by kiv, with null in the members that were not
    // found.
    return complete;
}

// The lookup by module name takes no reference of its own; it finds nothing only once the last
// reference to kiv.dll is gone.
bool unload_kiv(KivLibrary& kiv) {
    kiv = KivLibrary{};
    return GetModuleHandleA("kiv.dll") == nullptr;
}

}  // namespace kiv_test
