// A jump 1,000 keystrokes back in a 10 MiB history, made as a range restore:
// kiv's part (finding what differs from what the host shows, handing it
// over) against one memcmp of the document, the least a host's own diff of
// the two documents would read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr std::uint32_t FILE_ID = 3;
constexpr std::size_t DOCUMENT = 10 << 20;
constexpr int KEYSTROKES = 1000;
constexpr int RUNS = 15;

int KIV_CALL apply_range_nothing(unsigned, const char*, unsigned, unsigned, const void*, unsigned, unsigned) {
    return 1;
}

// A writer typing a paragraph in the middle of the document: one push per
// keystroke, each inserted after the one before.
void type_paragraph() {
    std::vector<char> text(DOCUMENT);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26);
    const std::size_t at = DOCUMENT / 2;
    kiv_initfile("C:\\bench\\long.txt", FILE_ID, apply_nothing, nullptr);
    if (!kiv_set_restore_range(FILE_ID, apply_range_nothing)) fail("kiv_set_restore_range");
    for (int k = 0; k <= KEYSTROKES; ++k) {
        if (k) text.insert(text.begin() + static_cast<std::ptrdiff_t>(at) + k - 1, static_cast<char>('A' + k % 26));
        HostBlock block(text.data(), text.size());
        if (!kiv_push(FILE_ID, "Typing", block.get())) fail("kiv_push");
    }
}

// The toggle jumps between the latest snapshot and the one the steps back
// left: each jump is the restore a click on that row makes.
double jump_run() {
    return time_ns([] {
               if (!kiv_undo(FILE_ID) || !kiv_undo(FILE_ID)) fail("kiv_undo");
           }) /
           2;
}

double memcmp_run(const HostBlock& a, const HostBlock& b) {
    int order = 0;
    double ns = time_ns([&] { order = std::memcmp(a.get(), b.get(), DOCUMENT); });
    if (order != 0) fail("the documents differ");
    return ns;
}

}  // namespace

std::vector<Row> range_rows() {
    type_paragraph();
    for (int k = 0; k < KEYSTROKES; ++k)
        if (!kiv_backward(FILE_ID)) fail("kiv_backward");
    HostBlock a(DOCUMENT, 'd'), b(DOCUMENT, 'd');
    Pair jump = pair_of_runs(RUNS, jump_run, [&] { return memcmp_run(a, b); });
    kiv_uninitfile(FILE_ID);
    return {ratio_row("12 range restore 1000 back 10 MiB",
                      "a jump 1000 keystrokes back in a 10 MiB history as a range restore (kiv_undo's, as a click "
                      "makes it) vs memcmp of the document",
                      jump.kiv, jump.baseline, "ns", 0.05)};
}

}  // namespace kiv::bench
