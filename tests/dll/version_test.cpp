// kiv.dll's version agrees with the kiv.h it was built with, wherever a host
// or a tool reads it: the kiv_version export, the version resource that
// Explorer's Details and installers' file-version rules read, and the image
// version of the PE header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv_library.h"

namespace kiv_test {
namespace {

// Built from the macros of kiv.h, so the expected strings follow a version change by themselves.
const std::string header_version = std::to_string(KIV_VERSION_MAJOR) + "." +
                                   std::to_string(KIV_VERSION_MINOR) + "." +
                                   std::to_string(KIV_VERSION_PATCH);

TEST(Version, PacksTheHeadersParts) {
    // Version 2.1.3 packs to 0x020103: major above bit 15, minor in bits 8 to 15, patch in bits 0
    // to 7. A minor or patch over 255 would fail here, since the masks keep eight bits.
    EXPECT_EQ(KIV_VERSION >> 16, KIV_VERSION_MAJOR);
    EXPECT_EQ((KIV_VERSION >> 8) & 0xFF, KIV_VERSION_MINOR);
    EXPECT_EQ(KIV_VERSION & 0xFF, KIV_VERSION_PATCH);
    static_assert(KIV_VERSION >= KIV_MAKE_VERSION(2, 0, 0), "the version a preprocessor compares");
}

// Thread entry point; answer points to an unsigned that has to outlive the thread. A missing
// export is reported as 0, which differs from the real version because that is at least 2.0.0.
DWORD WINAPI ask_version(void* answer) {
    auto* result = static_cast<unsigned*>(answer);
    HMODULE module = GetModuleHandleA("kiv.dll");
    auto version = reinterpret_cast<decltype(&kiv_version)>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(module, "kiv_version")));
    *result = version ? version() : 0;
    return 0;
}

// By name and by its ordinal, before kiv_init, and from a thread that is
// not the one that started kiv.
TEST(Version, ExportAnswersWithTheHeadersVersion) {
    KivLibrary kiv;
    std::string error;
    ASSERT_TRUE(load_kiv(kiv, error)) << error;
    FARPROC by_ordinal = GetProcAddress(kiv.module.get(), MAKEINTRESOURCEA(28));
    // Equal addresses show that ordinal 28 and the name lead to the same function.
    EXPECT_EQ(reinterpret_cast<void*>(by_ordinal), reinterpret_cast<void*>(kiv.version));
    EXPECT_EQ(kiv.version(), unsigned(KIV_VERSION));

    ASSERT_TRUE(kiv.init(0x0409, nullptr));
    unsigned from_thread = 0;
    HANDLE thread = CreateThread(nullptr, 0, ask_version, &from_thread, 0, nullptr);
    ASSERT_TRUE(thread);
    // from_thread lives on this stack, so the thread must have ended before it is read or goes out
    // of scope.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(from_thread, unsigned(KIV_VERSION));
    kiv.uninit();
}

// Reads the version resource from the DLL file, without going through load_kiv. SetUp copies the
// whole resource into info_, and fixed and text return pointers into that buffer, valid as long as
// the fixture.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dll = kiv_dll_path();
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
        ASSERT_NE(size, 0u) << dll << " has no version resource";
        info_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, info_.data()));
    }

    const VS_FIXEDFILEINFO* fixed() {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueA(info_.data(), "\\", &value, &size) || size < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // One of the U.S. English strings; null when it is missing.
    const char* text(const std::string& name) {
        void* value = nullptr;
        UINT size = 0;
        std::string path = "\\StringFileInfo\\040904B0\\" + name;
        if (!VerQueryValueA(info_.data(), path.c_str(), &value, &size)) return nullptr;
        // An entry with no characters gives an empty string, so null means the entry was not
        // found.
        return size ? static_cast<const char*>(value) : "";
    }

private:
    std::vector<char> info_;
};

TEST_F(VersionResource, FixedPartCarriesTheVersion) {
    const VS_FIXEDFILEINFO* info = fixed();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first: 2.1.3 gives 0x00020001 here and 0x00030000 below, the
    // fourth part being 0.
    const DWORD high = MAKELONG(KIV_VERSION_MINOR, KIV_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, KIV_VERSION_PATCH);
    EXPECT_EQ(info->dwFileVersionMS, high);
    EXPECT_EQ(info->dwFileVersionLS, low);
    EXPECT_EQ(info->dwProductVersionMS, high);
    EXPECT_EQ(info->dwProductVersionLS, low);
    EXPECT_EQ(info->dwFileType, DWORD(VFT_DLL));
    // Flags count only where the mask marks them as valid.
    EXPECT_EQ(info->dwFileFlags & info->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";
}

TEST_F(VersionResource, StringsNameTheProductAndItsVersion) {
    struct Expected {
        const char* name;
        std::string value;
    };
    const Expected strings[] = {
        {"ProductName", "kiv"},
        {"OriginalFilename", "kiv.dll"},
        {"InternalName", "kiv"},
        {"FileVersion", header_version},
        {"ProductVersion", header_version},
        {"CompanyName", ""},
    };
    for (const Expected& entry : strings) {
        const char* value = text(entry.name);
        ASSERT_NE(value, nullptr) << entry.name << " is missing";
        EXPECT_EQ(value, entry.value) << entry.name;
    }
    const char* description = text("FileDescription");
    ASSERT_NE(description, nullptr);
    EXPECT_NE(std::string(description).find("kiv"), std::string::npos) << description;
}

TEST(Version, ImageVersionIsTheMajorAndMinor) {
    KivLibrary kiv;
    std::string error;
    ASSERT_TRUE(load_kiv(kiv, error)) << error;
    auto* base = reinterpret_cast<const unsigned char*>(kiv.module.get());
    // A module handle is the address where the image is mapped, so the headers can be read in
    // place: e_lfanew is the offset from there to the PE header. The image version has just two
    // parts, so patch is not compared.
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->OptionalHeader.MajorImageVersion, KIV_VERSION_MAJOR);
    EXPECT_EQ(nt->OptionalHeader.MinorImageVersion, KIV_VERSION_MINOR);
}

}  // namespace
}  // namespace kiv_test
