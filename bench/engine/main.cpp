// Runs the engine's benchmarks (several repetitions, kiv and baseline runs
// interleaved at random so that drift hits both), then turns each pair of
// medians into a row: kiv, baseline, ratio, target.
//
//   kiv_bench_engine [--rows=FILE] [--memory-series=FILE] [benchmark flags]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../rows.h"
#include "registration.h"
#include "snapshot_memory.h"

using namespace kiv::bench;

namespace {

// What the repetitions of one benchmark left for the rows. The times are already per operation,
// with any batch divided out. Of the allocation counts only the worst is kept, so a single
// repetition that allocates is enough to spoil a "no allocation" row.
struct Samples {
    std::vector<double> ns;  // one per repetition
    double most_allocations = 0;
};

// Takes a copy because sorting reorders it. The nine repetitions main() asks for give the fifth
// smallest value; an even count averages the middle two, so {4, 1, 3, 2} gives 2.5. An empty list
// gives 0, the same value ns() returns for a benchmark that did not run.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Keeps every repetition for the rows and shows only the aggregates.
class RowReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            // Aggregates are computed from the repetitions themselves; storing them too would
            // count the same measurements twice in the median.
            if (run.run_type == Run::RT_Aggregate) {
                shown.push_back(run);
                continue;
            }
            // A single repetition produces no aggregates, so its own line is shown or the
            // benchmark would be absent from the console.
            if (run.repetitions <= 1) shown.push_back(run);
            // The key is the function name, a slash and the arguments: "push_kiv/1024", or
            // "compare_document/" with a bare trailing slash when there are none. Suffixes for
            // manual time, iterations or repetitions stay out, so changing those leaves the
            // lookups in rows_of() working.
            Samples& samples = results[run.run_name.function_name + "/" + run.run_name.args];
            // The reported time is in the benchmark's own unit, and a multiplier is the number of
            // units in a second: 2 ms becomes 2 * 1e9 / 1e3 = 2000000 ns.
            double ns = run.GetAdjustedRealTime() *
                        benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto batch = run.counters.find("batch");  // an iteration timed that many operations
            // push_kiv at 1 KiB times 1000 pushes per iteration, so its time is divided by 1000.
            // Without the counter the figure stays that of a whole iteration, which the
            // registration rows rely on.
            if (batch != run.counters.end() && batch->second.value > 0) ns /= batch->second.value;
            samples.ns.push_back(ns);
            auto allocations = run.counters.find("allocs");
            if (allocations != run.counters.end())
                samples.most_allocations = std::max(samples.most_allocations, allocations->second.value);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    // Gives 0 for a benchmark that did not run, for example one left out by a filter flag.
    double ns(const std::string& name) const {
        auto found = results.find(name);
        return found == results.end() ? 0 : median(found->second.ns);
    }
    // Gives -1, not 0, for a benchmark that did not run, so that a skipped query cannot pass as
    // one that allocated nothing.
    double most_allocations(const std::string& name) const {
        auto found = results.find(name);
        return found == results.end() ? -1 : found->second.most_allocations;
    }

private:
    std::map<std::string, Samples> results;
};

