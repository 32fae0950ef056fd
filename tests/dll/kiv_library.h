// A freshly loaded kiv.dll (the one KIV_DLL names) with its exports resolved
// by name. Loading it anew gives a library in its load-time state.
#pragma once
#include <windows.h>

#include <string>

#include "kiv.h"
#include "win_handles.h"

namespace kiv_test {

using UniqueModule = kiv::UniqueHandle<HMODULE, &::FreeLibrary>;

struct KivLibrary {
    UniqueModule module;
    decltype(&kiv_backward) backward = nullptr;
    decltype(&kiv_can_backward) can_backward = nullptr;
    decltype(&kiv_can_forward) can_forward = nullptr;
    decltype(&kiv_deletelast) deletelast = nullptr;
    decltype(&kiv_forward) forward = nullptr;
    decltype(&kiv_init) init = nullptr;
    decltype(&kiv_initfile) initfile = nullptr;
    decltype(&kiv_push) push = nullptr;
    decltype(&kiv_push_bytes) push_bytes = nullptr;
    decltype(&kiv_push_edit) push_edit = nullptr;
    decltype(&kiv_retrieve) retrieve = nullptr;
    decltype(&kiv_switch) switch_to = nullptr;
    decltype(&kiv_tab_register) tab_register = nullptr;
    decltype(&kiv_undo) undo = nullptr;
    decltype(&kiv_undo_state) undo_state = nullptr;
    decltype(&kiv_uninit) uninit = nullptr;
    decltype(&kiv_uninitfile) uninitfile = nullptr;
    decltype(&kiv_set_restore_range) set_restore_range = nullptr;
    decltype(&kiv_set_listener) set_listener = nullptr;
    decltype(&kiv_get_state) get_state = nullptr;
    decltype(&kiv_renamefile) renamefile = nullptr;
    decltype(&kiv_mark_saved) mark_saved = nullptr;
    decltype(&kiv_panel_create) panel_create = nullptr;
    decltype(&kiv_set_utf8) set_utf8 = nullptr;
    decltype(&kiv_last_error) last_error = nullptr;
    decltype(&kiv_save) save = nullptr;
    decltype(&kiv_load) load = nullptr;
    decltype(&kiv_version) version = nullptr;
};

// Windows path of the kiv.dll under test; empty when KIV_DLL is not set.
std::string kiv_dll_path();

// Loads kiv.dll and resolves every export; on failure returns false and says
// why in error.
bool load_kiv(KivLibrary& kiv, std::string& error);

// Unloads kiv.dll; false when the module stays mapped.
bool unload_kiv(KivLibrary& kiv);

template <class Function>
Function export_named(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace kiv_test
