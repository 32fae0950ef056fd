// What a loaded module's PE headers say: its export table, and a way to
// redirect one of its imports so that a test sees the calls it makes.
#pragma once
#include <windows.h>

#include <map>
#include <string>

namespace kiv_test {

struct ExportTable {
    std::string module_name;               // the name the table gives the module
    DWORD ordinal_base = 0;
    DWORD function_count = 0;               // ordinals base .. base+count-1, some may be empty
    std::map<std::string, WORD> ordinals;   // by export name
};

ExportTable read_export_table(HMODULE module);

// Points module's import of function (from dll, by name) at replacement.
// Returns the address it called before, null when module does not import it.
void* redirect_import(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace kiv_test
