// kiv_save and kiv_load: a history comes back as it was saved (rows, bytes,
// position, toggle state), a changed document is recorded on top of it,
// every bad file is refused with its reason and leaves the history alone,
// and saves to the same file append what is new and stay compact.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

#include "clock.h"
#include "panel_actions.h"
#include "persist_format.h"
#include "persist_support.h"
#include "saved_history.h"
#include "sha256.h"
#include "undo_toggle.h"

namespace kiv::test {
namespace {

// Drives kiv_save and kiv_load in a scratch folder and compares histories as text, the one in
// memory through contents() and the one on disk through contents_of_file(). The usual path is to
// register history 1, push documents, save, then reload() into a fresh registration and compare
// with what was noted before the save. For damaged input, file_of() and its payload helpers build
// files whose checksums hold, so that a wrong field reaches the checks behind the checksum.
// Options, write faults and the clock are shared by the whole test program and have to be put back
// after each test.
class PersistTest : public EngineTest {
protected:
    // What a test sets in the options, the faults or the clock outlives the fixture. Without this
    // a compact_above of 0, for instance, would make the saves of the next test rewrite where it
    // expects an append.
    void TearDown() override {
        persist_options() = PersistOptions();
        write_faults() = WriteFaults();
        set_clock(nullptr);
        EngineTest::TearDown();
    }
    // The history of id again, from path, into a fresh registration; what
    // kiv_load returned.
    int reload(unsigned id, const std::string& path, const std::string& current) {
        // A load is refused with not_empty when the history has rows, so id is dropped and
        // registered again first. Anything the caller wants to compare with has to be copied out
        // before this call.
        kiv_uninitfile(id);
        register_file(id);
        // Gives 1 when current is the document at the saved position, 2 when it is another one and
        // was recorded on top, 0 when the load was refused.
        return kiv_load(id, path.c_str(), current.data(), unsigned(current.size()));
    }
    // A successful call sets this to none too, so it tells about the latest save or load and has
    // to be read before the next one.
    PersistError error() const { return library().persist_error; }

