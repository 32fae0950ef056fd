// kiv_push_edit of one keystroke against a copy of the document, at two
// sizes (three in the 64-bit build) and two history lengths, with a listener
// among many files and beside a panel that shows another file;
// kiv_push_bytes of a keystroke edit from the host's buffer against the
// block a kiv_push host fills, and the comparison that is its floor; and the
// heap a keystroke snapshot holds with each.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "host.h"
#include "panel_scene.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr int RUNS = 9;
constexpr int BATCH = 64;

// ns per kiv_push_edit of a keystroke into a history of history snapshots
// of a size-byte document. A batch is timed whole, its keystrokes drawn
// before the clock starts: under Wine a reading of the performance counter
// is a call into the Unix side (some 150 ns), as dear as a tenth of a push,
// and one pair per push would count it as kiv's. The rows run it in turns
// with their baselines, after a run of each thrown away (pair_of_runs):
// the first history a process types grows the C run-time heap, and under
// Wine each page it adds costs some 2.5 us to fault in, which only the row
// that happens to run first would pay (a host's heap has long grown by
// then, and the memcpy, too, copies into a buffer touched before).
double push_edit_ns(std::size_t size, int history) {
    Keystrokes keys(size, false);
    open_typed(FILE_ID, keys, history);
    std::vector<double> runs;
    unsigned positions[BATCH];
    unsigned char typed[BATCH];
    for (int run = 0; run < RUNS; ++run) {
        for (int i = 0; i < BATCH; ++i) {
            positions[i] = keys.next();
            typed[i] = keys.typed();
        }
        runs.push_back(time_ns([&] {
                           for (int i = 0; i < BATCH; ++i)
                               if (!kiv_push_edit(FILE_ID, "Typing", positions[i], 0, &typed[i], 1))
                                   fail("kiv_push_edit");
                       }) /
                       BATCH);
    }
    kiv_uninitfile(FILE_ID);
    return median(runs);
}

void KIV_CALL hear_nothing(unsigned int, const KIV_State*) {}

// Leaves the C run-time heap with the same free region whatever ran before:
// a push that finds memory the run before freed costs some 50 ns less under
// Wine than one that needs new pages, and only the run among many files,
// whose registrations take that memory first, would pay for them.
void even_out_heap() {
    constexpr std::size_t BLOCKS = 16, SIZE = 200000;  // under the size msvcrt hands to VirtualAlloc
    void* blocks[BLOCKS];
    for (void*& block : blocks)
        if ((block = std::malloc(SIZE))) std::memset(block, 0, SIZE);
    for (void* block : blocks) std::free(block);
}

// Plain malloc blocks standing in for what the heap gained from before to
// after: as many blocks, of their mean size. Under Wine a heap with more
// in use serves every block more slowly (a push some 15% with 4 MB more,
// some 30% with 24 MB), plain blocks as much as kiv's own, and that is
// Wine's heap and no part of what kiv does: a row that compares pushes
// beside more heap in use gives its baseline as much.
std::vector<void*> hold_like(const HeapUse& before, const HeapUse& after) {
    const double blocks = after.blocks - before.blocks;
    if (blocks < 1) return {};
    std::vector<void*> held(static_cast<std::size_t>(blocks));
    const auto size = static_cast<std::size_t>((after.bytes - before.bytes) / blocks);
    for (void*& block : held) block = std::malloc(size);
    return held;
}

void free_all(std::vector<void*>& blocks) {
    for (void* block : blocks) std::free(block);
    blocks.clear();
}

// The heap blocks that registering others files holds. Each run registers
// them again first, so that the blocks then take the memory the files just
// left, as the files of the run they stand in for do.
std::vector<void*> hold_like_registrations(unsigned others) {
    const HeapUse before = heap_use();
    for (unsigned id = 0; id < others; ++id) register_file(FILE_ID + 1 + id);
    const HeapUse after = heap_use();
    for (unsigned id = 0; id < others; ++id) kiv_uninitfile(FILE_ID + 1 + id);
    return hold_like(before, after);
}

// ns per kiv_push_edit of a keystroke into a young 1 MiB history while
// another file holds a history of history keystrokes: the heap as full as
// the long history leaves it, with kiv's own blocks.
double push_edit_beside_history_ns(int history) {
    Keystrokes other(1 << 20, false);
    open_typed(FILE_ID + 1, other, history);
    const double ns = push_edit_ns(1 << 20, 100);
    kiv_uninitfile(FILE_ID + 1);
    return ns;
}