// The format must consume exactly one double. The default rounds to a whole number; text beyond 31
// characters is cut off.
std::string number(double value, const char* format = "%.0f") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Looks every result up by name, so the rows come out in this fixed order however the runs were
// interleaved. A name must match the registered function and its arguments exactly: a mismatch
// raises no error but reads as 0. A null series_path means that no series file was asked for.
std::vector<Row> rows_of(const RowReporter& measured, const char* series_path) {
    std::vector<Row> rows;
    struct Size {
        const char* arg;
        const char* name;
        double bound;
    };
    // The sizes are text because they form part of the key; each must equal an Arg() of push_kiv
    // and push_copy, as 64 << 10 does "65536".
    for (Size size : {Size{"1024", "1 KiB", 1.5}, Size{"65536", "64 KiB", 1.10},
                      Size{"1048576", "1 MiB", 1.10}, Size{"16777216", "16 MiB", 1.10}})
        rows.push_back(ratio_row(std::string("1 push ") + size.name,
                                 std::string("kiv_push vs malloc+memcpy of the block's usable size, ") +
                                     size.name,
                                 measured.ns(std::string("push_kiv/") + size.arg),
                                 measured.ns(std::string("push_copy/") + size.arg), "ns", size.bound));
    // Both sides are kiv: this row checks that the cost of a push does not grow with the history,
    // not how it compares with a copy.
    rows.push_back(ratio_row("2 push into 100000", "kiv_push of 1 KiB into 100000 vs into 10 snapshots",
                             measured.ns("push_into/100000"), measured.ns("push_into/10"), "ns", 1.2));
    for (const char* query : {"undo_state", "can_forward", "can_backward"})
        for (const char* files : {"1", "100", "10000"}) {
            std::string name = std::string(query) + "/" + files;
            double allocations = measured.most_allocations(name);
            double ns = measured.ns(name);
            // files[1] is the terminating zero only for "1", which selects the singular. The
            // verdict is 1 only for exactly 0 allocations. The note spreads the time over the
            // records scanned: 5000 ns for 10000 files reads "0.500 ns per record scanned".
            rows.push_back(Row{std::string("3 ") + query + ", " + files + (files[1] ? " files" : " file"),
                               std::string("kiv_") + query + " of the last of " + files +
                                   " files vs the bare scan of the records",
                               ns, measured.ns(std::string("scan/") + files), "ns/call", "no allocation",
                               allocations == 0 ? 1 : 0,
                               number(ns / std::stod(files), "%.3f") + " ns per record scanned, " +
                                   number(allocations, "%g") + " allocations per call"});
        }
    for (Row& row : snapshot_memory_rows(series_path)) rows.push_back(row);
    for (const char* size : {"1048576", "16777216", "268435456"}) {
        double ns = measured.ns(std::string("push_edit_kiv/") + size + "/100");
        // A size that was not measured gets no row. The note divides by the 1 MiB time, so that
        // row itself reads 1.00x and a larger one shows how far the cost follows the document's
        // size.
        if (ns > 0)
            rows.push_back(ratio_row(std::string("19 push_edit keystroke ") + number(std::stod(size) / 1048576) + " MiB",
                                     "kiv_push_edit of one keystroke vs memcpy of the document", ns,
                                     measured.ns(std::string("memcpy_document/") + size), "ns", 0.01,
                                     "flat: " + number(ns / measured.ns("push_edit_kiv/1048576/100"), "%.2f") +
                                         "x the 1 MiB row"));
    }
    rows.push_back(ratio_row("19 push_edit after 100000", "kiv_push_edit of a keystroke into 1 MiB after 100000 vs after 100 snapshots",
                             measured.ns("push_edit_kiv/1048576/100000"), measured.ns("push_edit_kiv/1048576/100"), "ns", 1.2));
    const double compare = measured.ns("compare_document/");
    // The note on the comparison floor is left empty when the floor was not measured, which avoids
    // dividing by zero.
    rows.push_back(ratio_row("19 push_bytes keystroke 1 MiB",
                             "kiv_push_bytes of a keystroke edit from the host's buffer vs malloc+memcpy+free of the block",
                             measured.ns("push_bytes_kiv/"), measured.ns("push_bytes_copy/"), "ns", 0.5,
                             compare > 0 ? number(measured.ns("push_bytes_kiv/") / compare, "%.2f") +
                                               "x the comparison floor"
                                         : std::string()));
    // A reference row: the empty target and the -1, where the query rows put 1 or 0, mean there is
    // nothing to pass or fail.
    rows.push_back(Row{"19 push_bytes floor 1 MiB",
                       "memcmp of the document with a copy differing in its middle, both halves, vs "
                       "malloc+memcpy+free of the block",
                       compare, measured.ns("push_bytes_copy/"), "ns", {}, -1,
                       "the least a push that finds the change reads: both, once"});
    for (Row& row : edit_memory_rows()) rows.push_back(row);
    rows.push_back(ratio_row("11 keystroke push 1 MiB",
                             "kiv_push of one keystroke into a 1 MiB session of 20000 vs malloc+memcpy of the block",
                             measured.ns("keystroke_kiv/"), measured.ns("keystroke_copy/"), "ns", 1.0));
    rows.push_back(ratio_row("11 restore 1 MiB",
                             "kiv_retrieve of any snapshot of that session (block made, filled, freed) vs "
                             "malloc+memcpy+free of one of 64 plain copies",
                             measured.ns("restore_kiv/"), measured.ns("restore_copy/64"), "ns", 1.5));
    Row hot{"11 restore, cached baseline", "the same vs malloc+memcpy+free of one block the cache holds",
            measured.ns("restore_kiv/"), measured.ns("restore_copy/1"), "ns", {}, -1,
            "the copy of a block just read: the least a restore could cost"};
    rows.push_back(hot);
    // All three share one baseline, and both sides are per snapshot because each benchmark reports
    // a batch of 1000. The key "uninitfile_kiv/" has no argument, which keeps it apart from the
    // registration benchmark of the same name, looked up further down with its removal order
    // appended.
    for (auto [key, what, name] :
         {std::array<const char*, 3>{"11 delete 1000 rows", "Delete of 1000 selected rows of a 1 MiB session",
                                     "delete_rows_kiv/"},
          std::array<const char*, 3>{"11 uninitfile 1000", "kiv_uninitfile of a 1 MiB session of 1000",
                                     "uninitfile_kiv/"},
          std::array<const char*, 3>{"11 redo tail 1000", "one kiv_push throwing away 1000 of a 1 MiB session",
                                     "redo_tail_session_kiv/"}})
        rows.push_back(ratio_row(key, std::string(what) + " vs free() of a 1 MiB block per snapshot",
                                 measured.ns(name), measured.ns("free_documents/"), "ns/snapshot", 1.5));
    rows.push_back(ratio_row("6 redo tail 10000", "one kiv_push throwing away 10000 snapshots vs free() of them",
                             measured.ns("redo_tail_kiv/"), measured.ns("redo_tail_free/"),
                             "ns/snapshot", 1.5));
    rows.push_back(ratio_row("6 uninit 100x1000",
                             "release of 100 files x 1000 snapshots (kiv_uninit's part) vs free() of them",
                             measured.ns("uninit_kiv/"), measured.ns("uninit_free/"), "ns/snapshot", 1.5));
    // Absolute: the host waits for the whole batch.
    const std::string files = std::to_string(REGISTERED_FILES);
    // These benchmarks set no batch counter, so the medians are nanoseconds for all the calls
    // together; dividing by 1e9 gives seconds, 300000000 ns becoming 0.3 s.
    rows.push_back(bounded_row("7 initfile " + files, files + " kiv_initfile calls vs std::unordered_map inserts",
                               measured.ns("register_kiv/") / 1e9, measured.ns("register_map/") / 1e9, "s",
                               REGISTRATION_BOUND_S));
    for (const char* order : {"oldest", "newest"}) {
        // The first letter tells the two orders apart. The key needs the enum's numeric value,
        // since that is what the benchmarks pass to Arg().
        std::string arg = std::to_string(static_cast<int>(order[0] == 'o' ? Removal::oldest_first : Removal::newest_first));
        rows.push_back(bounded_row(std::string("7 uninitfile ") + files + " " + order + " first",
                                   std::string("kiv_uninitfile of ") + files + " files, " + order +
                                       " first, vs std::unordered_map erases",
                                   measured.ns("uninitfile_kiv/" + arg) / 1e9,
                                   measured.ns("uninitfile_map/" + arg) / 1e9, "s", REGISTRATION_BOUND_S));
    }
    return rows;
}

