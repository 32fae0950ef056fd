// kiv_push against malloc + memcpy of the same block, and the check of the
// host's block that every kiv_push makes first.
#include <malloc.h>
#include <windows.h>

#include <algorithm>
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

// Enough pushes per run to dwarf the clock; a run of 16 MiB blocks stays at
// 128 MiB, which a 32-bit process can hold.
int batch_for(std::size_t size) {
    return static_cast<int>(std::clamp<std::size_t>((128u << 20) / size, 8, 1000));
}

// Into a history that starts empty, so that kiv pays its growth as well;
// two blocks in turn, so that no push shares anything with the one before.
double push_run(const HostBlock& host, const HostBlock& other, int batch) {
    register_file(FILE_ID);
    double ns = time_ns([&] {
        for (int i = 0; i < batch; ++i)
            if (!kiv_push(FILE_ID, "Typing", (i % 2 ? other : host).get())) fail("kiv_push");
    });
    kiv_uninitfile(FILE_ID);
    return ns / batch;
}

// The copies are freed newest first, as kiv_uninitfile frees kiv's.
double copy_run(const HostBlock& host, int batch, std::vector<void*>& copies) {
    const std::size_t size = host.size();
    double ns = time_ns([&] {
        for (int i = 0; i < batch; ++i) {
            void* copy = std::malloc(size);
            std::memcpy(copy, host.get(), size);
            copies.push_back(copy);
        }
    });
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) std::free(*copy);
    copies.clear();
    return ns / batch;
}

// What kiv asks the CRT about the host's block before it copies it.
double block_check_ns(const HostBlock& host) {
    constexpr int checks = 10000;
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    std::vector<double> runs;
    volatile std::size_t sink = 0;
    for (int run = 0; run < RUNS; ++run)
        runs.push_back(time_ns([&] {
                           for (int i = 0; i < checks; ++i)
                               if (HeapValidate(heap, 0, host.get())) sink = sink + _msize(host.get());
                       }) /
                       checks);
    return median(runs);
}

std::string percent(double part, double whole) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * part / whole);
    return text;
}

}  // namespace

std::vector<Row> push_rows() {
    std::vector<Row> rows;
    struct Size {
        std::size_t bytes;
        const char* name;
        double bound;
    };
    double check_ns = 0;
    std::string shares;
    for (Size size : {Size{1 << 10, "1 KiB", 1.5}, Size{64 << 10, "64 KiB", 1.10},
                      Size{1 << 20, "1 MiB", 1.10}, Size{16 << 20, "16 MiB", 1.10}}) {
        HostBlock host(size.bytes);
        HostBlock other(size.bytes, 'o');
        const int batch = batch_for(size.bytes);
        std::vector<void*> copies;
        copies.reserve(static_cast<std::size_t>(batch));
        Pair pair = pair_of_runs(
            RUNS, [&] { return push_run(host, other, batch); }, [&] { return copy_run(host, batch, copies); });
        if (size.bytes == 1 << 10) check_ns = block_check_ns(host);
        shares += (shares.empty() ? "" : ", ") + percent(check_ns, pair.kiv) + " at " + size.name;
        rows.push_back(ratio_row(std::string("1 push ") + size.name,
                                 std::string("kiv_push vs malloc+memcpy of _msize bytes, ") + size.name,
                                 pair.kiv, pair.baseline, "ns", size.bound));
    }
    rows.push_back(Row{"1 host block check", "HeapValidate(_get_heap_handle()) + _msize of the host's block",
                       check_ns, 0, "ns", {}, -1, "share of kiv_push: " + shares});

    // The long history is registered second and so also pays one more
    // record in the lookup.
    constexpr std::uint32_t SHORT_ID = 1, LONG_ID = 2;
    HostBlock host(1 << 10);
    HostBlock other(1 << 10, 'o');
    register_file(SHORT_ID);
    register_file(LONG_ID);
    push_many(SHORT_ID, 10, host, other);
    push_many(LONG_ID, 100000, host, other);
    // Ten pushes a run, taken back untimed so that the length stays.
    auto run = [&](std::uint32_t id) {
        double ns = time_ns([&] {
            for (int i = 0; i < 10; ++i)
                if (!kiv_push(id, "Typing", (i % 2 ? other : host).get())) fail("kiv_push");
        });
        for (int i = 0; i < 10; ++i) kiv_deletelast(id);
        return ns / 10;
    };
    Pair lengths = pair_of_runs(
        2001, [&] { return run(LONG_ID); }, [&] { return run(SHORT_ID); }, interquartile_mean);
    kiv_uninitfile(LONG_ID);
    kiv_uninitfile(SHORT_ID);
    rows.push_back(ratio_row("2 push into 100000", "kiv_push of 1 KiB into 100000 vs into 10 snapshots",
                             lengths.kiv, lengths.baseline, "ns", 1.2));
    return rows;
}

}  // namespace kiv::bench
