/*
 * Swaps three registry imports of a module for wrappers that log each call in one shared record
 * and forward it. watch_registry comes first, emptying the record before it redirects;
 * registry_calls then returns that same live record. The wrappers call through the test program's
 * own imports, so they do not re-enter themselves.
 */
#include "registry_watch.h"

#include "pe_image.h"

namespace kiv_test {

namespace {

RegistryCalls calls;

LSTATUS WINAPI create_key(HKEY parent, LPCSTR path, DWORD reserved, LPSTR key_class,
                          DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                          PHKEY result, LPDWORD disposition) {
    LSTATUS status = RegCreateKeyExA(parent, path, reserved, key_class, options, access,
                                     security, result, disposition);
    // *result is read only on success; a failed creation is still logged, with a null key.
    calls.created.push_back({parent, path ? path : "", options, access, status,
                             status == ERROR_SUCCESS ? *result : nullptr});
    return status;
}

LSTATUS WINAPI close_key(HKEY key) {
    calls.closed.push_back(key);
    return RegCloseKey(key);
}

LSTATUS WINAPI set_value(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                         DWORD size) {
    // Null data is logged as an empty vector, whatever size says.
    calls.written.push_back(
        {key, name ? name : "", type, std::vector<BYTE>(data, data + (data ? size : 0))});
    return RegSetValueExA(key, name, reserved, type, data, size);
}

}  // namespace

bool watch_registry(HMODULE module) {
    calls = RegistryCalls{};
    bool create = redirect_import(module, "advapi32.dll", "RegCreateKeyExA",
                                  reinterpret_cast<void*>(&create_key));
    bool close = redirect_import(module, "advapi32.dll", "RegCloseKey",
                                 reinterpret_cast<void*>(&close_key));
    bool set = redirect_import(module, "advapi32.dll", "RegSetValueExA",
                               reinterpret_cast<void*>(&set_value));
    // Combined only here, so one miss does not stop the other redirections.
    return create && close && set;
}

const RegistryCalls& registry_calls() { return calls; }

}  // namespace kiv_test
