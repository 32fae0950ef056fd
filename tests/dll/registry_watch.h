// Records the registry calls that kiv.dll makes, by pointing its imports of
// RegCreateKeyExA, RegCloseKey and RegSetValueExA at recording wrappers that
// then do the real work.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kiv_test {

struct KeyCreation {
    HKEY parent;
    std::string path;
    DWORD options;
    REGSAM access;
    LSTATUS status;
    HKEY key;  // null unless status is ERROR_SUCCESS
};

struct ValueWrite {
    HKEY key;
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

struct RegistryCalls {
    std::vector<KeyCreation> created;
    std::vector<HKEY> closed;
    std::vector<ValueWrite> written;
};

// Starts recording, with an empty record, the calls of the kiv.dll mapped at
// module; false when it does not import all three functions.
bool watch_registry(HMODULE module);
const RegistryCalls& registry_calls();

}  // namespace kiv_test