    ScratchFolder folder;
};

// The document at the position, which after a step back is not the newest row. The history must
// have a row, since the position is used as an index unchecked.
std::string current_of(unsigned id) {
    const FileHistory& h = history(id);
    return bytes_of(h.snapshots[std::size_t(h.position)]);
}

// Shared by two tests. The label is shown when a case fails, and the checkpoint test also picks
// one case by comparing it with strcmp, so a changed label there has to change in both places.
struct Scenario {
    const char* what;
    // Runs on a library just reset, with history 1 registered; a case for the checkpoint test also
    // finds one row already pushed.
    std::function<void()> make;  // builds history 1
};

// The cases differ in where the position stands, in the toggle, in the saved marks and in how much
// one document shares with the one before it: a single byte typed into 65536, or nothing at all.
const Scenario scenarios[] = {
    {"one small snapshot", [] { push(1, "Open"); }},
    {"small snapshots, stepped back", [] { record(1, "A B C D"); kiv_backward(1); kiv_backward(1); }},
    {"a snapshot marked as on disk", [] { record(1, "A B C"); kiv_backward(1); kiv_mark_saved(1); kiv_forward(1); }},
    {"the newest hidden by the toggle", [] { record(1, "A B C"); kiv_undo(1); }},
    {"a jump to the latest and its saved position",
     [] { record(1, "A B C D"); kiv_backward(1); kiv_backward(1); kiv_undo(1); }},
    {"keystrokes into 64 KiB", [] { type_into(1, random_document(64 << 10, 1), 60, 100); }},
    {"keystrokes, a paste, a step", [] {
         // The 20000 letters are not pushed themselves: the first row is already one keystroke on.
         // Ten keystrokes make 20010 bytes, the paste 50010, five more 50015, and the step back
         // leaves the document of 50014 bytes as the current one out of 16 rows.
         std::string doc = type_into(1, random_document(20000, 2), 10, 200);
         doc.insert(5000, random_document(30000, 3));
         push_bytes(1, "Paste", doc);
         type_into(1, doc, 5, 300);
         kiv_backward(1);
     }},
    {"unrelated documents", [] {
         push_bytes(1, "One", random_document(9000, 4));
         push_bytes(1, "Two", random_document(7000, 5));
         push_bytes(1, "Three", std::string(100000, 'z'));
     }},
};

TEST_F(PersistTest, AHistoryComesBackAsItWasSaved) {
    for (bool compress : {true, false}) {
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(std::string(s.what) + (compress ? ", deflated" : ", stored"));
            reset_library();
            persist_options().compress = compress;
            register_file(1);
            s.make();
            // Taken before the save, as the reload replaces the history. The text holds the time
            // of each row too, so a load that stamped rows with the present time would fail here.
            const std::string saved = contents(history(1));
            const int state = kiv_undo_state(1);
            const std::string current = current_of(1);
            // The path is the same in each round, so from the second on the save meets the file of
            // an earlier history that this one knows nothing of, and has to leave its own contents
            // there.
            const std::string path = folder.file("history");
            ASSERT_EQ(1, kiv_save(1, path.c_str()));
            EXPECT_EQ(PersistError::none, error());
            EXPECT_EQ(1, reload(1, path, current));
            EXPECT_EQ(PersistError::none, error());
            EXPECT_EQ(saved, contents(history(1)));
            EXPECT_EQ(state, kiv_undo_state(1));
        }
    }
}

// Row i is expected to carry saved_history_time(i), which holds as long as a push reads the clock
// exactly once. A second reading in a push would shift the times of the rows after it and change
// the bytes written.
int clock_readings = 0;
std::int64_t saved_history_clock() { return kiv_test::saved_history_time(clock_readings++); }

// kiv.dll's tests compare what the 32-bit and the 64-bit DLL save with the
// committed file, and load it: this build writes it too, byte for byte.
TEST_F(PersistTest, WritesTheCommittedSavedHistory) {
    // The count outlives the test, so a run that repeats the tests in one process would otherwise
    // go on from the last reading and write other times.
    clock_readings = 0;
    set_clock(saved_history_clock);
    register_file(1, "doc");
    for (const std::string& doc : kiv_test::saved_history_documents()) ASSERT_EQ(1, push_bytes(1, "Typing", doc));
    kiv_backward(1);
    const std::string path = folder.file("saved");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string written = read_file(path);
    // With the variable set, the committed file is replaced first, and the comparison below then
    // holds by itself: such a run renews the file and checks nothing about its bytes.
    if (std::getenv("KIV_WRITE_SAVED_HISTORY")) write_file(KIV_SAVED_HISTORY, written);
    // Compared inside EXPECT_TRUE, so that a mismatch prints the message and not two binary files.
    EXPECT_TRUE(written == read_file(KIV_SAVED_HISTORY))
        << "this build saves the history otherwise than " << KIV_SAVED_HISTORY;
    // Its rows come back with the times they were recorded at.
    const std::string current = current_of(1);
    // The committed file is loaded here, not the copy just written, so reading is tested even when
    // the writing differs. The step back before the save left the position one below the newest
    // row, and current is that row.
    EXPECT_EQ(1, reload(1, KIV_SAVED_HISTORY, current));
    const FileHistory& h = history(1);
    ASSERT_EQ(6, h.count());
    for (int i = 0; i < h.count(); ++i)
        EXPECT_EQ(kiv_test::saved_history_time(i), h.snapshots[std::size_t(i)].recorded) << "row " << i;
}

// Differences wider than the edit, as a tree of pieces found them, load the
// same documents.
TEST_F(PersistTest, AHistorySavedWithWiderDifferencesLoadsTheSameDocuments) {
    const std::vector<std::string> docs = kiv_test::saved_history_documents();
    register_file(1, "doc");
    // The result is 1 because docs[4] is the document at the saved position, 4, although the file
    // has a newer row, 5.
    EXPECT_EQ(1, reload(1, KIV_SAVED_HISTORY_WIDE, docs[4]));
    const FileHistory& h = history(1);
    ASSERT_EQ(6, h.count());
    EXPECT_EQ(4, h.position);
    for (int i = 0; i < h.count(); ++i) EXPECT_TRUE(docs[std::size_t(i)] == bytes_of(h.snapshots[std::size_t(i)])) << "row " << i;
}

// The digest in the last index of a saved file, and the file's version.
std::string last_digest(const std::string& file) {
    // Goes back from the end: over the checksum of the last record, then over the offset that
    // closes an index's payload. That offset leads to the start of the index, where the digest
    // follows six words of 4 bytes, hence the 24. The file must end in a whole index, as nothing
    // is checked here.
    const auto* end = reinterpret_cast<const unsigned char*>(file.data() + file.size());
    const std::uint64_t index = format::get64(end - format::RECORD_TAIL - format::INDX_TRAILER);
    return file.substr(std::size_t(index) + format::RECORD_HEAD + 24, Sha256::DIGEST_SIZE);
}
std::uint32_t version_of(const std::string& file) {
    // The version follows the 8 bytes of the magic, as file_of() lays them out.
    return format::get32(reinterpret_cast<const unsigned char*>(file.data()) + 8);
}
// The raw bytes, not hex, so that the result compares directly with last_digest(). The length is
// passed on because a digest may contain a zero byte.
std::string digest_of(const std::string& doc) {
    unsigned char digest[Sha256::DIGEST_SIZE];
    Sha256 sha;
    sha.add(doc.data(), doc.size());
    sha.finish(digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// A file of the first version loads, takes appends in its own version (each
// index with the digest an older kiv looks for), and a rewrite brings it to
// the current version, whose indexes leave the digest out.
TEST_F(PersistTest, AFileOfTheFirstVersionKeepsItsVersionUntilItIsRewritten) {
    const std::vector<std::string> docs = kiv_test::saved_history_documents();
    const std::string old_file = read_file(KIV_SAVED_HISTORY_V1);
    ASSERT_EQ(1u, version_of(old_file));
    const std::string path = folder.file("old");
    // The saves below go to a copy, so the committed file stays as it is for the next run.
    write_file(path, old_file);
    register_file(1, "doc");
    ASSERT_EQ(1, reload(1, path, docs[4])) << "the saved document, by its digest and its bytes";
    const std::string typed = docs[4] + " and more";
    ASSERT_EQ(1, push_bytes(1, "Typing", typed));
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string appended = read_file(path);
    // The old file has to be a prefix of the new one, header included, which is why the version
    // cannot move on in an append.
    EXPECT_TRUE(appended.compare(0, old_file.size(), old_file) == 0) << "appended to";
    EXPECT_EQ(1u, version_of(appended));
    EXPECT_TRUE(last_digest(appended) == digest_of(typed));
    EXPECT_EQ(1, reload(1, path, typed));
    // The saved document is typed by now, so docs[4] counts as changed outside and goes on top as
    // a new row. That row is the current document in the rewrite that follows.
    EXPECT_EQ(2, reload(1, path, docs[4]));

    // With a limit of 0 the next save rewrites the file instead of appending to it.
    persist_options().compact_above = 0;
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string rewritten = read_file(path);
    EXPECT_EQ(format::VERSION, version_of(rewritten));
    EXPECT_TRUE(last_digest(rewritten) == std::string(Sha256::DIGEST_SIZE, '\0'));
    // Back to the default, or the last save of this test would rewrite as well and its prefix
    // check would no longer be about an append.
    persist_options().compact_above = PersistOptions().compact_above;
    const std::string current = current_of(1);
    EXPECT_EQ(1, reload(1, path, current));
    std::string other = current;
    // One flipped bit keeps the length. As this index has no digest to compare, the bytes
    // themselves must tell the two documents apart.
    other.back() ^= 1;
    EXPECT_EQ(2, reload(1, path, other)) << "the same length, one byte off";
    ASSERT_EQ(1, push_bytes(1, "Typing", current + "!"));
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string again = read_file(path);
    EXPECT_TRUE(again.compare(0, rewritten.size(), rewritten) == 0) << "appended to";
    EXPECT_EQ(format::VERSION, version_of(again));
    EXPECT_TRUE(last_digest(again) == std::string(Sha256::DIGEST_SIZE, '\0'));
}

TEST_F(PersistTest, ALoadedHistoryHoldsWhatTheSavedOneHeld) {
    register_file(1);
    std::string current = type_into(1, random_document(64 << 10, 9), 200, 900);
    // The bytes held on the library's heap, read before the save so that nothing the save might
    // keep is counted in.
    const std::size_t held = fake_heap().live_bytes;
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::size_t file = read_file(path).size();
    EXPECT_LT(file, held) << "the file is no larger than the history in memory";
    EXPECT_EQ(1, reload(1, path, current));
    // A tenth more is allowed: 1000000 bytes before permit 1100000 after. A load that held each of
    // the 200 rows as a whole document of 64 KiB would need about 12.5 MiB for the documents
    // alone.
    EXPECT_LE(fake_heap().live_bytes, held + held / 10);
}

TEST_F(PersistTest, ADifferentDocumentIsRecordedOnTopAsChangedOutside) {
    for (bool chinese : {false, true}) {
        reset_library();
        if (chinese) kiv_init(0x0804, nullptr);
        register_file(1);
        push_bytes(1, "Open", random_document(5000, 6));
        // The same seed gives the same 5000 letters, so the typing goes on from the document
        // pushed as Open.
        std::string doc = type_into(1, random_document(5000, 6), 3, 600);
        // The save is made one row below the newest, to show that the changed document goes after
        // the last row and does not cut off the row that could still be redone.
        kiv_backward(1);
        const std::string before = contents(history(1));
        const std::string path = folder.file("history");
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        const std::string changed = doc + " and more";
        kiv_uninitfile(1);
        register_file(1);
        // The empty history is put in the panel before the load, so that the last check of this
        // loop can tell whether the load refreshed it.
        kiv_switch(1);
        EXPECT_EQ(2, kiv_load(1, path.c_str(), changed.data(), unsigned(changed.size())));
        const FileHistory& h = history(1);
        // Open and three keystrokes are the four saved rows, and the changed document is the
        // fifth, at index 4.
        ASSERT_EQ(5, h.count());
        EXPECT_STREQ(chinese ? "\xD4\xDA\xCD\xE2\xB2\xBF\xB8\xFC\xB8\xC4" : "Changed outside kiv",
                     h.snapshots.back().operation);
        EXPECT_EQ(changed, bytes_of(h.snapshots.back()));
        EXPECT_EQ(4, h.position);
        EXPECT_EQ(MODE_RECORDED, h.mode);
        EXPECT_EQ(UNDO_STATE_UNDO, kiv_undo_state(1));
        // Everything saved is still there, under it.
        std::string after = contents(h);
        // The first line of contents() holds the position, mode and saved marks, which the added
        // row changes. It is dropped on both sides, and the four saved rows must then be the start
        // of what is left.
        after = after.substr(after.find('\n') + 1);
        const std::string saved_rows = before.substr(before.find('\n') + 1);
        EXPECT_EQ(saved_rows, after.substr(0, saved_rows.size()));
        // The panel showed the empty history: it shows the loaded one now.
        EXPECT_EQ("1 Open | 2 Typing 0 | 3 Typing 1 | 4 Typing 2 | 5 " + std::string(changed_outside_text(chinese)) + "*",
                  panel_rows());
    }
}

TEST_F(PersistTest, TheSameBytesUnderAnotherDigestAreNotTheSavedDocument) {
    register_file(1);
    push_bytes(1, "Open", "the saved text");
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    // Same length, one byte off: the digest tells them apart before the bytes.
    EXPECT_EQ(2, reload(1, path, "the saved texT"));
    // The load above recorded the other text in memory, not in the file, so the file still gives 1
    // for the text it was saved with.
    EXPECT_EQ(1, reload(1, path, "the saved text"));
}

// A case either damages the bytes of a good save, passed as the argument, or ignores them and
// builds a file by hand.
struct BadFile {
    const char* what;
    std::function<std::string(const std::string& good)> make;
    PersistError expected;
};

// Works on a copy, so the caller's good file can be damaged again at the next place. The index
// must lie inside the string.
std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// A header and the given records, each with its checksum.
std::string file_of(const std::vector<std::pair<std::uint32_t, std::string>>& records, std::uint32_t version = 1) {
    // The header is the magic, the version at 8 and at 12 a checksum over those first 12 bytes.
    // The version is thus covered, and a case that wants another one has to pass it in here and
    // not patch it afterwards.
    std::string out(format::HEADER_SIZE, '\0');
    auto* p = reinterpret_cast<unsigned char*>(&out[0]);
    std::memcpy(p, format::MAGIC, 8);
    format::put32(p + 8, version);
    format::put32(p + 12, format::crc32_of(0, p, 12));
    for (const auto& [type, payload] : records) {
        // A record is its type, the payload's length, the payload and a checksum over all three.
        // For the payload "junk" the length is 4 and the checksum lies at offset 12.
        std::string record(format::RECORD_HEAD + payload.size() + 4, '\0');
        auto* r = reinterpret_cast<unsigned char*>(&record[0]);
        format::put32(r, type);
        format::put32(r + 4, std::uint32_t(payload.size()));
        std::memcpy(r + 8, payload.data(), payload.size());
        format::put32(r + 8 + payload.size(), format::crc32_of(0, r, 8 + payload.size()));
        out += record;
    }
    return out;
}

// Puts 32-bit values one after another in the byte order of the file, which put32 decides, so the
// payloads below do not depend on the machine.
std::string words(std::initializer_list<std::uint32_t> values) {
    std::string out;
    for (std::uint32_t v : values) {
        unsigned char w[4];
        format::put32(w, v);
        out.append(reinterpret_cast<char*>(w), 4);
    }
    return out;
}

// An index of rows runs over snapshots SNAP records, at offset.
std::string index_payload(std::uint32_t snapshots, std::uint32_t rows, std::uint32_t position,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>> runs, std::uint64_t offset) {
    // Six words, 32 bytes for the digest, the number of runs, the runs, and the offset with its
    // low word first: with one run 24 + 32 + 4 + 8 + 8 = 76 bytes. A run is a first snapshot and a
    // count, so {1, 1} makes the second snapshot the single row. The offset must be where this
    // index itself starts.
    std::string p = words({snapshots, rows, position, 1, 0xFFFFFFFFu, 0xFFFFFFFFu}) + std::string(32, '\0') +
                    words({std::uint32_t(runs.size())});
    for (auto [first, count] : runs) p += words({first, count});
    return p + words({std::uint32_t(offset), std::uint32_t(offset >> 32)});
}

std::string snap_payload(std::uint32_t base, std::uint32_t size, std::uint32_t from, std::uint32_t to,
                         std::uint32_t flags, std::uint32_t middle_size, const std::string& middle) {
    // Eight words, the name's length in two bytes, the name and the middle: with "hello" 32 + 2 +
    // 2 + 5 = 41 bytes. The length of the two-byte string is given because it contains a zero, at
    // which a plain literal would end.
    return words({base, size, from, to, 0, 0, flags, middle_size}) + std::string("\x02\x00", 2) + "Op" + middle;
}

TEST_F(PersistTest, BadFilesAreRefusedWithTheirReasonAndLeaveTheHistoryAlone) {
    register_file(1);
    record(1, "A B C");
    const std::string good_path = folder.file("good");
    ASSERT_EQ(1, kiv_save(1, good_path.c_str()));
    const std::string good = read_file(good_path);
    const std::uint64_t one_snap = format::HEADER_SIZE;
    // A sound snapshot that stands alone: no base, five bytes in size and a middle of the same
    // five bytes. Cases that break the index use it unchanged.
    const std::string snap = snap_payload(format::NO_BASE, 5, 0, 0, 0, 5, "hello");
    // The index comes right behind the one snapshot. Cases that change its words can use the same
    // offset, since their payload has 41 bytes as well, and so the refusal is due to the changed
    // word and not to a wrong offset.
    const std::uint64_t index_at = one_snap + format::RECORD_FRAME + snap.size();

    const BadFile cases[] = {
        {"an empty file", [](const std::string&) { return std::string(); }, PersistError::truncated},
        {"another format", [](const std::string&) { return std::string("PK\x03\x04 not a history at all"); },
         PersistError::not_history},
        {"a text file", [](const std::string&) { return std::string("hello"); }, PersistError::not_history},
        {"a newer version", [](const std::string&) { return file_of({}, format::VERSION + 1); },
         PersistError::newer_version},
        {"a header with a bad checksum", [](const std::string& g) { return with_byte(g, 9, 7); },
         PersistError::corrupt},
        {"the magic alone", [](const std::string& g) { return g.substr(0, 8); }, PersistError::truncated},
        {"no index", [](const std::string& g) { return g.substr(0, format::HEADER_SIZE); }, PersistError::truncated},
        {"cut in the index", [](const std::string& g) { return g.substr(0, g.size() - 5); },
         PersistError::truncated},
        {"a flipped byte in a snapshot", [](const std::string& g) { return with_byte(g, 40, char(g[40] ^ 1)); },
         PersistError::corrupt},
        {"a flipped byte in the index", [](const std::string& g) { return with_byte(g, g.size() - 20, 'x'); },
         PersistError::corrupt},
        {"a record of an unknown type", [](const std::string&) { return file_of({{0x4B4E554A, "junk"}}); },
         PersistError::corrupt},
        {"a snapshot claiming 4 GiB", [&](const std::string&) {
             // The size and the middle's size agree with each other, but five bytes follow. The
             // expected answer is corrupt and not no_memory: the claim is to be judged by the
             // record's real length.
             return file_of({{format::SNAP, snap_payload(format::NO_BASE, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, "hello")},
                             {format::INDX, index_payload(1, 1, 0, {{0, 1}}, index_at)}});
         }, PersistError::corrupt},
        {"a deflated middle claiming 4 GiB", [&](const std::string&) {
             // A deflated middle may well be larger than the bytes in the record, so the
             // comparison that catches the stored one cannot catch this claim.
             return file_of({{format::SNAP, snap_payload(format::NO_BASE, 0xFFFFFFFF, 0, 0, 1, 0xFFFFFFFF, "hello")},
                             {format::INDX, index_payload(1, 1, 0, {{0, 1}}, index_at)}});
         }, PersistError::corrupt},
        {"an index claiming a billion rows", [&](const std::string&) {
             // The row count and the run agree on a billion, so the sum of the runs proves
             // nothing. They have to be held against the one snapshot there is.
             return file_of({{format::SNAP, snap}, {format::INDX, index_payload(1, 1000000000, 0, {{0, 1000000000}}, index_at)}});
         }, PersistError::corrupt},
        {"an index counting snapshots that are not there", [&](const std::string&) {
             // Rows and runs are right here, and the count of snapshots is what does not match the
             // single record in the file.
             return file_of({{format::SNAP, snap}, {format::INDX, index_payload(70000000, 1, 0, {{0, 1}}, index_at)}});
         }, PersistError::corrupt},
        {"an index naming a row twice", [&](const std::string&) {
             // The two runs add up to the two rows claimed and each lies within the snapshots; the
             // repeated row is all that is wrong.
             return file_of({{format::SNAP, snap}, {format::INDX, index_payload(1, 2, 0, {{0, 1}, {0, 1}}, index_at)}});
         }, PersistError::corrupt},
        {"a position past the rows", [&](const std::string&) {
             // With one row the position can be 0 and nothing else.
             return file_of({{format::SNAP, snap}, {format::INDX, index_payload(1, 1, 1, {{0, 1}}, index_at)}});
         }, PersistError::corrupt},
        {"a base that comes later", [&](const std::string&) {
             // Snapshot 0 names snapshot 0, itself, as its base. A base has to be an earlier
             // snapshot, or following the bases would never come to an end.
             return file_of({{format::SNAP, snap_payload(0, 5, 0, 0, 0, 5, "hello")},
                             {format::INDX, index_payload(1, 1, 0, {{0, 1}}, index_at)}});
         }, PersistError::corrupt},
        {"an edit past its base's end", [&](const std::string&) {
             // The sizes are made to agree: 5 bytes less the 6 from 3 to 9 plus a middle of 7
             // gives the 6 claimed. What is left to catch it is that 9 lies past the 5 bytes of
             // the base.
             std::string second = snap_payload(0, 6, 3, 9, 0, 7, "abcdefg");
             return file_of({{format::SNAP, snap}, {format::SNAP, second},
                             {format::INDX, index_payload(2, 1, 0, {{1, 1}},
                                                          index_at + format::RECORD_FRAME + second.size())}});
         }, PersistError::corrupt},
        {"a deflated middle that is not deflate", [&](const std::string&) {
             // The flag says deflated, while the middle is the plain word with its true length, so
             // the fault shows when the bytes are inflated.
             return file_of({{format::SNAP, snap_payload(format::NO_BASE, 5, 0, 0, 1, 5, "hello")},
                             {format::INDX, index_payload(1, 1, 0, {{0, 1}}, index_at)}});
         }, PersistError::corrupt},
    };
    kiv_switch(1);
    // The loads go into this second, empty history, which every refusal must leave empty for the
    // next case. History 1 has the rows and the panel, so a load that touched either would show in
    // the dump.
    register_file(2);
    const std::string path = folder.file("bad");
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.make(good));
        const std::string before = dump_records() + panel_rows();
        // The count of live allocations is compared after the load, so a refused file may not
        // leave behind what was read before the fault was found.
        const std::size_t live = fake_heap().live;
        EXPECT_EQ(0, kiv_load(2, path.c_str(), "A", 1));
        EXPECT_EQ(c.expected, error());
        EXPECT_EQ(static_cast<int>(error_of(c.expected)), kiv_last_error());
        EXPECT_EQ(before, dump_records() + panel_rows());
        EXPECT_EQ(live, fake_heap().live);
    }
    // The handmade files are well formed where the cases do not break them.
    write_file(path, file_of({{format::SNAP, snap}, {format::INDX, index_payload(1, 1, 0, {{0, 1}}, index_at)}}));
    // The result is 2 and not 1 because the document in the file is "hello", not "A".
    EXPECT_EQ(2, kiv_load(2, path.c_str(), "A", 1));
}

// Read in memory: the loader's checks are what is tested here, the history
// left alone by a refused load in the cases above.
TEST_F(PersistTest, EveryCutAndEveryFlippedByteOfASaveIsRefused) {
    register_file(1);
    type_into(1, random_document(3000, 8), 3, 800);
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string good = read_file(path);
    const std::size_t live = fake_heap().live;
    // Refused means three things: an error, no rows handed out, and no allocation left. The heap
    // is looked at while read still exists, so memory kept in it counts as well.
    auto refused = [&](const std::string& bytes) {
        ReadHistory read;
        PersistError error =
            read_history(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, read);
        return error != PersistError::none && read.rows.empty() && fake_heap().live == live;
    };
    // The cuts keep 0 up to size - 1 bytes; the whole file is left out as it is valid. Each byte
    // costs four reads, one cut and three flips, which is why the document is small.
    for (std::size_t at = 0; at < good.size(); ++at) {
        ASSERT_TRUE(refused(good.substr(0, at))) << "cut at " << at;
        // An exclusive or with a bit that is set always changes the byte, so no flip can give the
        // good file again.
        for (int bit : {0x01, 0x20, 0x80})
            ASSERT_TRUE(refused(with_byte(good, at, char(good[at] ^ bit)))) << "flipped at " << at;
    }
}

TEST_F(PersistTest, RefusesWhatItCannotDo) {
    register_file(1);
    record(1, "A B");
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    register_file(2);

    // The file and the document are fine here: what is refused is history 1, which has rows
    // already.
    EXPECT_EQ(0, kiv_load(1, path.c_str(), "A", 1));
    EXPECT_EQ(PersistError::not_empty, error()) << "a load goes into an empty history only";
    EXPECT_EQ(0, kiv_load(9, path.c_str(), "A", 1));
    EXPECT_EQ(PersistError::unknown_id, error());
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    EXPECT_EQ(0, kiv_load(2, nullptr, "A", 1));
    EXPECT_EQ(PersistError::argument, error());
    // A null document is refused for its length of 1; with length 0 it is accepted two calls
    // further on.
    EXPECT_EQ(0, kiv_load(2, path.c_str(), nullptr, 1));
    EXPECT_EQ(PersistError::argument, error());
    EXPECT_EQ(2, kiv_load(2, path.c_str(), nullptr, 0)) << "an empty document is a document";
    // The load before succeeded and recorded a row, so history 2 is registered anew. Otherwise the
    // next loads would fail with not_empty and not for the path.
    kiv_uninitfile(2);
    register_file(2);
    EXPECT_EQ(0, kiv_load(2, folder.file("missing").c_str(), "A", 1));
    EXPECT_EQ(PersistError::not_found, error());
    // Which error a folder gives is left open; the test asks for a refusal with a reason.
    EXPECT_EQ(0, kiv_load(2, folder.path().c_str(), "A", 1));
    EXPECT_NE(PersistError::none, error()) << "a folder is no history";

    EXPECT_EQ(0, kiv_save(2, path.c_str()));
    EXPECT_EQ(PersistError::nothing_saved, error());
    EXPECT_EQ(0, kiv_save(9, path.c_str()));
    EXPECT_EQ(PersistError::unknown_id, error());
    EXPECT_EQ(0, kiv_save(1, ""));
    EXPECT_EQ(PersistError::argument, error());
    EXPECT_EQ(0, kiv_save(1, folder.file("no/such/folder").c_str()));
    EXPECT_EQ(PersistError::not_found, error());
    EXPECT_EQ(KIV_E_FILE_NOT_FOUND, kiv_last_error());
    // A save that works clears the last error, and none of the refused calls has cost history 1
    // its rows.
    EXPECT_EQ(1, kiv_save(1, path.c_str()));
    EXPECT_EQ(KIV_E_NONE, kiv_last_error());
    // The calls with id 9 have registered nothing, and the refused loads have left history 2
    // empty.
    EXPECT_EQ(2u, library().history_list.size());
    EXPECT_EQ(0, history(2).count());
}

TEST_F(PersistTest, ALoadIsRefusedInsideACallback) {
    register_file(1);
    record(1, "A B");
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    register_file(2);
    // Starts at -1 so that a callback that never ran is told apart from a load that returned 0.
    int loaded = -1;
    // History 2 is empty and the file is good, so being inside a callback is the one reason left
    // for a refusal. The step back below is what makes the library call the host.
    fake_host().inside = [&](const HostCall&) { loaded = kiv_load(2, path.c_str(), "A", 1); };
    kiv_backward(1);
    EXPECT_EQ(0, loaded);
    EXPECT_EQ(0, history(2).count());
}

TEST_F(PersistTest, ALoadThatRunsOutOfMemoryLoadsNothingAndLeaksNothing) {
    register_file(1);
    std::string current = type_into(1, random_document(20000, 10), 8, 1000);
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    register_file(2);
    // A document other than the saved one makes the load record a row on top, so the allocations
    // of that step are made to fail too.
    const std::string changed = current + "!";
    int result = 0;
    // Each round lets the failure come one allocation later, until the load gets by without
    // meeting it. The limit ends the loop if that never happens, and the last check then fails on
    // a result of 0.
    for (int k = 0; result == 0 && k < 1000; ++k) {
        const std::size_t live = fake_heap().live;
        fake_heap().fail_in = k;
        result = kiv_load(2, path.c_str(), changed.data(), unsigned(changed.size()));
        // Switched off before the checks, so that allocations made outside the load do not fail.
        fake_heap().fail_in = -1;
        if (result) break;
        EXPECT_EQ(PersistError::no_memory, error()) << k;
        EXPECT_EQ(0, history(2).count());
        EXPECT_EQ(live, fake_heap().live) << "after failing allocation " << k;
    }
    EXPECT_EQ(2, result);
}

TEST_F(PersistTest, ASaveToTheSameFileAppendsOnlyWhatIsNew) {
    register_file(1);
    std::string doc = type_into(1, random_document(64 << 10, 11), 20, 1100);
    const std::string path = folder.file("history");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string first = read_file(path);
    doc = type_into(1, doc, 3, 1200);
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string second = read_file(path);
    EXPECT_EQ(first, second.substr(0, first.size())) << "the first save is left as it was";
    // The limit is 6144 bytes, less than a tenth of the document of 64 KiB, so writing even one
    // row whole would exceed it.
    EXPECT_LT(second.size() - first.size(), 3 * 2048u) << "three keystrokes cost about three middles";
    EXPECT_EQ(contents(history(1)), contents_of_file(path));

    // A loaded history goes on appending to its file.
    EXPECT_EQ(1, reload(1, path, doc));
    // The load has tied the history to the file it came from, which is what lets the next save
    // append.
    doc = type_into(1, doc, 2, 1300);
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const std::string third = read_file(path);
    EXPECT_EQ(second, third.substr(0, second.size()));
    EXPECT_EQ(contents(history(1)), contents_of_file(path));

    // Replaced behind the history's back: written anew, not appended to.
    write_file(path, first);
    doc = type_into(1, doc, 1, 1400);
    // The file put back is a valid history, just an older one, so being readable is not enough to
    // append to it. New records could name as base a snapshot from the later saves, which this
    // file does not have.
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    EXPECT_EQ(contents(history(1)), contents_of_file(path));
}

// A snapshot remembers how it differs from the row it was recorded after;
// once that row is deleted in the panel, it is written against the row now
// before it, in a rewrite and in an append alike.
TEST_F(PersistTest, RowsDeletedInThePanelGiveTheirSuccessorsANewBase) {
    register_file(1);
    std::string doc = type_into(1, random_document(20000, 21), 8, 1600);
    // delete_selected_rows takes no id: it works on the history in the panel.
    kiv_switch(1);
    const std::string path = folder.file("history"), other = folder.file("other");
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    const int rows = history(1).count();
    // Rows 2 and 5 go: rows 3 and 6 now follow rows they were not typed after.
    int deleted[] = {2, 5};
    delete_selected_rows(
        [](void* context, int row) {
            // Answers with the next selected row after the one given: 2 for anything below 2, 5
            // from 2 to 4, and -1 from 5 on to end the walk. The array comes through context, as
            // this lambda captures nothing, and its rows is not the count outside.
            int* rows = static_cast<int*>(context);
            return row < rows[0] ? rows[0] : row < rows[1] ? rows[1] : -1;
        },
        deleted);
    ASSERT_EQ(rows - 2, history(1).count());
    doc = type_into(1, doc, 2, 1700);
    ASSERT_EQ(1, kiv_save(1, path.c_str()));
    EXPECT_EQ(contents(history(1)), contents_of_file(path)) << "appended";
    // The history has never been saved to this path, so the file is written whole, and from then
    // on it is the one the history is tied to.
    ASSERT_EQ(1, kiv_save(1, other.c_str()));
    EXPECT_EQ(contents(history(1)), contents_of_file(other)) << "rewritten";
    EXPECT_EQ(1, reload(1, other, doc));
}

// The SNAP records of a saved file: (from, to, middle length) of each.
std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> snap_ranges(const std::string& file) {
    // Walks the records from the header on and passes over the other types. A snapshot that no row
    // uses any more is listed too, so the result can be longer than the history. For
    // snap_payload(0, 6, 3, 9, 0, 7, ...) the entry is (3, 9, 7).
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> ranges;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    for (std::size_t at = format::HEADER_SIZE; at + format::RECORD_FRAME <= file.size();) {
        const std::uint32_t length = format::get32(bytes + at + 4);
        const unsigned char* payload = bytes + at + format::RECORD_HEAD;
        if (format::get32(bytes + at) == format::SNAP)
            ranges.emplace_back(format::get32(payload + 8), format::get32(payload + 12), format::get32(payload + 28));
        // The length word counts the payload alone; the frame adds the record's head and its
        // checksum.
        at += format::RECORD_FRAME + length;
    }
    return ranges;
}

// Rows share a name with the row before them only when it is the same name:
// runs of one name, names of one length, names that are cut (one past the
// longest a name keeps, one that cuts a UTF-8 character), the empty name;
// in a file saved once and in one whose rows are picked from its snapshots
// (rows deleted, then appended to).
TEST_F(PersistTest, EveryRowComesBackWithItsOwnName) {
    // One less than the capacity, which leaves room for the terminating zero.
    const std::string longest(OPERATION_CAPACITY - 1, 'n');
    const std::string cut_letter = longest + "x", cut_other = longest + "y";
    // There is room for one more byte after the c's, while the character takes three, so the cut
    // falls inside it.
    const std::string cut_character = std::string(OPERATION_CAPACITY - 2, 'c') + "\xE4\xB8\xAD";
    // The order matters, as each name is tried against the one before it: the same again, the same
    // length with another last letter, a shorter name with the same start, and empty next to not
    // empty. The two names that differ in their last letter alone lose it in the cut.
    const std::vector<std::string> names = {
        "Typing", "Typing", "Typing", "Typinf", "Typinf", "Type", "Typing", "", "", "Paste", "",
        longest, longest, cut_letter, cut_other, cut_letter, cut_character, cut_character, "Typing",
    };
    for (bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "rows picked from the snapshots" : "every snapshot a row");
        reset_library();
        register_file(1);
        std::string doc = random_document(3000, 31);
        // Goes on from doc wherever the last call left it. The seeds of the two calls, 0 to 18 and
        // 100 to 118, do not overlap.
        auto push_names = [&](unsigned seed) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                doc = typed_into(doc, seed + unsigned(i));
                ASSERT_EQ(1, push_bytes(1, names[i].c_str(), doc));
            }
        };
        push_names(0);
        const std::string path = folder.file("history");
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        if (picked) {
            kiv_switch(1);
            int deleted[] = {3, 12};
            delete_selected_rows(
                [](void* context, int row) {
                    int* rows = static_cast<int*>(context);
                    return row < rows[0] ? rows[0] : row < rows[1] ? rows[1] : -1;
                },
                deleted);
            push_names(100);
            ASSERT_EQ(1, kiv_save(1, path.c_str()));
            // A rewrite has one record for each row. Here 19 - 2 + 19 = 36 rows stand against 38
            // records, the two deleted ones still in the file, and that shows the save was an
            // append.
            ASSERT_GT(snap_ranges(read_file(path)).size(), std::size_t(history(1).count())) << "appended";
        }
        const std::string saved = contents(history(1));
        EXPECT_EQ(1, reload(1, path, doc));
        EXPECT_EQ(saved, contents(history(1)));
    }
}

