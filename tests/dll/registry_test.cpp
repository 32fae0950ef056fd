// kiv_init and kiv_uninit against the real registry: the settings key
// HKEY_CURRENT_USER\<host_key>\kiv, its three widths, and the lifecycle of
// the key handle and of the history list.
#include <gtest/gtest.h>

#include <map>

#include "kiv_fixture.h"
#include "recording_host.h"
#include "registry_watch.h"
#include "scratch_key.h"

namespace kiv_test {
namespace {

using Values = std::map<std::string, RegistryValue>;

constexpr unsigned short ENGLISH = 0x0409;

// The whole set of values a settings key should hold. Tests compare it with read_values as a map,
// so a missing or an extra value fails as well as a wrong one.
Values widths(DWORD width0, DWORD width1, DWORD width2) {
    return {{"width0", dword_value(width0)},
            {"width1", dword_value(width1)},
            {"width2", dword_value(width2)}};
}

const Values default_widths = widths(40, 50, 187);

HostBlock host_block(std::size_t size) { return patterned_block(size, 0); }

// Adds a record of kiv's registry calls to a freshly loaded kiv. The watch has to be in place
// before a test calls kiv.init, or the creation of the key would go unrecorded.
class Settings : public FreshKiv {
protected:
    void SetUp() override {
        FreshKiv::SetUp();
        // A failed ASSERT in FreshKiv::SetUp returns from that function only, so without this
        // check the next line would use a module that may not be loaded.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(watch_registry(kiv.module.get()));
    }
    const RegistryCalls& calls() const { return registry_calls(); }
};

TEST_F(Settings, UninitWritesTheDefaultsIntoHostKeyKiv) {
    ScratchKey key;
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    ASSERT_EQ(calls().created.size(), 1u);
    const KeyCreation& opened = calls().created[0];
    EXPECT_EQ(opened.parent, HKEY_CURRENT_USER);
    EXPECT_EQ(opened.path, key.settings());
    EXPECT_EQ(opened.options, static_cast<DWORD>(REG_OPTION_NON_VOLATILE));
    EXPECT_EQ(opened.access, static_cast<REGSAM>(KEY_ALL_ACCESS));
    ASSERT_EQ(opened.status, ERROR_SUCCESS);
    EXPECT_TRUE(calls().written.empty()) << "kiv_init writes nothing";

    kiv.uninit();
    EXPECT_EQ(read_values(key.settings()), default_widths);
    EXPECT_EQ(subkey_count(key.settings()), 0u);
    ASSERT_EQ(calls().written.size(), 3u);
    // The recorded calls show what the values alone cannot: that the widths went through the
    // handle kiv_init opened, one write each, width0 first.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls().written[i].key, opened.key);
        EXPECT_EQ(calls().written[i].name, "width" + std::to_string(i)) << "written in order";
    }
    // Comparing the whole list also proves that the handle was closed just once.
    EXPECT_EQ(calls().closed, std::vector<HKEY>{opened.key});
}

// One value put in the registry before kiv_init, and all three widths expected there after
// kiv_uninit.
struct StoredWidth {
    const char* name;
    DWORD stored;
    Values read;  // as kiv_uninit writes back what kiv_init read
};

void PrintTo(const StoredWidth& width, std::ostream* out) {
    *out << width.name << " = " << width.stored;
}

class StoredWidthIsBounded : public Settings,
                             public ::testing::WithParamInterface<StoredWidth> {};

// The widths kiv holds are not read directly: kiv_init reads the stored one, kiv_uninit writes all
// three back, and the registry then shows what was kept. A width2 of 301 comes back as 300, one of
// 15 as the default 187, and the two widths not stored come back as their defaults.
TEST_P(StoredWidthIsBounded, WhenRead) {
    const StoredWidth& width = GetParam();
    ScratchKey key;
    ASSERT_TRUE(write_value(key.settings(), width.name, dword_value(width.stored)));
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.uninit();
    EXPECT_EQ(read_values(key.settings()), width.read)
        << width.name << " stored as " << width.stored;
}

// The bounds compare unsigned: a huge value is not a negative one. A width
// too narrow to show its column (below 16) is read as the default, so a
// stored 0 is never written back.
INSTANTIATE_TEST_SUITE_P(
    Widths, StoredWidthIsBounded,
    ::testing::Values(StoredWidth{"width0", 0, widths(40, 50, 187)},
                      StoredWidth{"width0", 15, widths(40, 50, 187)},
                      StoredWidth{"width0", 16, widths(16, 50, 187)},
                      StoredWidth{"width0", 100, widths(100, 50, 187)},
                      StoredWidth{"width0", 101, widths(100, 50, 187)},
                      StoredWidth{"width0", 150, widths(100, 50, 187)},
                      StoredWidth{"width0", 4294967295u, widths(100, 50, 187)},
                      StoredWidth{"width1", 0, widths(40, 50, 187)},
                      StoredWidth{"width1", 1, widths(40, 50, 187)},
                      StoredWidth{"width1", 150, widths(40, 100, 187)},
                      StoredWidth{"width1", 0x80000000u, widths(40, 100, 187)},
                      StoredWidth{"width2", 15, widths(40, 50, 187)},
                      StoredWidth{"width2", 20, widths(40, 50, 20)},
                      StoredWidth{"width2", 300, widths(40, 50, 300)},
                      StoredWidth{"width2", 301, widths(40, 50, 300)},
                      StoredWidth{"width2", 500, widths(40, 50, 300)},
                      StoredWidth{"width2", 4294967295u, widths(40, 50, 300)}),
    [](const ::testing::TestParamInfo<StoredWidth>& info) {
        // gtest wants unique names made of letters, digits and underscores; joining both fields
        // gives, for example, width0_101, while the name alone would repeat.
        return std::string(info.param.name) + "_" + std::to_string(info.param.stored);
    });

// A stored value whose type or byte count is not that of a REG_DWORD.
struct MalformedWidth {
    const char* label;
    const char* name;
    RegistryValue stored;
};

// Takes type and bytes as they are, so that the two can disagree, such as a REG_DWORD of two
// bytes.
RegistryValue raw_value(DWORD type, std::vector<BYTE> data) { return {type, std::move(data)}; }

void PrintTo(const MalformedWidth& width, std::ostream* out) { *out << width.label; }

class MalformedWidthGivesItsDefault : public Settings,
                                      public ::testing::WithParamInterface<MalformedWidth> {};

// A malformed value must neither stop kiv_init nor spoil the other widths. kiv_uninit then
// replaces it with a proper DWORD holding the default, which is why the expected set has no trace
// of the malformed one.
TEST_P(MalformedWidthGivesItsDefault, WhenRead) {
    const MalformedWidth& width = GetParam();
    ScratchKey key;
    Values expected = default_widths;
    // When width0 is itself the malformed value it cannot serve as the neighbour, and the expected
    // set stays at the defaults.
    if (std::string(width.name) != "width0") {
        // A well-formed neighbour is still read.
        ASSERT_TRUE(write_value(key.settings(), "width0", dword_value(30)));
        // 30 lies between the bounds 16 and 100 for width0, so it comes back unchanged and differs
        // from the default 40.
        expected["width0"] = dword_value(30);
    }
    ASSERT_TRUE(write_value(key.settings(), width.name, width.stored));

    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.uninit();
    EXPECT_EQ(read_values(key.settings()), expected);
}

// Most of these hold 30 in some form. That is a width within the bounds but no column's default,
// so a reader that ignored the type or the size would give itself away.
INSTANTIATE_TEST_SUITE_P(
    Widths, MalformedWidthGivesItsDefault,
    ::testing::Values(
        MalformedWidth{"string", "width1", raw_value(REG_SZ, {'3', '0', 0})},
        MalformedWidth{"empty_string", "width1", raw_value(REG_SZ, {0})},
        MalformedWidth{"binary_of_four_bytes", "width2", raw_value(REG_BINARY, {30, 0, 0, 0})},
        MalformedWidth{"qword", "width2", raw_value(REG_QWORD, {30, 0, 0, 0, 0, 0, 0, 0})},
        MalformedWidth{"big_endian_dword", "width1",
                       raw_value(REG_DWORD_BIG_ENDIAN, {0, 0, 0, 30})},
        MalformedWidth{"dword_of_two_bytes", "width1", raw_value(REG_DWORD, {30, 0})},
        MalformedWidth{"dword_of_eight_bytes", "width2",
                       raw_value(REG_DWORD, {30, 0, 0, 0, 0, 0, 0, 0})},
        MalformedWidth{"width0_as_string", "width0", raw_value(REG_SZ, {'9', 0})}),
    [](const ::testing::TestParamInfo<MalformedWidth>& info) {
        // The label becomes part of the test's name, so it has to be unique and free of spaces and
        // punctuation other than underscores.
        return std::string(info.param.label);
    });

// A path of exactly 260 bytes with "\kiv" and its zero is used; one byte more
// opens nothing rather than a shortened path, which would be another key.
std::string host_key_of_length(const ScratchKey& key, std::size_t length) {
    // Pads a subkey of the scratch key with the letter k until the whole path has length
    // characters. length must be at least the size of the prefix, or the unsigned subtraction
    // below wraps around.
    std::string path = key.host_key() + "\\";
    return path + std::string(length - path.size(), 'k');
}

TEST_F(Settings, LongestHostKeyThatFitsIsUsed) {
    ScratchKey key;
    // 255 characters, 4 for "\kiv" and 1 for the zero make exactly 260.
    std::string host_key = host_key_of_length(key, 255);
    ASSERT_NE(kiv.init(ENGLISH, host_key.c_str()), nullptr);
    kiv.uninit();
    EXPECT_EQ(read_values(host_key + "\\kiv"), default_widths);
}

TEST_F(Settings, TooLongHostKeyOpensNoKeyButStartsTheLibrary) {
    ScratchKey key;
    // One character more makes 256 + 4 + 1 = 261, which no longer fits.
    std::string host_key = host_key_of_length(key, 256);
    ASSERT_NE(kiv.init(ENGLISH, host_key.c_str()), nullptr);
    // No attempt at all is expected here, whereas the null and empty host keys may lead to
    // attempts that fail.
    EXPECT_TRUE(calls().created.empty());

    // Registering a file and pushing to it shows that the history works without a settings key.
    kiv.initfile("doc.txt", 1, nullptr, nullptr);
    HostBlock block = host_block(16);
    EXPECT_EQ(kiv.push(1, "typing", block.get()), 1);
    kiv.uninit();
    EXPECT_TRUE(calls().written.empty());
    EXPECT_TRUE(calls().closed.empty());
    EXPECT_FALSE(key_exists(key.host_key())) << "something was written below the scratch key";
}

// Their key path would be "\kiv", which the registry refuses.
TEST_F(Settings, NullOrEmptyHostKeyOpensNoKey) {
    for (const char* host_key : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_NE(kiv.init(ENGLISH, host_key), nullptr);
        kiv.uninit();
    }
    // An attempt to create the key is allowed as long as the registry refused it. After a refusal
    // there is no handle, so nothing may be written or closed.
    for (const KeyCreation& creation : calls().created)
        EXPECT_NE(creation.status, ERROR_SUCCESS) << creation.path;
    EXPECT_TRUE(calls().written.empty());
    EXPECT_TRUE(calls().closed.empty());
    // Guards against a path that lost its leading backslash and landed directly below
    // HKEY_CURRENT_USER.
    EXPECT_FALSE(key_exists("kiv"));
}

// A second kiv_init without a kiv_uninit between returns the same list but moves to the new
// settings key. The handle of the first key is closed during that call, so none leaks.
TEST_F(Settings, RepeatedInitKeepsTheListAndClosesTheKeyItOpenedBefore) {
    ScratchKey first("first"), second("second");
    ASSERT_TRUE(write_value(first.settings(), "width0", dword_value(10)));
    void* list = kiv.init(ENGLISH, first.host_key().c_str());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(kiv.init(ENGLISH, second.host_key().c_str()), list);
    ASSERT_EQ(calls().created.size(), 2u);
    EXPECT_EQ(calls().closed, std::vector<HKEY>{calls().created[0].key});

    kiv.uninit();
    // The list of closed handles is cumulative: the first key's entry is from the second kiv_init,
    // the second's from kiv_uninit.
    EXPECT_EQ(calls().closed, (std::vector<HKEY>{calls().created[0].key, calls().created[1].key}));
    EXPECT_EQ(read_values(second.settings()), default_widths) << "widths read anew from second";
    // The first key still holds just the value the test put there, so switching keys closed it
    // without writing the widths.
    EXPECT_EQ(read_values(first.settings()), (Values{{"width0", dword_value(10)}}));
}

TEST_F(Settings, RepeatedInitKeepsTheFilesRegistered) {
    ScratchKey key;
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.initfile("doc.txt", 1, nullptr, nullptr);
    HostBlock block = host_block(8);
    ASSERT_EQ(kiv.push(1, "one", block.get()), 1);
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    // A list started anew would not know file 1, and this push would return 0.
    EXPECT_EQ(kiv.push(1, "two", block.get()), 1);
    // Going back takes an earlier snapshot, so "one" must have survived the second kiv_init too.
    EXPECT_EQ(kiv.can_backward(1), 1);
    kiv.uninit();
}

TEST_F(Settings, UninitBeforeInitTouchesNothing) {
    kiv.uninit();
    EXPECT_TRUE(calls().created.empty());
    EXPECT_TRUE(calls().written.empty());
    EXPECT_TRUE(calls().closed.empty());

    // A full round afterwards shows that the early kiv_uninit left the library able to start.
    ScratchKey key;
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.uninit();
    EXPECT_EQ(read_values(key.settings()), default_widths);
}

TEST_F(Settings, SecondUninitWritesAndClosesNothing) {
    ScratchKey key;
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.uninit();
    ASSERT_EQ(calls().written.size(), 3u);
    ASSERT_EQ(calls().closed.size(), 1u);
    // With the key removed, a second kiv_uninit that created it again would show in the last
    // check, even if the call counts stayed the same.
    RegDeleteTreeA(HKEY_CURRENT_USER, key.host_key().c_str());

    kiv.uninit();
    // The counts run over the whole test, so 3 and 1 mean that the second call added nothing.
    EXPECT_EQ(calls().written.size(), 3u);
    EXPECT_EQ(calls().closed.size(), 1u);
    EXPECT_FALSE(key_exists(key.host_key()));
}

// Unloading the DLL releases the key handle but does not save: the widths are written by
// kiv_uninit alone.
TEST_F(Settings, UnloadingWithoutUninitClosesTheKey) {
    ScratchKey key;
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    ASSERT_EQ(calls().created.size(), 1u);
    // The handle is noted before the unload, to be compared with what was closed during it.
    HKEY opened = calls().created[0].key;
    EXPECT_TRUE(unload_kiv(kiv));
    EXPECT_EQ(calls().closed, std::vector<HKEY>{opened});
    EXPECT_TRUE(calls().written.empty());
}

using Lifecycle = FreshKiv;

// A kiv_initfile before kiv_init is ignored and not kept for later, so the push fails both before
// and after the library starts.
TEST_F(Lifecycle, NothingIsRegisteredBeforeInit) {
    HostBlock block = host_block(8);
    kiv.initfile("doc.txt", 1, nullptr, nullptr);
    EXPECT_EQ(kiv.push(1, "early", block.get()), 0);
    ScratchKey key;
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    EXPECT_EQ(kiv.push(1, "after init", block.get()), 0) << "the early kiv_initfile registered it";
    kiv.uninit();
}

// File 1 is registered before the stop and file 2 during it. Neither is known after the restart,
// so both pushes return 0 until kiv_initfile is called again.
TEST_F(Lifecycle, InitAfterUninitStartsAnEmptyList) {
    ScratchKey key;
    HostBlock block = host_block(8);
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.initfile("one.txt", 1, nullptr, nullptr);
    ASSERT_EQ(kiv.push(1, "a", block.get()), 1);
    ASSERT_EQ(kiv.push(1, "b", block.get()), 1);
    kiv.uninit();

    EXPECT_EQ(kiv.push(1, "stopped", block.get()), 0);
    EXPECT_EQ(kiv.can_backward(1), 0);
    kiv.initfile("two.txt", 2, nullptr, nullptr);
    EXPECT_EQ(kiv.push(2, "stopped", block.get()), 0);

    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    EXPECT_EQ(kiv.push(1, "restarted", block.get()), 0);
    EXPECT_EQ(kiv.push(2, "restarted", block.get()), 0);
    kiv.initfile("one.txt", 1, nullptr, nullptr);
    EXPECT_EQ(kiv.push(1, "registered again", block.get()), 1);
    // One snapshot leaves nothing to go back to; had "a" and "b" survived, this would be 1.
    EXPECT_EQ(kiv.can_backward(1), 0) << "the earlier history came back";
    kiv.uninit();
}

// There is no kiv_uninit before the unload, so the history has to vanish with the module itself.
TEST_F(Lifecycle, ReloadingForgetsTheLibraryState) {
    ScratchKey key;
    HostBlock block = host_block(8);
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    kiv.initfile("doc.txt", 1, nullptr, nullptr);
    ASSERT_EQ(kiv.push(1, "a", block.get()), 1);

    ASSERT_TRUE(unload_kiv(kiv));
    std::string error;
    ASSERT_TRUE(load_kiv(kiv, error)) << error;
    // The reloaded library has not been started yet, and the second push below shows that starting
    // it does not bring file 1 back either.
    EXPECT_EQ(kiv.push(1, "after reload", block.get()), 0);
    ASSERT_NE(kiv.init(ENGLISH, key.host_key().c_str()), nullptr);
    EXPECT_EQ(kiv.push(1, "after reload", block.get()), 0);
    kiv.uninit();
}

}  // namespace
}  // namespace kiv_test
