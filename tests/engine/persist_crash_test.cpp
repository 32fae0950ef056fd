// A save stopped after every byte count in turn, as a process that dies in
// the middle would leave it: the file always reads as the previous save or
// as the new one, never as a mix and never as a failure. And a disk that
// fills up fails the save and leaves the previous file as it was.
#include "persist_support.h"

namespace kiv::test {
namespace {

class PersistCrashTest : public EngineTest {
protected:
    void TearDown() override {
        persist_options() = PersistOptions();
        write_faults() = WriteFaults();
        EngineTest::TearDown();
    }

    // Saves history 1 to path after each byte count of the save in turn,
    // from the file previous each time; checks every file left.
    void crash_at_every_byte(const std::string& path, const std::string& previous_file) {
        const std::string previous = contents_of_file(path);
        const SavedFile saved_state = history(1).saved_file;
        ASSERT_EQ(previous_file, read_file(path));
        // The whole save once, to know its length and what it reads as.
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        const std::uint64_t total = write_faults().written;
        const std::string next = contents_of_file(path);
        ASSERT_NE(previous, next);
        ASSERT_EQ(contents(history(1)), next);

        int as_previous = 0, as_next = 0;
        for (std::uint64_t n = 0; n <= total; ++n) {
            write_file(path, previous_file);
            history(1).saved_file = saved_state;
            for (Snapshot& row : history(1).snapshots)
                if (row.file_number >= saved_state.snapshots) row.file_number = NOT_IN_FILE;
            write_faults() = WriteFaults();
            write_faults().crash_after = std::int64_t(n);
            kiv_save(1, path.c_str());
            write_faults() = WriteFaults();
            const std::string left = contents_of_file(path);
            if (left == previous) ++as_previous;
            else if (left == next) ++as_next;
            else FAIL() << "after " << n << " of " << total << " bytes the file reads as\n" << left;
            // What the dead process left beside it is no business of the next save.
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
                if (entry.path() != path) std::filesystem::remove(entry.path());
        }
        EXPECT_GT(as_previous, 0);
        RecordProperty("previous", as_previous);
        RecordProperty("next", as_next);
    }

    ScratchFolder folder;
};

TEST_F(PersistCrashTest, AnAppendStoppedAtAnyByteReadsAsOneOfTheTwoSaves) {
    register_file(1);
    std::string doc = type_into(1, random_document(1500, 20), 4, 2000);
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string first = read_file(path);
    kiv_backward(1);
    kiv_backward(1);
    type_into(1, bytes_of(history(1).snapshots[std::size_t(history(1).position)]), 2, 2100);
    crash_at_every_byte(path, first);
}

TEST_F(PersistCrashTest, ARewriteStoppedAtAnyByteLeavesThePreviousSave) {
    register_file(1);
    type_into(1, random_document(1500, 21), 3, 2200);
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string first = read_file(path);
    type_into(1, bytes_of(history(1).snapshots.back()), 2, 2300);
    persist_options().compact_above = 0;  // every save rewrites
    crash_at_every_byte(path, first);
}

TEST_F(PersistCrashTest, TheSaveAfterATornAppendCutsItOff) {
    register_file(1);
    std::string doc = type_into(1, random_document(6000, 22), 4, 2400);
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::size_t first = read_file(path).size();
    // A keystroke's record is its byte and a few dozen more: enough of them
    // for an append that the crash tears.
    doc = type_into(1, doc, 40, 2500);
    write_faults().crash_after = 700;
    EXPECT_EQ(0, kiv_save(1, path.c_str()));
    write_faults() = WriteFaults();
    EXPECT_EQ(first + 700, read_file(path).size()) << "the dead process left a torn tail";
    doc = type_into(1, doc, 1, 2600);
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    EXPECT_EQ(contents(history(1)), contents_of_file(path));
}

TEST_F(PersistCrashTest, AFullDiskFailsTheSaveAndLeavesThePreviousFile) {
    for (bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "rewrite" : "append");
        reset_library();
        persist_options().compact_above = rewrite ? 0 : 1.5;
        register_file(1);
        std::string doc = type_into(1, random_document(6000, 23), 4, 2700);
        const std::string path = folder.file("history");
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        const std::string first = read_file(path);
        doc = type_into(1, doc, 60, 2800);
        for (std::int64_t room : {0, 1, 100, 1000, 2000}) {
            write_faults() = WriteFaults();
            write_faults().full_after = room;
            EXPECT_EQ(0, kiv_save(1, path.c_str())) << room;
            EXPECT_EQ(PersistError::disk_full, library().persist_error);
            EXPECT_EQ(first, read_file(path)) << "room for " << room << " bytes";
        }
        write_faults() = WriteFaults();
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        EXPECT_EQ(contents(history(1)), contents_of_file(path));
        EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(folder.path()), {}))
            << "no temporary file is left";
    }
}

}  // namespace
}  // namespace kiv::test
