// The interface language that kiv_init picks from the host's LANGID, as the
// host sees it: the title that kiv_tab_register offers for the panel's tab.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kiv_fixture.h"
#include "scratch_key.h"

namespace kiv_test {
namespace {

const std::string english_title = "Operations";
const std::string chinese_title = "\xB2\xD9\xD7\xF7";  // code page 936

std::vector<std::string> offered_titles;

int KIV_CALL record_tab(const char* title, int, PanelCreateProc, int, int, HICON) {
    offered_titles.push_back(title ? title : "<null>");
    return 5;
}

struct LanguageCase {
    const char* label;
    std::vector<unsigned short> languages;  // given to kiv_init in turn
    const std::string* title;
};

void PrintTo(const LanguageCase& language, std::ostream* out) { *out << language.label; }

class TabTitle : public FreshKiv, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(TabTitle, FollowsTheLanguagesGivenToInit) {
    ScratchKey key;
    for (unsigned short language : GetParam().languages)
        ASSERT_NE(kiv.init(language, key.host_key().c_str()), nullptr);
    offered_titles.clear();
    EXPECT_EQ(kiv.tab_register(&record_tab), 5);
    EXPECT_EQ(offered_titles, std::vector<std::string>{*GetParam().title});
    kiv.uninit();
}

// The whole LANGID is compared, and once Chinese the library stays Chinese.
INSTANTIATE_TEST_SUITE_P(
    Languages, TabTitle,
    ::testing::Values(LanguageCase{"chinese_prc", {0x0804}, &chinese_title},
                      LanguageCase{"chinese_neutral", {0x0004}, &chinese_title},
                      LanguageCase{"chinese_singapore", {0x1004}, &chinese_title},
                      LanguageCase{"chinese_taiwan", {0x0404}, &english_title},
                      LanguageCase{"chinese_hong_kong", {0x0C04}, &english_title},
                      LanguageCase{"english", {0x0409}, &english_title},
                      LanguageCase{"neutral", {0x0000}, &english_title},
                      LanguageCase{"chinese_then_english", {0x0804, 0x0409}, &chinese_title},
                      LanguageCase{"english_then_chinese", {0x0409, 0x0004}, &chinese_title}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        return std::string(info.param.label);
    });

}  // namespace
}  // namespace kiv_test
