// Freeing many snapshots at once: a redo tail of 10000 thrown away by one
// kiv_push, and kiv_uninit of 100 files with 1000 snapshots each; against
// free() of as many blocks of the same size, allocated in the same order
// and freed in the order kiv frees them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr int TAIL = 10000;
constexpr int FILES = 100;
constexpr int SNAPSHOTS_PER_FILE = 1000;
constexpr int RUNS = 7;

double redo_tail_kiv(const HostBlock& host) {
    register_file(FILE_ID);
    push_many(FILE_ID, TAIL + 1, host, HostBlock(host.size(), 'o'));
    step_back(FILE_ID, TAIL);
    double ns = time_ns([&] {
        if (!kiv_push(FILE_ID, "Typing", host.get())) fail("kiv_push");
    });
    kiv_uninitfile(FILE_ID);
    return ns / TAIL;
}

// Newest first, as kiv throws a redo tail away.
double redo_tail_free(const HostBlock& host) {
    std::vector<void*> blocks = copies_of(host, TAIL + 1);
    double ns = time_ns([&] {
        for (std::size_t i = TAIL; i > 0; --i) std::free(blocks[i]);
    });
    std::free(blocks[0]);
    return ns / TAIL;
}

// kiv_uninit also writes the column widths to the registry: part of its cost.
double uninit_kiv(const HostBlock& host) {
    HostBlock other(host.size(), 'o');  // in turn with host: no snapshot shares
    start_library();
    for (std::uint32_t id = 1; id <= FILES; ++id) {
        register_file(id);
        push_many(id, SNAPSHOTS_PER_FILE, host, other);
    }
    double ns = time_ns([] { kiv_uninit(); });
    start_library();
    return ns / (FILES * SNAPSHOTS_PER_FILE);
}

// Oldest file first, oldest snapshot first, as kiv_uninit frees them.
double uninit_free(const HostBlock& host) {
    std::vector<void*> blocks = copies_of(host, FILES * SNAPSHOTS_PER_FILE);
    double ns = time_ns([&] {
        for (void* block : blocks) std::free(block);
    });
    return ns / (FILES * SNAPSHOTS_PER_FILE);
}

}  // namespace

std::vector<Row> release_rows() {
    HostBlock host(1 << 10);
    Pair tail = pair_of_runs(RUNS, [&] { return redo_tail_kiv(host); }, [&] { return redo_tail_free(host); });
    Pair uninit = pair_of_runs(RUNS, [&] { return uninit_kiv(host); }, [&] { return uninit_free(host); });
    return {ratio_row("6 redo tail 10000", "one kiv_push throwing away 10000 snapshots vs free() of them",
                      tail.kiv, tail.baseline, "ns/snapshot", 1.5),
            ratio_row("6 uninit 100x1000", "kiv_uninit of 100 files x 1000 snapshots vs free() of them",
                      uninit.kiv, uninit.baseline, "ns/snapshot", 1.5)};
}

}  // namespace kiv::bench
