// Registry keys below HKEY_CURRENT_USER\Software\kivtest that live for one
// test: removed before the test (a crashed run may have left them) and after.
#pragma once
#include <windows.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kiv_test {

class ScratchKey {
public:
    // Named after the running test, and suffix when there are several.
    explicit ScratchKey(const std::string& suffix = "");
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // What a host passes to kiv_init.
    const std::string& host_key() const { return path_; }
    // Where kiv keeps its settings for that host_key.
    std::string settings() const { return path_ + "\\kiv"; }

private:
    std::string path_;
};

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const RegistryValue& other) const {
        return type == other.type && data == other.data;
    }
};

// For gtest's messages: the type, and the number when it is a DWORD.
void PrintTo(const RegistryValue& value, std::ostream* out);

RegistryValue dword_value(DWORD value);

bool key_exists(const std::string& path);
// Creates the key when needed; false when the value cannot be written.
bool write_value(const std::string& path, const char* name, const RegistryValue& value);
// Every value of the key; empty when it does not exist.
std::map<std::string, RegistryValue> read_values(const std::string& path);
DWORD subkey_count(const std::string& path);

}  // namespace kiv_test
