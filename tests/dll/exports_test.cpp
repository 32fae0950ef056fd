// The DLL's export table as hosts see it: undecorated names at fixed
// ordinals, the same in kiv.dll and in the kiv.def shipped beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "kiv_library.h"
#include "pe_image.h"

namespace kiv_test {
namespace {

struct Export {
    WORD ordinal;
    const char* name;
};

// Alphabetical order gives the first fifteen ordinals, and each later export
// keeps the ordinal it came with; hosts may import by either.
constexpr Export exports[] = {
    {1, "kiv_backward"},  {2, "kiv_can_backward"}, {3, "kiv_can_forward"},
    {4, "kiv_deletelast"}, {5, "kiv_forward"},     {6, "kiv_init"},
    {7, "kiv_initfile"},  {8, "kiv_push"},         {9, "kiv_retrieve"},
    {10, "kiv_switch"},   {11, "kiv_tab_register"}, {12, "kiv_undo"},
    {13, "kiv_undo_state"}, {14, "kiv_uninit"},    {15, "kiv_uninitfile"},
    {16, "kiv_push_bytes"}, {17, "kiv_push_edit"},
    {18, "kiv_set_restore_range"}, {19, "kiv_set_listener"}, {20, "kiv_get_state"},
    {21, "kiv_renamefile"}, {22, "kiv_mark_saved"}, {23, "kiv_panel_create"},
    {24, "kiv_set_utf8"}, {25, "kiv_last_error"},
    {26, "kiv_save"},     {27, "kiv_load"},
    {28, "kiv_version"},
};

void PrintTo(const Export& entry, std::ostream* out) {
    *out << entry.name << " @" << entry.ordinal;
}

class ExportTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_.reset(LoadLibraryA(kiv_dll_path().c_str()));
        ASSERT_TRUE(module_) << "cannot load " << kiv_dll_path();
    }
    HMODULE module() const { return module_.get(); }

private:
    UniqueModule module_;
};

class ExportByNameAndOrdinal : public ExportTableTest,
                               public ::testing::WithParamInterface<Export> {};

TEST_P(ExportByNameAndOrdinal, ResolvesToTheSameFunction) {
    const Export& entry = GetParam();
    FARPROC by_name = GetProcAddress(module(), entry.name);
    FARPROC by_ordinal = GetProcAddress(module(), MAKEINTRESOURCEA(entry.ordinal));
    ASSERT_NE(by_name, nullptr) << entry.name;
    EXPECT_EQ(by_ordinal, by_name) << entry.name << " is not at ordinal " << entry.ordinal;
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportByNameAndOrdinal, ::testing::ValuesIn(exports),
                         [](const ::testing::TestParamInfo<Export>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ExportTableTest, HoldsNothingButTheTable) {
    ExportTable table = read_export_table(module());
    EXPECT_EQ(table.module_name, "kiv.dll");
    EXPECT_EQ(table.ordinal_base, 1u);
    WORD highest = 0;
    for (const Export& entry : exports) highest = std::max(highest, entry.ordinal);
    EXPECT_EQ(table.function_count, highest);
    std::map<std::string, WORD> expected;
    for (const Export& entry : exports) expected[entry.name] = entry.ordinal;
    EXPECT_EQ(table.ordinals, expected);
}

struct DefinitionFile {
    std::string library;
    std::map<std::string, WORD> ordinals;
};

// The subset of the module-definition syntax that kiv.def uses:
// LIBRARY, EXPORTS, then "name @ordinal" lines; ';' starts a comment.
DefinitionFile parse_definition(std::istream& in) {
    DefinitionFile def;
    bool in_exports = false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string first, second;
        if (!(words >> first)) continue;
        words >> second;
        if (first == "LIBRARY") {
            def.library = second;
        } else if (first == "EXPORTS") {
            in_exports = true;
        } else if (in_exports) {
            std::string name = first.substr(0, first.find('='));
            WORD ordinal = 0;
            if (second.size() > 1 && second[0] == '@')
                ordinal = static_cast<WORD>(std::stoi(second.substr(1)));
            def.ordinals[name] = ordinal;
        }
    }
    return def;
}

TEST_F(ExportTableTest, MatchesTheDefinitionFileBesideIt) {
    std::string dll = kiv_dll_path();
    std::string def_path = dll.substr(0, dll.find_last_of("\\/") + 1) + "kiv.def";
    std::ifstream in(def_path);
    ASSERT_TRUE(in) << "cannot read " << def_path;
    DefinitionFile def = parse_definition(in);
    EXPECT_EQ(def.library, "kiv.dll");
    EXPECT_EQ(def.ordinals, read_export_table(module()).ordinals);
}

}  // namespace
}  // namespace kiv_test
