// Registering, removing and showing files.
#include "engine_test.h"

namespace kiv::test {
namespace {

using RegistrationTest = EngineTest;

// Gives the ids in list order, parted by single spaces, so a test can check both which records are
// left and their order.
std::string ids_in_order() {
    std::string ids;
    for (const FileHistory& h : library().history_list) ids += (ids.empty() ? "" : " ") + std::to_string(h.id);
    return ids;
}

TEST_F(RegistrationTest, NewRecordStartsFreshAndTouchesNoPanel) {
    // Makes 7 the displayed id before it is registered. Even so, registering it sends nothing to
    // the panel; that takes another switch.
    kiv_switch(7);
    take_log();
    register_file(7);
    EXPECT_STATE(7, {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""});
    EXPECT_EQ("", take_log());
    EXPECT_EQ(std::string(DEFAULT_PATH), history(7).path);
    EXPECT_EQ(&host_restore, history(7).restore);
    EXPECT_EQ(&host_extract, history(7).extract);
}

TEST_F(RegistrationTest, NothingIsRegisteredWithoutAList) {
    release_all_histories();
    register_file(7);
    EXPECT_FALSE(library().started);
    EXPECT_EQ(nullptr, find_history(7));
    // Starting the library gives it a list, but the registration made without one was dropped, not
    // kept for later.
    ASSERT_NE(nullptr, kiv_init(0, nullptr));
    EXPECT_EQ(nullptr, find_history(7));
}

TEST_F(RegistrationTest, DuplicateIdsUseTheOlderAndRemoveTheNewerFirst) {
    register_file(7, "C:\\old.txt");
    register_file(7, "C:\\new.txt");
    // Recording looks the id up and finds the older record, so both snapshots land there and the
    // newer one stays empty.
    record(7, "A B");
    FileHistory& older = record_at(0);
    FileHistory& newer = record_at(1);
    EXPECT_EQ(2, older.count());
    EXPECT_EQ(0, newer.count());
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ(0, older.position);

    kiv_switch(7);
    EXPECT_EQ("old.txt", fake_panel().title);

    // Removal picks the other end: the newer duplicate goes first, and the older keeps its two
    // snapshots until the second call.
    kiv_uninitfile(7);
    ASSERT_EQ(1u, records());
    EXPECT_STREQ("C:\\old.txt", record_at(0).path);
    EXPECT_EQ(2, record_at(0).count());
    kiv_uninitfile(7);
    EXPECT_TRUE((records() == 0));
    EXPECT_EQ(0u, fake_heap().live);
}

TEST_F(RegistrationTest, IdZeroWorksButIsNeverShown) {
    register_file(0);
    record(0, "A B");
    EXPECT_EQ(1, kiv_backward(0));
    EXPECT_EQ(0, history(0).position);
    // Moves the displayed id to 7, so the 0 checked below must come from the switch to 0.
    kiv_switch(7);
    take_log();
    kiv_switch(0);
    // File 0 holds two snapshots, yet no title, rows or mark follow the clear.
    EXPECT_EQ("clear", take_log());
    EXPECT_EQ(0u, library().displayed_id);
    EXPECT_EQ("", panel_rows());
}

TEST_F(RegistrationTest, SwitchToAnUnregisteredIdEmptiesThePanelAndKeepsTheTitle) {
    register_file(7, "C:\\dir\\seven.txt");
    record(7, "A B");
    kiv_switch(7);
    take_log();
    kiv_switch(9);
    // Only the rows are cleared; the title is set when a registered file is shown, so the last one
    // stays.
    EXPECT_EQ("clear", take_log());
    EXPECT_EQ("seven.txt", fake_panel().title);
    EXPECT_EQ("", panel_rows());
    EXPECT_EQ(9u, library().displayed_id);
}

TEST_F(RegistrationTest, SwitchFillsThePanelRowByRowAndMarksAtTheEnd) {
    register_file(7, "C:\\dir\\seven.txt");
    record(7, "A B C");
    kiv_backward(7);
    take_log();
    kiv_switch(7);
    // The mark comes last because the row it names must exist by then. The position, 1 after the
    // step back, is taken over as it was.
    EXPECT_EQ("clear; title seven.txt; rows 3; mark 1",
              take_log());
    EXPECT_EQ("1 A | 2 B* | 3 C", panel_rows());
    EXPECT_EQ(7u, library().displayed_id);
}

TEST_F(RegistrationTest, SwitchShowsOneRowFewerWhileTheNewestIsHidden) {
    register_file(7);
    record(7, "A B C");
    ASSERT_EQ(1, kiv_undo(7));
    kiv_switch(7);
    // The hidden C stays in the history, so the panel has two rows for three snapshots. Code that
    // maps rows to snapshots must not take the two counts as equal.
    EXPECT_EQ("1 A | 2 B*", panel_rows());
    EXPECT_EQ(3, history(7).count());
}

TEST_F(RegistrationTest, SwitchToAFileWithoutSnapshotsShowsAnEmptyListUnderItsName) {
    register_file(7, "C:\\dir\\empty.txt");
    kiv_switch(7);
    // An empty history has position -1, and the mark is sent with that value, which stars no row.
    EXPECT_EQ("clear; title empty.txt; rows 0; mark -1", take_log());
    EXPECT_EQ("empty.txt", fake_panel().title);
    EXPECT_EQ("", panel_rows());
}

TEST_F(RegistrationTest, TitleIsTheTextAfterTheLastBackslash) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"C:\\dir\\name.txt", "name.txt"},
        {"name.txt", "name.txt"},
        {"C:/dir/name.txt", "C:/dir/name.txt"},
        {"C:\\dir\\", ""},
        {"", ""},
    };
    unsigned id = 1;
    for (const Case& c : cases) {
        register_file(id, c.path);
        kiv_switch(id);
        EXPECT_EQ(c.title, fake_panel().title) << c.path;
        // Each case needs an id of its own: a second record under the same id would lose to the
        // older one, and the title would still show the first path.
        ++id;
    }
}