// glibc moves its mmap and trim thresholds up after the first large block is
// freed; until then, releasing a batch hands the top of the heap back to the
// system and the next batch faults it in again. Start where a long-running
// host settles, so that the order of the benchmarks does not matter.
void settle_heap() {
    // Setting these by hand also stops glibc from adjusting them. Blocks below 32 MiB, the 16 MiB
    // pushes included, then come from the heap, and the 64 MiB trim threshold leaves room for a
    // push batch of 32 MiB to be freed and reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

// Returns 1 for an unknown flag or a rows file that cannot be opened. A missed target does not
// change the exit code; it shows only in the rows.
int main(int argc, char** argv) {
    settle_heap();
    std::string rows_path;
    std::string series_path;
    std::vector<char*> args = {argv[0]};
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char min_time[] = "--benchmark_min_time=0.2";
    // The defaults go in before the caller's flags, because the last occurrence of a flag wins:
    // --benchmark_repetitions=3 on the command line replaces the 9. A benchmark registered with
    // its own Repetitions() keeps that count.
    args.insert(args.end(), {repetitions, interleave, min_time});
    for (int i = 1; i < argc; ++i) {
        // The program's own two flags are taken out here; passed on, they would be rejected as
        // unrecognized. The 7 and 16 are the lengths of the prefixes.
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rows_path = argv[i] + 7;
        else if (std::strncmp(argv[i], "--memory-series=", 16) == 0)
            series_path = argv[i] + 16;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Initialize() removes the flags it knows and lowers count, so whatever remains after the
    // program name is an error.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    RowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::FILE* out = rows_path.empty() ? stdout : std::fopen(rows_path.c_str(), "w");
    if (!out) return 1;
    for (const Row& row : rows_of(reporter, series_path.empty() ? nullptr : series_path.c_str()))
        write_row(out, row);
    if (out != stdout) std::fclose(out);
    return 0;
}
