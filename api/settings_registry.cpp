// The settings store on the registry: host_key\kiv below HKEY_CURRENT_USER.
#include <windows.h>

#include "settings.h"

namespace kiv {

namespace {
// The store is the open key itself.
HKEY key_of(SettingsStore& store) { return reinterpret_cast<HKEY>(&store); }
}  // namespace

// Creates the key when it does not exist yet, so null means that the registry call failed. The
// pointer inside the result addresses no object: it is the HKEY itself, which key_of casts back.
SettingsKey open_settings(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return SettingsKey(reinterpret_cast<SettingsStore*>(key));
}

void close_settings(SettingsStore* store) {
    if (store) RegCloseKey(key_of(*store));
}

// Sets *value only when it returns true, so a default the caller put there survives a failure. A
// value stored under this name with a type other than REG_DWORD counts as a failure too.
bool read_setting(SettingsStore& store, const char* name, std::uint32_t* value) {
    DWORD number = 0, type = 0, size = sizeof number;
    if (RegQueryValueExA(key_of(store), name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof number)
        return false;
    *value = number;
    return true;
}

void write_setting(SettingsStore& store, const char* name, std::uint32_t value) {
    DWORD number = value;
    RegSetValueExA(key_of(store), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

}  // namespace kiv
