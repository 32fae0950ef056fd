// A 1 MiB document typed into one keystroke at a time, through kiv.dll:
// kiv_push, restoring snapshots, and throwing rows away, each against what
// plain copies cost (malloc + memcpy of the block, free of one).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr std::size_t DOCUMENT = 1 << 20;
constexpr int TYPED = 20000;  // enough that the pieces reach their steady count
constexpr int RUNS = 7;
constexpr int BATCH = 32;
constexpr int TAIL = 1000;
// Plain copies in the restore baseline: more than the caches hold, as a
// history's snapshots are.
constexpr int COPIES = 48;

void type_into(Typing& typing, int keystrokes) {
    for (int i = 0; i < keystrokes; ++i) {
        HostBlock block = typing.next();
        if (!kiv_push(FILE_ID, "Typing", block.get())) fail("kiv_push");
    }
}

double keystroke_run(Typing& typing) {
    double ns = 0;
    for (int i = 0; i < BATCH; ++i) {
        HostBlock block = typing.next();
        ns += time_ns([&] {
            if (!kiv_push(FILE_ID, "Typing", block.get())) fail("kiv_push");
        });
    }
    return ns / BATCH;
}

double copy_run(Typing& typing) {
    std::vector<void*> copies;
    double ns = 0;
    for (int i = 0; i < BATCH; ++i) {
        HostBlock block = typing.next();
        ns += time_ns([&] {
            void* copy = std::malloc(block.size());
            std::memcpy(copy, block.get(), block.size());
            copies.push_back(copy);
        });
    }
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) std::free(*copy);
    return ns / BATCH;
}

// Each step back is a restore: a block made for the callback, filled from
// the pieces, freed.
double restore_run() {
    return time_ns([] {
               for (int i = 0; i < BATCH; ++i)
                   if (!kiv_backward(FILE_ID)) fail("kiv_backward");
           }) /
           BATCH;
}

double restore_copy_run(const std::vector<HostBlock>& blocks, std::uint32_t& turn) {
    return time_ns([&] {
               for (int i = 0; i < BATCH; ++i) {
                   turn = turn * 1103515245u + 12345u;
                   const HostBlock& block = blocks[turn % blocks.size()];
                   void* copy = std::malloc(block.size());
                   std::memcpy(copy, block.get(), block.size());
                   // The copy is used, or the compiler drops it with its free.
                   asm volatile("" : : "r"(copy) : "memory");
                   std::free(copy);
               }
           }) /
           BATCH;
}

// One kiv_push throwing away TAIL snapshots (stepped back over untimed).
double redo_tail_run(Typing& typing) {
    type_into(typing, TAIL);
    for (int i = 0; i < TAIL; ++i)
        if (!kiv_backward(FILE_ID)) fail("kiv_backward");
    HostBlock block = typing.next();
    return time_ns([&] {
               if (!kiv_push(FILE_ID, "Typing", block.get())) fail("kiv_push");
           }) /
           TAIL;
}

double uninitfile_run() {
    register_file(FILE_ID);
    Typing typing(DOCUMENT, 5);
    HostBlock first = typing.current();
    if (!kiv_push(FILE_ID, "Typing", first.get())) fail("kiv_push");
    type_into(typing, TAIL - 1);
    return time_ns([] { kiv_uninitfile(FILE_ID); }) / TAIL;
}

// What plain copies of those snapshots cost to free: a document-sized block each.
double free_run() {
    std::vector<void*> blocks(256);
    for (void*& block : blocks) {
        block = std::malloc(DOCUMENT);
        if (!block) fail("malloc of a document");
        static_cast<char*>(block)[0] = 1;
    }
    return time_ns([&] {
               for (void* block : blocks) std::free(block);
           }) /
           static_cast<double>(blocks.size());
}

}  // namespace

std::vector<Row> session_rows() {
    Typing typing(DOCUMENT, 7);
    register_file(FILE_ID);
    HostBlock first = typing.current();
    if (!kiv_push(FILE_ID, "Typing", first.get())) fail("kiv_push");
    type_into(typing, TYPED);

    Typing copied(DOCUMENT, 7);
    Pair push = pair_of_runs(RUNS, [&] { return keystroke_run(typing); }, [&] { return copy_run(copied); });

    std::vector<HostBlock> blocks;
    for (int i = 0; i < COPIES; ++i) blocks.push_back(copied.next());
    std::uint32_t turn = 1;
    Pair restore = pair_of_runs(RUNS, restore_run, [&] { return restore_copy_run(blocks, turn); });
    blocks.clear();

    Pair tail = pair_of_runs(RUNS, [&] { return redo_tail_run(typing); }, free_run);
    kiv_uninitfile(FILE_ID);
    Pair uninit = pair_of_runs(RUNS, uninitfile_run, free_run);

    return {ratio_row("11 keystroke push 1 MiB",
                      "kiv_push of one keystroke into a 1 MiB session of 20000 vs malloc+memcpy of the block",
                      push.kiv, push.baseline, "ns", 1.0),
            ratio_row("11 restore 1 MiB",
                      "kiv_backward in that session (block made, filled, freed) vs malloc+memcpy+free of one of "
                      "48 plain copies",
                      restore.kiv, restore.baseline, "ns", 1.5),
            ratio_row("11 redo tail 1000", "one kiv_push throwing away 1000 of the session vs free() of a 1 MiB block each",
                      tail.kiv, tail.baseline, "ns/snapshot", 1.5),
            ratio_row("11 uninitfile 1000", "kiv_uninitfile of a 1 MiB session of 1000 vs free() of a 1 MiB block each",
                      uninit.kiv, uninit.baseline, "ns/snapshot", 1.5)};
}

}  // namespace kiv::bench