// Typing past a chain's checkpoints, each a tree of its own: its record is
// the edit that made it, as the edit was pushed (a letter typed over with
// itself is one byte replaced, where comparing finds none), and only
// against the row it was made from, whatever went from the history since.
TEST_F(PersistTest, ACheckpointIsWrittenAsTheEditThatMadeIt) {
    const int typed = 450;  // past two checkpoints
    // Replaces one byte with itself, so the document never changes and the edit is known from the
    // call alone. The places are 37 apart and wrap at the end: in 8000 bytes the edit with i = 217
    // is at 8029 - 8000 = 29.
    auto over_itself = [](unsigned id, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string doc = current_of(id);
            const unsigned pos = unsigned(i * 37 % doc.size());
            ASSERT_EQ(1, kiv_push_edit(id, "Typing", pos, 1, doc.data() + pos, 1));
        }
    };
    auto delete_rows = [](int first, int last) {
        int range[] = {first, last};
        kiv_switch(1);
        delete_selected_rows(
            [](void* context, int row) {
                const int* r = static_cast<int*>(context);
                // Both ends are deleted: 249 is followed by 250, and 250 by the end. From 150 to
                // 250 that makes 101 rows.
                return row < r[0] ? r[0] : row < r[1] ? row + 1 : -1;
            },
            range);
    };
    const Scenario cases[] = {
        {"typed over with itself", [&] { over_itself(1, typed); }},
        {"typed with kiv_push", [] { type_into(1, random_document(8000, 31), typed, 2100); }},
        {"stepped back below a checkpoint and typed on", [&] {
             // The step back goes 20 rows down, and the first new edit throws those 20 away. What
             // is typed next builds on an older row than the last one pushed.
             over_itself(1, 200);
             for (int i = 0; i < 20; ++i) kiv_backward(1);
             type_into(1, current_of(1), 200, 2200);
         }},
        {"the row below a checkpoint deleted", [&] {
             over_itself(1, typed);
             delete_rows(150, 250);
         }},
        {"the last rows deleted, typed on", [&] {
             over_itself(1, typed);
             for (int i = 0; i < 60; ++i) kiv_deletelast(1);
             over_itself(1, 100);
         }},
    };
    for (const Scenario& s : cases) {
        SCOPED_TRACE(s.what);
        reset_library();
        register_file(1);
        ASSERT_EQ(1, push_bytes(1, "Open", random_document(8000, 30)));
        s.make();
        const std::string path = folder.file("history");
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        EXPECT_EQ(contents(history(1)), contents_of_file(path));
        // In this case the edit behind each row is known, so the records can be checked one by
        // one. The first is the whole opening document and is skipped; the third, for example,
        // must be (37, 38, 1).
        if (std::strcmp(s.what, "typed over with itself") == 0) {
            const auto ranges = snap_ranges(read_file(path));
            ASSERT_EQ(std::size_t(typed + 1), ranges.size());
            for (std::size_t i = 1; i < ranges.size(); ++i) {
                const auto [from, to, middle] = ranges[i];
                EXPECT_TRUE(to == from + 1 && middle == 1) << "row " << i;
            }
        }
        const std::string current = current_of(1);
        const std::string saved = contents(history(1));
        EXPECT_EQ(1, reload(1, path, current));
        EXPECT_EQ(saved, contents(history(1)));
        // Loaded, the checkpoints are their records' edits: a save to
        // another file writes them again as they were.
        const std::string other = folder.file("other");
        ASSERT_EQ(1, kiv_save(1, other.c_str()));
        EXPECT_EQ(contents(history(1)), contents_of_file(other));
        // Equal lists mean that the load kept each edit as it was. Comparing the documents again
        // would find no difference between the rows typed over with themselves, and the ranges
        // would change.
        EXPECT_TRUE(snap_ranges(read_file(path)) == snap_ranges(read_file(other))) << "rewritten after a load";
    }
}