TEST_F(RegistrationTest, UninitOfTheOnlyFileClearsThePanel) {
    register_file(7);
    record(7, "A B");
    kiv_switch(7);
    take_log();
    kiv_uninitfile(7);
    EXPECT_EQ("clear", take_log());
    EXPECT_EQ("", panel_rows());
    // The displayed id outlives its file, so it may name an id that is no longer registered.
    EXPECT_EQ(7u, library().displayed_id);
    EXPECT_EQ(0u, fake_heap().live);
}

// The panel's rows are the shown file's snapshots: they go with the file.
TEST_F(RegistrationTest, UninitOfTheShownOneOfTwoEmptiesThePanel) {
    register_file(7);
    register_file(8);
    record(7, "A B");
    kiv_switch(7);
    take_log();
    kiv_uninitfile(7);
    EXPECT_EQ("clear", take_log());
    EXPECT_EQ("", panel_rows());
    EXPECT_EQ("doc.txt", fake_panel().title) << "the title stays, as a clear leaves it";
    EXPECT_EQ(7u, library().displayed_id);
    EXPECT_EQ("8", ids_in_order());
}

TEST_F(RegistrationTest, UninitOfAnUnknownIdOrOnAnEmptyListChangesNothing) {
    kiv_uninitfile(7);
    EXPECT_EQ("", take_log());
    register_file(7);
    record(7, "A");
    kiv_switch(7);
    take_log();
    // The dump covers the library's state and the log covers the panel, so together they show that
    // the unknown id changed neither.
    std::string before = dump_library();
    kiv_uninitfile(8);
    EXPECT_EQ(before, dump_library());
    EXPECT_EQ("", take_log());
    release_all_histories();
    // This clear comes from releasing the shown file 7; the log must be empty again before the
    // last call is checked.
    EXPECT_EQ("clear", take_log());
    kiv_uninitfile(7);
    EXPECT_EQ("", take_log());
}

TEST_F(RegistrationTest, RemovingTheFirstOfThreeKeepsTheOthersAsTheyWere) {
    fake_panel().exists = false;
    register_file(1);
    register_file(2);
    register_file(3);
    record(1, "A");
    record(2, "B1 B2 B3");
    record(3, "C1 C2");
    ASSERT_EQ(1, kiv_backward(2));
    // Kept to compare addresses after the removal: the records behind the first one shift forward
    // in the list, but their snapshot data must not be copied.
    const void* block_b = history(2).snapshots[1].data.tree();
    kiv_uninitfile(1);
    EXPECT_EQ("2 3", ids_in_order());
    EXPECT_STATE(2, {"B1 B2 B3", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, ""});
    EXPECT_STATE(3, {"C1 C2", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, ""});
    EXPECT_EQ(block_b, history(2).snapshots[1].data.tree()) << "records move with their blocks";
    ASSERT_EQ(1, kiv_retrieve(2));
    EXPECT_EQ(data_of("B2"), fake_host().calls.back().data);
}

// The shown history's rows go with it; nothing else reaches the panel.
TEST_F(RegistrationTest, ReleaseAllFreesEveryBlockAndShowsNothing) {
    register_file(1);
    register_file(2);
    record(1, "A B");
    record(2, "C");
    kiv_switch(1);
    take_log();
    release_all_histories();
    EXPECT_FALSE(library().started);
    EXPECT_EQ(0u, fake_heap().live);
    // Two blocks of file 1 and one of file 2, while the panel is cleared just once, for the shown
    // file.
    EXPECT_EQ(3u, fake_heap().freed);
    EXPECT_EQ("clear", take_log());
    EXPECT_EQ("", panel_rows());
}

}  // namespace
}  // namespace kiv::test
