/*
 * Locates the export and import directories of a loaded module by adding relative virtual
 * addresses (RVAs) to its module handle, which is the address the image is mapped at.
 * read_export_table copies what it finds into an ExportTable, while redirect_import overwrites one
 * slot of the module's import address table and hands back the former address. Both treat a
 * directory with a zero RVA as absent.
 */
#include "pe_image.h"

// The headers of a module loaded in this process: PE32 in a 32-bit test,
// PE32+ in a 64-bit one, the windows.h structures of the build.

#include <cstring>

namespace kiv_test {

namespace {

const BYTE* image_base(HMODULE module) { return reinterpret_cast<const BYTE*>(module); }

const IMAGE_DATA_DIRECTORY& data_directory(HMODULE module, int entry) {
    const BYTE* base = image_base(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[entry];
}

template <class T>
T* at(HMODULE module, DWORD rva) {
    // An RVA counts from the image base in memory, so this suits a loaded image and not the raw
    // bytes of a file.
    return reinterpret_cast<T*>(const_cast<BYTE*>(image_base(module)) + rva);
}

}  // namespace

ExportTable read_export_table(HMODULE module) {
    ExportTable table;
    const IMAGE_DATA_DIRECTORY& entry = data_directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!entry.VirtualAddress) return table;
    auto directory = at<const IMAGE_EXPORT_DIRECTORY>(module, entry.VirtualAddress);
    table.module_name = at<const char>(module, directory->Name);
    table.ordinal_base = directory->Base;
    table.function_count = directory->NumberOfFunctions;
    auto names = at<const DWORD>(module, directory->AddressOfNames);
    auto indices = at<const WORD>(module, directory->AddressOfNameOrdinals);
    // The two arrays run in parallel, and an index counts from zero: with base 1, index 2 is
    // stored as ordinal 3.
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        table.ordinals[at<const char>(module, names[i])] =
            static_cast<WORD>(indices[i] + directory->Base);
    return table;
}

void* redirect_import(HMODULE module, const char* dll, const char* function, void* replacement) {
    const IMAGE_DATA_DIRECTORY& entry = data_directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!entry.VirtualAddress) return nullptr;
    for (auto import = at<const IMAGE_IMPORT_DESCRIPTOR>(module, entry.VirtualAddress);
         import->Name; ++import) {
        if (_stricmp(at<const char>(module, import->Name), dll) != 0) continue;
        // The loader has overwritten FirstThunk with addresses, so the names come from
        // OriginalFirstThunk, whose entries stand at the same positions.
        auto names = at<const IMAGE_THUNK_DATA>(module, import->OriginalFirstThunk);
        auto slots = at<IMAGE_THUNK_DATA>(module, import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto by_name = at<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0)
                continue;
            DWORD protection = 0;
            // The slot may lie in a read-only page, so it is made writable for the write and then
            // given its old protection back. A refusal returns null, as a missing import does.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &protection))
                return nullptr;
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

}  // namespace kiv_test
