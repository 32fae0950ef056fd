// 100000 kiv_initfile calls, and their removal oldest first and newest
// first (bench/registration.h), against a std::unordered_map of the ids.
#include "clock.h"
#include "registration.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr int RUNS = 5;

// kiv_init of a started library keeps its files: each run starts from none
// and leaves none, for the runs after it and the rows that follow.
void restart_library() {
    stop_library();
    start_library();
}

double register_kiv() {
    restart_library();
    double ns = time_ns([] { register_files(); });
    restart_library();
    return ns;
}

double register_map() {
    BaselineIndex index;
    return time_ns([&] { insert_ids(index); });
}

double uninitfile_kiv(Removal order) {
    restart_library();
    register_files();
    double ns = time_ns([&] { remove_files(order); });
    restart_library();
    return ns;
}

double uninitfile_map(Removal order) {
    BaselineIndex index;
    insert_ids(index);
    return time_ns([&] { erase_ids(index, order); });
}

}  // namespace

std::vector<Row> registration_rows() {
    const std::string files = std::to_string(REGISTERED_FILES);
    Pair add = pair_of_runs(RUNS, register_kiv, register_map);
    std::vector<Row> rows = {bounded_row("7 initfile " + files,
                                         files + " kiv_initfile calls vs std::unordered_map inserts",
                                         add.kiv / 1e9, add.baseline / 1e9, "s", REGISTRATION_BOUND_S)};
    for (Removal order : {Removal::oldest_first, Removal::newest_first}) {
        const char* name = order == Removal::oldest_first ? "oldest" : "newest";
        Pair removal = pair_of_runs(RUNS, [&] { return uninitfile_kiv(order); },
                                    [&] { return uninitfile_map(order); });
        rows.push_back(bounded_row(std::string("7 uninitfile ") + files + " " + name + " first",
                                   std::string("kiv_uninitfile of ") + files + " files, " + name +
                                       " first, vs std::unordered_map erases",
                                   removal.kiv / 1e9, removal.baseline / 1e9, "s", REGISTRATION_BOUND_S));
    }
    return rows;
}

}  // namespace kiv::bench
