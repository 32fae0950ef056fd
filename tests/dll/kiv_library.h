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
    decltype(&kiv_retrieve) retrieve = nullptr;
    decltype(&kiv_switch) switch_to = nullptr;
    decltype(&kiv_tab_register) tab_register = nullptr;
    decltype(&kiv_undo) undo = nullptr;
    decltype(&kiv_undo_state) undo_state = nullptr;
    decltype(&kiv_uninit) uninit = nullptr;
    decltype(&kiv_uninitfile) uninitfile = nullptr;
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
