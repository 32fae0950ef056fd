// kiv_init and kiv_uninit: the language, the settings key and the column
// widths kept in it, and the one history list.
#include <windows.h>

#include <cstring>

#include "boundary.h"
#include "history.h"
#include "library.h"
#include "win_handles.h"

namespace kiv {

// Starts and stops the library. A start opens the settings key below the host's own key, loads the
// three column widths from it and starts the history list; a stop writes the widths back, closes
// the key and releases the histories. settings_key is a plain copy of the handle that open_key
// owns, so the two must be set and cleared together. While it is null, reads give their fallback
// and a stop saves no widths.
HKEY settings_key = nullptr;
int chinese_ui = 0;
std::uint32_t column_widths[3] = {40, 50, 187};

namespace {

UniqueKey open_key;  // owns settings_key

struct WidthSetting {
    const char* name;
    std::uint32_t fallback;
    std::uint32_t bound;
};

constexpr WidthSetting width_settings[3] = {
    {"width0", 40, 100},
    {"width1", 50, 100},
    {"width2", 187, 300},
};

bool is_chinese(LANGID language) {
    return language == 0x0804 || language == 0x0004 || language == 0x1004;
}

// host_key followed by "\kiv"; false when it does not fit in MAX_PATH bytes,
// since a shortened path would name some other key.
bool build_key_path(const char* host_key, char (&path)[MAX_PATH]) {
    static const char suffix[] = "\\kiv";
    std::size_t length = host_key ? std::strlen(host_key) : 0;
    // The suffix counts 5 bytes with its terminator, so a host_key of 255 bytes just fills the 260
    // of MAX_PATH and one of 256 is refused.
    if (length + sizeof suffix > sizeof path) return false;
    if (length) std::memcpy(path, host_key, length);
    std::memcpy(path + length, suffix, sizeof suffix);
    return true;
}

void open_settings_key(const char* host_key) {
    open_key.reset();  // a repeated start closes the key it opened before
    // Cleared before the early returns below, so that a failed start leaves null here and not the
    // handle just closed.
    settings_key = nullptr;
    char path[MAX_PATH];
    if (!build_key_path(host_key, path)) return;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    open_key.reset(key);
    settings_key = key;
}

}  // namespace

void read_dword_setting(const char* name, std::uint32_t* destination, std::uint32_t fallback) {
    *destination = fallback;
    if (!settings_key) return;
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExA(settings_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        *destination = value;
}

}  // namespace kiv

using namespace kiv;

extern "C" {

void* KIV_CALL kiv_init(unsigned short language, const char* host_key) {
    return guarded_change<void*>(nullptr, [&]() -> void* {
        if (is_chinese(language)) chinese_ui = 1;
        open_settings_key(host_key);
        if (settings_key) {
            for (int i = 0; i < 3; ++i) {
                const WidthSetting& setting = width_settings[i];
                read_dword_setting(setting.name, &column_widths[i], setting.fallback);
                // A stored 150 for width0 is cut to 100, while a missing value has already become
                // 40. Without a key this loop is skipped and the widths stay as they were.
                if (column_widths[i] > setting.bound) column_widths[i] = setting.bound;
            }
        }
        return start_history_list();
    });
}

void KIV_CALL kiv_uninit(void) {
    guarded_change([] {
        if (settings_key) {
            for (int i = 0; i < 3; ++i) {
                DWORD value = column_widths[i];
                RegSetValueExA(settings_key, width_settings[i].name, 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&value), sizeof value);
            }
            open_key.reset();
            // Null once the key is closed, so that a second stop does not write through the old
            // handle.
            settings_key = nullptr;
        }
        release_all_histories();
    });
}

}  // extern "C"
