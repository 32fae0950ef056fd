// kiv_push_edit of one keystroke against a copy of the document, at two
// sizes and two history lengths; kiv_push_bytes of a keystroke edit from the
// host's buffer against the block a kiv_push host fills; and the heap a
// keystroke snapshot holds with each.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr int RUNS = 9;
constexpr int BATCH = 64;

// ns per kiv_push_edit of a keystroke into a history of history snapshots
// of a size-byte document.
double push_edit_ns(std::size_t size, int history) {
    Keystrokes keys(size, false);
    open_typed(FILE_ID, keys, history);
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run) {
        double ns = 0;
        for (int i = 0; i < BATCH; ++i) {
            unsigned pos = keys.next();
            ns += time_ns([&] {
                if (!kiv_push_edit(FILE_ID, "Typing", pos, 0, keys.typed_byte(), 1)) fail("kiv_push_edit");
            });
        }
        runs.push_back(ns / BATCH);
    }
    kiv_uninitfile(FILE_ID);
    return median(runs);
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
    const double one = push_edit_ns(1 << 20, 100);
    for (std::size_t mib : {1u, 16u}) {
        double ns = mib == 1 ? one : push_edit_ns(mib << 20, 100);
        char flat[64];
        std::snprintf(flat, sizeof flat, "flat: %.2fx the 1 MiB row", ns / one);
        rows.push_back(ratio_row("19 push_edit keystroke " + std::to_string(mib) + " MiB",
                                 "kiv_push_edit of one keystroke vs memcpy of the document", ns, memcpy_ns(mib << 20),
                                 "ns", 0.01, flat));
    }
    rows.push_back(ratio_row("19 push_edit after 100000",
                             "kiv_push_edit of a keystroke into 1 MiB after 100000 vs after 100 snapshots",
                             push_edit_ns(1 << 20, 100000), one, "ns", 1.2));
    rows.push_back(ratio_row("19 push_bytes keystroke 1 MiB",
                             "kiv_push_bytes of a keystroke edit from the host's buffer vs malloc+memcpy+free of the block",
                             push_bytes_ns(), malloc_copy_free_ns(), "ns", 0.5));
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
