// A file name of this test process's own in the temporary folder.
#pragma once
#include <windows.h>

#include <string>

namespace kiv_test {

inline std::string temp_file(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "kiv-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

}  // namespace kiv_test
