// Library-wide state of the DLL outside the engine: the module, the language
// and the panel's column widths with the registry key that keeps them.
#pragma once
#include <windows.h>

#include <cstdint>

namespace kiv {

extern HINSTANCE module_instance;
extern HKEY settings_key;
extern int chinese_ui;  // 0 or 1; only kiv_init sets it, and only ever to 1
extern std::uint32_t column_widths[3];

}  // namespace kiv
