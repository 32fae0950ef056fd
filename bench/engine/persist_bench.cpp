// The rows of saved histories, natively: a 1 MiB document typed into one
// keystroke at a time (KIV_PERSIST_PUSHES, 100000 by default), then
//   the first save against one write of as many bytes, flushed;
//   a save after one more keystroke against that first save;
//   a load against one read of the file and a SHA-256 of the document;
//   the file's size against the heap bytes the history holds, deflated and not;
//   the heap bytes after a load against those before the save.
// Each figure is the median of five runs (KIV_PERSIST_APPENDS for the
// appends), baselines measured in the same run.
//
//   kiv_bench_persist [folder]
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../rows.h"
#include "host.h"
#include "kiv.h"
#include "persist.h"
#include "sha256.h"

using namespace kiv::bench;

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Arena chunks and mmapped blocks both: glibc maps a block as large as a
// history's list of rows, or not, by what it freed before.
double heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

template <class Work>
double median_ms(Work&& work) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        double start = now_ms();
        work();
        runs.push_back(now_ms() - start);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

std::string file_bytes(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (!in) return bytes;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    return bytes;
}

void write_flushed(const std::string& path, const std::string& bytes, bool flush) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || (flush && fsync(fd) != 0))
        std::abort();
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const char* pushes_text = std::getenv("KIV_PERSIST_PUSHES");
    const int pushes = pushes_text ? std::atoi(pushes_text) : 100000;
    const std::string path = folder + "/kiv-bench-history", other = folder + "/kiv-bench-other";
    kiv_init(0, nullptr);
    const double empty = heap_in_use();
    register_file(1);
    Typing typing(1 << 20, 7);
    HostBlock first = typing.current();
    kiv_push(1, "Open", first.get());
    for (int i = 0; i < pushes; ++i) kiv_push(1, "Typing", typing.next().get());
    const double held = heap_in_use() - empty;
    std::vector<Row> rows;

    // First saves, each a rewrite; and the same bytes in one write.
    double save = median_ms([&] {
        kiv::persist_options().compact_above = 0;
        if (!kiv_save(1, path.c_str())) std::abort();
    });
    kiv::persist_options().compact_above = 1.5;
    const std::string saved = file_bytes(path);
    double write_once = median_ms([&] { write_flushed(other, saved, false); });
    double write_flushed_once = median_ms([&] { write_flushed(other, saved, true); });
    rows.push_back(ratio_row("20 first save", "kiv_save of the history (flushed) vs one write of as many bytes",
                             save, write_once, "ms", 1.5));
    rows.push_back(ratio_row("20 first save, flushed", "the same vs one write of as many bytes and its fsync", save,
                             write_flushed_once, "ms", 1.5));

    // The keystroke is pushed before the clock starts.
    std::vector<double> appends;
    const char* appends_text = std::getenv("KIV_PERSIST_APPENDS");
    const int append_runs = appends_text ? std::max(1, std::atoi(appends_text)) : 5;
    for (int i = 0; i < append_runs; ++i) {
        kiv_push(1, "Typing", typing.next().get());
        double start = now_ms();
        if (!kiv_save(1, path.c_str())) std::abort();
        appends.push_back(now_ms() - start);
    }
    std::sort(appends.begin(), appends.end());
    const double append = appends[appends.size() / 2];
    rows.push_back(ratio_row("20 save after a keystroke", "kiv_save after one more push vs the first save", append,
                             save, "ms", 0.01));

    const std::string file = file_bytes(path);
    const HostBlock current = typing.current();
    // Only the load is timed: registering the file and freeing the loaded
    // history again are no part of it.
    std::vector<double> loads;
    for (int i = 0; i < 5; ++i) {
        kiv_initfile("loaded", 2, apply_nothing, nullptr);
        const double start = now_ms();
        if (!kiv_load(2, path.c_str(), current.get(), unsigned(current.size()))) std::abort();
        loads.push_back(now_ms() - start);
        kiv_uninitfile(2);
    }
    std::sort(loads.begin(), loads.end());
    const double load = loads[2];
    double read_hash = median_ms([&] {
        std::string bytes = file_bytes(path);
        kiv::Sha256 sha;
        sha.add(current.get(), current.size());
        unsigned char digest[32];
        sha.finish(digest);
        if (bytes.size() != file.size()) std::abort();
    });
    rows.push_back(ratio_row("20 load", "kiv_load of the history vs reading the file and hashing the document", load,
                             read_hash, "ms", 1.5));

    kiv::persist_options().compact_above = 0;
    kiv_save(1, path.c_str());
    const double deflated = double(file_bytes(path).size());
    kiv::persist_options().compress = false;
    kiv_save(1, path.c_str());
    const double stored = double(file_bytes(path).size());
    kiv::persist_options() = kiv::PersistOptions();
    rows.push_back(ratio_row("20 file size", "the file, deflated, vs the heap bytes the history holds", deflated,
                             held, "B", 1.0));
    rows.push_back(ratio_row("20 file size, stored", "the file without deflating vs the same heap bytes", stored,
                             held, "B", 1.0));

    const double before = heap_in_use();
    kiv_uninitfile(1);
    const double gone = heap_in_use();
    register_file(1);
    kiv_load(1, path.c_str(), current.get(), unsigned(current.size()));
    const double after = heap_in_use();
    rows.push_back(ratio_row("20 memory after a load", "heap held after a load vs before the save", after - gone,
                             before - gone, "B", 1.1));
    for (const Row& row : rows) write_row(stdout, row);
    kiv_uninit();
    std::remove(path.c_str());
    std::remove(other.c_str());
    return 0;
}
