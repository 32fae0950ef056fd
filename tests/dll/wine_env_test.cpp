// What the Windows tests run in: kiv.dll where KIV_DLL says, and the ANSI
// code page that LANG selects (936 for the Chinese runs, 1252 otherwise).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kiv_library.h"

namespace kiv_test {
namespace {

TEST(TestEnvironment, KivDllLoadsFromKivDll) {
    ASSERT_FALSE(kiv_dll_path().empty()) << "KIV_DLL is not set";
    UniqueModule module(LoadLibraryA(kiv_dll_path().c_str()));
    EXPECT_TRUE(module) << kiv_dll_path();
}

TEST(TestEnvironment, AnsiCodePageFollowsLang) {
    const char* lang = std::getenv("LANG");
    ASSERT_NE(lang, nullptr);
    bool chinese = std::string(lang).rfind("zh_CN", 0) == 0;
    EXPECT_EQ(GetACP(), chinese ? 936u : 1252u) << "LANG=" << lang;
}

}  // namespace
}  // namespace kiv_test