// ns per kiv_push_edit of a keystroke into a 4 KiB document with a listener
// set, its file registered last of 1 + others (or, with others_as_blocks,
// alone beside heap blocks like theirs): what telling the listener costs,
// with its check that the history still exists.
double listened_push_ns(unsigned others, bool others_as_blocks) {
    std::vector<void*> blocks;
    if (others_as_blocks)
        blocks = hold_like_registrations(others);
    else
        for (unsigned id = 0; id < others; ++id) register_file(FILE_ID + 1 + id);
    Keystrokes keys(4096, false);
    open_typed(FILE_ID, keys, 100);
    even_out_heap();
    kiv_set_listener(hear_nothing);
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run)
        runs.push_back(time_ns([&] {
                           for (int i = 0; i < BATCH; ++i)
                               if (!kiv_push_edit(FILE_ID, "Typing", 100, 0, keys.typed_byte(), 1))
                                   fail("kiv_push_edit");
                       }) /
                       BATCH);
    kiv_set_listener(nullptr);
    kiv_uninitfile(FILE_ID);
    if (!others_as_blocks)
        for (unsigned id = 0; id < others; ++id) kiv_uninitfile(FILE_ID + 1 + id);
    free_all(blocks);
    return median(runs);
}

// ns per kiv_push_edit of a keystroke into 1 MiB while a panel shows another
// file: the pushes give the panel nothing to show.
double push_edit_beside_panel_ns() {
    HWND page = CreateWindowA("STATIC", "kiv bench page", WS_OVERLAPPEDWINDOW, 0, 0, 480, 640, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (!page) fail("the host page");
    HWND panel = create_panel(page);
    if (!panel) {
        DestroyWindow(page);
        return 0;
    }
    ShowWindow(page, SW_SHOW);
    register_file(FILE_ID + 1);
    push_many(FILE_ID + 1, 10, HostBlock(64));
    kiv_switch(FILE_ID + 1);
    pump_messages();
    double ns = push_edit_ns(1 << 20, 100);
    kiv_uninitfile(FILE_ID + 1);
    DestroyWindow(panel);
    DestroyWindow(page);
    pump_messages();
    return ns;
}

double memcpy_ns(std::size_t size) {
    std::vector<unsigned char> from(size, 'k'), to(size);
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run)
        runs.push_back(time_ns([&] { std::memcpy(to.data(), from.data(), size); }));
    volatile unsigned char sink = to[size / 2];
    (void)sink;
    return median(runs);
}

double push_bytes_ns() {
    Keystrokes keys(1 << 20, true);
    open_typed(FILE_ID, keys, 100);
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run) {
        double ns = 0;
        for (int i = 0; i < BATCH; ++i) {
            keys.next();
            ns += time_ns([&] {
                if (!kiv_push_bytes(FILE_ID, "Typing", keys.document().data(), keys.size())) fail("kiv_push_bytes");
            });
        }
        runs.push_back(ns / BATCH);
    }
    kiv_uninitfile(FILE_ID);
    return median(runs);
}

double malloc_copy_free_ns() {
    std::vector<unsigned char> doc(1 << 20, 'k');
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run)
        runs.push_back(time_ns([&] {
                           for (int i = 0; i < BATCH; ++i) {
                               // Kept through a volatile pointer, so that the
                               // compiler cannot drop the pair as unused.
                               unsigned char* volatile block = static_cast<unsigned char*>(std::malloc(doc.size()));
                               std::memcpy(block, doc.data(), doc.size());
                               std::free(block);
                           }
                       }) /
                       BATCH);
    return median(runs);
}

// ns per comparison of the 1 MiB document with a copy that differs in one
// byte in its middle, from both ends: what kiv_push_bytes reads at least,
// the host's buffer and the stored bytes once each, in one piece.
double compare_document_ns() {
    std::vector<unsigned char> doc = Keystrokes(1 << 20, true).document();
    std::vector<unsigned char> shown = doc;
    const std::size_t middle = doc.size() / 2;
    shown[middle] ^= 1;
    volatile int sink = 0;
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run)
        runs.push_back(time_ns([&] {
                           for (int i = 0; i < BATCH; ++i) {
                               sink = sink + (std::memcmp(doc.data(), shown.data(), middle) == 0);
                               sink = sink + (std::memcmp(doc.data() + middle + 1, shown.data() + middle + 1,
                                                          doc.size() - middle - 1) == 0);
                           }
                       }) /
                       BATCH);
    return median(runs);
}