// Deflating a large middle costs several times the writing of what it
// saves: only one whose start deflates to half or less is deflated.
TEST_F(PersistTest, ALargeMiddleIsDeflatedOnlyWhenItsStartHalves) {
    // Each document is 204800 bytes. Random letters out of 26 carry about 4.7 bits in a byte of 8,
    // so they cannot shrink below some 59 percent and miss the half, while the repeated texts
    // shrink to a small part.
    const struct {
        const char* what;
        std::string doc;
        bool deflated;
    } cases[] = {
        {"random letters", random_document(200 << 10, 40), false},
        {"one letter repeated", std::string(200 << 10, 'z'), true},
        {"words repeated", [] {
             std::string doc;
             while (doc.size() < (200 << 10)) doc += "the history of a file, saved ";
             return doc;
         }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_library();
        register_file(1);
        ASSERT_EQ(1, push_bytes(1, "Open", c.doc));
        const std::string path = folder.file("history");
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        const std::string file = read_file(path);
        // The first record starts right behind the header. Its type is asserted before the flags
        // are read, at 24 in the payload after six words.
        const auto* snap = reinterpret_cast<const unsigned char*>(file.data()) + format::HEADER_SIZE;
        ASSERT_EQ(format::SNAP, format::get32(snap));
        EXPECT_EQ(c.deflated, (format::get32(snap + format::RECORD_HEAD + 24) & format::SNAP_DEFLATED) != 0);
        EXPECT_EQ(1, reload(1, path, c.doc));
    }
}

TEST_F(PersistTest, SavesAfterEveryChangeKeepTheFileWithinOneAndAHalfRewrites) {
    register_file(1);
    std::string doc = type_into(1, random_document(8000, 12), 5, 1500);
    const std::string path = folder.file("history");
    const std::string fresh = folder.file("fresh");
    std::mt19937 random(12);
    for (int i = 0; i < 100; ++i) {
        // Steps back and new edits throw redo tails away: dead records pile up.
        if (random() % 3 == 0) kiv_backward(1);
        // Typed into the document at the position, which after a step back is an older row, so the
        // push drops the rows above it while their records stay in the file.
        doc = typed_into(bytes_of(history(1).snapshots[std::size_t(history(1).position)]), unsigned(i));
        ASSERT_EQ(1, push_bytes(1, "Typing", doc));
        if (random() % 5 == 0) kiv_deletelast(1);
        ASSERT_EQ(1, kiv_save(1, path.c_str()));
        std::filesystem::remove(fresh);
        FileHistory& h = history(1);
        // What a rewrite writes, without forgetting path.
        SavedFile kept = h.saved_file;
        // A save ties the history and its rows to the file written. The number and size of each
        // row's record are kept here and put back after the save to fresh; otherwise the next save
        // would not know what path already holds and could not append to it.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
        for (Snapshot& row : h.snapshots) records.emplace_back(row.file_number, row.file_bytes);
        ASSERT_EQ(1, kiv_save(1, fresh.c_str()));
        h.saved_file = kept;
        for (std::size_t r = 0; r < records.size(); ++r)
            std::tie(h.snapshots[r].file_number, h.snapshots[r].file_bytes) = records[r];
        // One and a half times the fresh file and 64 bytes more: a fresh file of 10000 bytes
        // allows 15064. It is checked after each of the 100 saves, as a file that grew too far in
        // between could be small again at the end.
        EXPECT_LE(read_file(path).size(), 3 * read_file(fresh).size() / 2 + 64) << "after save " << i;
    }
    EXPECT_EQ(contents(history(1)), contents_of_file(path));
}

}  // namespace
}  // namespace kiv::test
