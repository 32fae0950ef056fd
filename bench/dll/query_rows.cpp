// The button-state queries with the asked-for file registered last (the
// lookup is a linear scan), against a bare scan of as many records of the
// engine's record size.
#include <cstdio>
#include <string>
#include <vector>

#include "clock.h"
#include "history.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

// An odd number of runs has one middle value for the median to settle on.
constexpr int RUNS = 9;

// Laid out like the engine's records as far as the scan can tell: the id
// first, the stride of a FileHistory.
struct Record {
    std::uint32_t id;
    // Pads the record to the stride of a FileHistory, so the bare scan steps through memory as far
    // per id as the engine's lookup does.
    char rest[sizeof(FileHistory) - sizeof(std::uint32_t)];
};

// Fewer calls as the scan grows: 1 file gives 200000 calls and 100 give 2000. At 10000 the
// division would leave 20, so 200 is used instead. files must not be zero.
int calls_for(int files) { return files >= 10000 ? 200 : 200000 / files; }

// Times each batch of calls as a whole, which spreads the cost of reading the clock over the
// batch, then takes the median so that one disturbed run does not decide the result.
template <class Query>
double per_call_ns(int files, Query&& query) {
    const int calls = calls_for(files);
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run) runs.push_back(time_ns([&] {
                                                          for (int i = 0; i < calls; ++i) query();
                                                      }) /
                                                      calls);
    return median(runs);
}

}  // namespace

std::vector<Row> query_rows() {
    struct Query {
        const char* name;
        int(KIV_CALL* call)(unsigned int);
    };
    const Query queries[] = {{"undo_state", kiv_undo_state},
                             {"can_forward", kiv_can_forward},
                             {"can_backward", kiv_can_backward}};
    std::vector<Row> rows;
    for (int files : {1, 100, 10000}) {
        const auto last = static_cast<std::uint32_t>(files);
        for (std::uint32_t id = 1; id <= last; ++id) register_file(id);
        HostBlock host(64);
        // Three snapshots and one step back leave the file in mid-history, with a snapshot on
        // either side for the queries to find.
        push_many(last, 3, host);
        step_back(last, 1);

        std::vector<Record> records(static_cast<std::size_t>(files));
        for (int i = 0; i < files; ++i) records[static_cast<std::size_t>(i)].id = static_cast<std::uint32_t>(i + 1);
        // Volatile forces a fresh read of the id for each call and a real store of each result;
        // otherwise the compiler could hoist or drop the scan.
        volatile std::uint32_t wanted = last;
        volatile int sink = 0;
        double scan = per_call_ns(files, [&] {
            const std::uint32_t id = wanted;
            for (const Record& record : records)
                if (record.id == id) {
                    sink = record.rest[0];
                    break;
                }
        });

        for (const Query& query : queries) {
            double ns = per_call_ns(files, [&] { sink = query.call(wanted); });
            char note[96];
            std::snprintf(note, sizeof note, "%.3f ns per record scanned", ns / files);
            rows.push_back(Row{std::string("3 ") + query.name + ", " + std::to_string(files) +
                                   (files == 1 ? " file" : " files"),
                               std::string("kiv_") + query.name + " of the last of " + std::to_string(files) +
                                   " files vs a bare scan of as many records",
                               ns, scan, "ns/call", {}, -1, note});
        }
        // Empties the list before the next size registers ids from 1 again. The unsigned id stops
        // at 0, before it could wrap.
        for (std::uint32_t id = last; id >= 1; --id) kiv_uninitfile(id);
    }
    return rows;
}

}  // namespace kiv::bench