double bytes_per_keystroke(bool by_edit) {
    constexpr int KEYSTROKES = 20000;
    Keystrokes keys(1 << 20, !by_edit);
    open_typed(FILE_ID, keys, 1);
    double before = heap_in_use();
    for (int i = 0; i < KEYSTROKES; ++i) {
        unsigned pos = keys.next();
        int done = by_edit ? kiv_push_edit(FILE_ID, "Typing", pos, 0, keys.typed_byte(), 1)
                           : kiv_push_bytes(FILE_ID, "Typing", keys.document().data(), keys.size());
        if (!done) fail("keystroke push");
    }
    double held = heap_in_use() - before;
    kiv_uninitfile(FILE_ID);
    return held / KEYSTROKES;
}

}  // namespace

std::vector<Row> edit_rows() {
    std::vector<Row> rows;
#ifdef _WIN64
    constexpr std::size_t sizes_mib[] = {1, 16, 256};  // 256 MiB twice over fits a 64-bit process only
#else
    constexpr std::size_t sizes_mib[] = {1, 16};
#endif
    double one = 0;
    for (std::size_t mib : sizes_mib) {
        const std::size_t size = mib << 20;
        const Pair pushed = pair_of_runs(3, [&] { return push_edit_ns(size, 100); }, [&] { return memcpy_ns(size); });
        if (mib == 1) one = pushed.kiv;
        char flat[64];
        std::snprintf(flat, sizeof flat, "flat: %.2fx the 1 MiB row", pushed.kiv / one);
        rows.push_back(ratio_row("19 push_edit keystroke " + std::to_string(mib) + " MiB",
                                 "kiv_push_edit of one keystroke vs memcpy of the document", pushed.kiv,
                                 pushed.baseline, "ns", 0.01, flat));
    }
    // The young history beside another file's long one, in turns.
    const Pair longer =
        pair_of_runs(3, [] { return push_edit_ns(1 << 20, 100000); }, [] { return push_edit_beside_history_ns(100000); });
    rows.push_back(ratio_row("19 push_edit after 100000",
                             "kiv_push_edit of a keystroke into 1 MiB after 100000 vs after 100 snapshots beside "
                             "another file's 100000",
                             longer.kiv, longer.baseline, "ns", 1.2));
    // In turns, each from a fresh registration and an evened-out heap.
    const Pair listened =
        pair_of_runs(5, [] { return listened_push_ns(9999, false); }, [] { return listened_push_ns(9999, true); });
    rows.push_back(ratio_row("19 push_edit, listener, 10000 files",
                             "kiv_push_edit with a listener set, among 10000 files vs alone beside as much heap in use",
                             listened.kiv, listened.baseline, "ns", 1.2));
    // In turns, so that neither finds the heap the other left more often;
    // no row when no panel can be made.
    const Pair beside =
        pair_of_runs(5, [] { return push_edit_beside_panel_ns(); }, [] { return push_edit_ns(1 << 20, 100); });
    if (beside.kiv > 0)
        rows.push_back(ratio_row("19 push_edit beside a panel",
                                 "kiv_push_edit of a keystroke into 1 MiB while a panel shows another file vs "
                                 "with no panel",
                                 beside.kiv, beside.baseline, "ns", 1.2));
    const double bytes = push_bytes_ns(), copy = malloc_copy_free_ns(), compare = compare_document_ns();
    char floor[64];
    std::snprintf(floor, sizeof floor, "%.2fx the comparison floor", bytes / compare);
    rows.push_back(ratio_row("19 push_bytes keystroke 1 MiB",
                             "kiv_push_bytes of a keystroke edit from the host's buffer vs malloc+memcpy+free of the block",
                             bytes, copy, "ns", 0.5, floor));
    rows.push_back(Row{"19 push_bytes floor 1 MiB",
                       "memcmp of the document with a copy differing in its middle, both halves, vs "
                       "malloc+memcpy+free of the block",
                       compare, copy, "ns", {}, -1, "the least a push that finds the change reads: both, once"});
    for (bool by_edit : {true, false}) {
        std::string call = by_edit ? "kiv_push_edit" : "kiv_push_bytes";
        rows.push_back(bounded_row("19 memory per keystroke, " + call,
                                   "heap bytes per keystroke snapshot of a 1 MiB document, record included, 20000 "
                                   "keystrokes by " + call + " (HeapWalk of the CRT heap)",
                                   bytes_per_keystroke(by_edit), 0, "B", 256, "aim 64 B"));
    }
    return rows;
}

}  // namespace kiv::bench
