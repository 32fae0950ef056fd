// One line per measured row, shared by the native and the DLL benchmarks:
// tools/bench.sh gathers the lines of both into one table and out/bench.json.
// Fields are tab-separated: key, what, kiv, baseline, unit, ratio, target,
// met (yes / no / -), note.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace kiv::bench {

struct Row {
    std::string key;   // e.g. "1 push 64 KiB"
    std::string what;  // what kiv does and what the baseline does
    double kiv = 0;
    double baseline = 0;  // 0: no baseline, no ratio
    std::string unit;
    std::string target;   // as printed, e.g. "ratio <= 1.10"; empty: none
    int met = -1;         // 1 met, 0 missed, -1 no target
    std::string note;

    double ratio() const { return baseline > 0 ? kiv / baseline : 0; }
};

// A row whose target bounds kiv / baseline.
inline Row ratio_row(std::string key, std::string what, double kiv, double baseline,
                     std::string unit, double bound, std::string note = {}) {
    Row row{std::move(key), std::move(what), kiv, baseline, std::move(unit), {}, -1,
            std::move(note)};
    char text[32];
    std::snprintf(text, sizeof text, "ratio <= %.2f", bound);
    row.target = text;
    row.met = row.ratio() <= bound ? 1 : 0;
    return row;
}

// A row whose target bounds kiv's own figure; the baseline gives the scale.
inline Row bounded_row(std::string key, std::string what, double kiv, double baseline,
                       std::string unit, double bound, std::string note = {}) {
    Row row{std::move(key), std::move(what), kiv, baseline, unit, {}, -1, std::move(note)};
    char text[32];
    std::snprintf(text, sizeof text, "<= %.2f %s", bound, unit.c_str());
    row.target = text;
    row.met = kiv <= bound ? 1 : 0;
    return row;
}

// The two rows of the bookkeeping a snapshot costs: after the 100000 pushes
// of two small blocks in turn (blocks names them and how the heap was read),
// and one past a doubling of the history's records.
inline void add_memory_rows(std::vector<Row>& rows, const std::string& blocks, double beyond,
                            const std::string& breakdown, double just_grown,
                            const std::string& just_grown_breakdown) {
    rows.push_back(Row{"5 memory per snapshot",
                       "heap bytes held per snapshot beyond its data, 100000 pushes of two " + blocks, beyond,
                       0, "B", "<= 128 B", beyond <= 128 ? 1 : 0, breakdown});
    rows.push_back(Row{"5 memory, just grown", "the same after 65537 pushes, one past a doubling", just_grown, 0,
                       "B", {}, -1, just_grown_breakdown});
}

// The two rows of a typing session into a document of name: the pushes
// accepted, and the heap bytes held beyond the newest document per snapshot,
// against a plain copy per snapshot (the document's size).
inline void add_typing_rows(std::vector<Row>& rows, const char* name, std::size_t size, int pushes,
                            int accepted, double beyond_newest, double bound, const std::string& how,
                            const std::string& note) {
    std::string pushed = std::to_string(pushes);
    rows.push_back(Row{std::string("11 keystrokes ") + name + ", accepted",
                       "one-keystroke pushes accepted of " + pushed + " into a " + name + " document",
                       static_cast<double>(accepted), 0, "pushes", "all " + pushed, accepted == pushes ? 1 : 0,
                       {}});
    char target[32];
    std::snprintf(target, sizeof target, "<= %.0f B", bound);
    rows.push_back(Row{std::string("11 keystrokes ") + name + ", held",
                       "heap bytes held beyond the newest document, per snapshot" + how, beyond_newest,
                       static_cast<double>(size), "B/snapshot", target, beyond_newest <= bound ? 1 : 0,
                       "baseline: a plain copy per snapshot" + note});
}

inline void write_row(std::FILE* out, const Row& row) {
    std::fprintf(out, "%s\t%s\t%.6g\t%.6g\t%s\t%.4f\t%s\t%s\t%s\n", row.key.c_str(),
                 row.what.c_str(), row.kiv, row.baseline, row.unit.c_str(), row.ratio(),
                 row.target.empty() ? "-" : row.target.c_str(),
                 row.met < 0 ? "-" : row.met ? "yes" : "no", row.note.empty() ? "-" : row.note.c_str());
}

}  // namespace kiv::bench
