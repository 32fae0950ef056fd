// Hosts that get callbacks or threads wrong, against the real kiv.dll:
//  - a RestoreProc left with longjmp (msvcrt's setjmp and longjmp);
//  - a fault inside a RestoreProc that the host's vectored exception
//    handler recovers from, resuming the host at its recovery point;
//  - a C++ exception thrown inside a RestoreProc and caught there, which is
//    allowed (one that escapes cannot pass kiv's frames: the host's run-time
//    unwinder does not know them, and terminates);
//  - a second thread calling kiv while the starting thread pushes.
// After each, every later export must work and the histories agree with
// what a well-behaved host would have left.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "erring_host.h"
#include "kiv_fixture.h"
#include "recording_host.h"

namespace kiv_test {
namespace {

constexpr unsigned short ENGLISH = 0x0409;

enum class Mistake { none, longjmp_out, fault, throw_and_catch };

const char* mistake_name(Mistake mistake) {
    switch (mistake) {
    case Mistake::none: return "none";
    case Mistake::longjmp_out: return "longjmp";
    case Mistake::fault: return "fault";
    case Mistake::throw_and_catch: return "throw_and_catch";
    }
    return "?";
}

// What the host's next callback does wrong; only the first errs.
Mistake next_mistake = Mistake::none;
std::string restored;  // the operation of the latest restore

void make_the_mistake() {
    Mistake mistake = next_mistake;
    next_mistake = Mistake::none;
    switch (mistake) {
    case Mistake::none: break;
    case Mistake::longjmp_out: leave_callback(Leave::by_longjmp);
    case Mistake::fault: leave_callback(Leave::by_fault);
    case Mistake::throw_and_catch:
        try {
            throw std::runtime_error("the host's own trouble");
        } catch (const std::exception&) {
        }
        break;
    }
}

int KIV_CALL erring_restore(unsigned int, const char* operation, const void*, unsigned int) {
    restored = operation ? operation : "(null)";
    make_the_mistake();
    return 1;
}

int KIV_CALL erring_extract(unsigned int, const char*, const void*, int) {
    make_the_mistake();
    return 1;
}

class HostMistakes : public FreshKiv {
protected:
    void SetUp() override {
        FreshKiv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(kiv.init(ENGLISH, nullptr), nullptr);
        kiv.initfile("C:\\docs\\doc.txt", 1, &erring_restore, &erring_extract);
        for (const char* operation : {"a", "b", "c"}) ASSERT_EQ(push(1, operation), 1);
    }
    void TearDown() override {
        kiv.uninit();
        FreshKiv::TearDown();
    }

    int push(unsigned int id, const char* operation) {
        HostBlock block = patterned_block(16, static_cast<unsigned>(std::strlen(operation)));
        return kiv.push(id, operation, block.get());
    }

    // File 1 as the queries see it: no call here makes a callback but the
    // retrieve, and that one returns.
    std::string state(unsigned int id = 1) {
        restored = "-";
        int retrieved = kiv.retrieve(id);
        return "current " + (retrieved ? restored : "none") + ", can back " +
               std::to_string(kiv.can_backward(id)) + ", can forward " +
               std::to_string(kiv.can_forward(id)) + ", undo state " +
               std::to_string(kiv.undo_state(id));
    }

    // Every kind of later call, each with the result it must have.
    void expect_every_export_works() {
        EXPECT_EQ(push(1, "p"), 1) << "kiv_push";
        EXPECT_EQ(kiv.backward(1), 1) << "kiv_backward";
        EXPECT_EQ(kiv.forward(1), 1) << "kiv_forward";
        EXPECT_EQ(kiv.undo(1), 1) << "kiv_undo";
        kiv.initfile("C:\\docs\\two.txt", 2, &erring_restore, &erring_extract);
        EXPECT_EQ(push(2, "x"), 1) << "kiv_initfile";
        kiv.uninitfile(2);
        EXPECT_EQ(push(2, "y"), 0) << "kiv_uninitfile";
        kiv.uninit();
        EXPECT_EQ(push(1, "q"), 0) << "kiv_uninit";
        EXPECT_NE(kiv.init(ENGLISH, nullptr), nullptr) << "a new kiv_init";
        kiv.initfile("C:\\docs\\doc.txt", 1, &erring_restore, &erring_extract);
        EXPECT_EQ(push(1, "a"), 1);
        EXPECT_EQ(state(), "current a, can back 0, can forward 0, undo state 0");
    }
};

// The calls that reach a RestoreProc, each from file 1 "a b c" at c after
// its preparation.
struct Operation {
    const char* name;
    void (*prepare)(KivLibrary&);
    int (*call)(KivLibrary&);
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

void nothing(KivLibrary&) {}

const Operation operations[] = {
    {"backward", nothing, [](KivLibrary& k) { return k.backward(1); }},
    {"forward", [](KivLibrary& k) { k.backward(1); k.backward(1); }, [](KivLibrary& k) { return k.forward(1); }},
    {"undo", nothing, [](KivLibrary& k) { return k.undo(1); }},
    {"redo", [](KivLibrary& k) { k.undo(1); }, [](KivLibrary& k) { return k.undo(1); }},
    {"jump_to_latest", [](KivLibrary& k) { k.backward(1); k.backward(1); }, [](KivLibrary& k) { return k.undo(1); }},
    {"return_to_saved", [](KivLibrary& k) { k.backward(1); k.backward(1); k.undo(1); },
     [](KivLibrary& k) { return k.undo(1); }},
    {"deletelast", nothing, [](KivLibrary& k) { k.deletelast(1); return -1; }},
    {"retrieve", [](KivLibrary& k) { k.backward(1); }, [](KivLibrary& k) { return k.retrieve(1); }},
};

using Case = std::tuple<Operation, Mistake>;

class ErringCallback : public HostMistakes, public ::testing::WithParamInterface<Case> {};

TEST_P(ErringCallback, LeavesTheLibraryWorkingAndConsistent) {
    const Operation& operation = std::get<0>(GetParam());
    const Mistake mistake = std::get<1>(GetParam());

    // What a well-behaved host gets; then file 1 afresh.
    operation.prepare(kiv);
    const int expected_result = operation.call(kiv);
    const std::string expected = state();
    kiv.uninitfile(1);
    kiv.initfile("C:\\docs\\doc.txt", 1, &erring_restore, &erring_extract);
    for (const char* op : {"a", "b", "c"}) ASSERT_EQ(push(1, op), 1);

    operation.prepare(kiv);
    int result = -1;
    next_mistake = mistake;
    auto call = [&] { result = operation.call(kiv); };
    bool left = run_leaving(call);
    next_mistake = Mistake::none;
    if (mistake == Mistake::throw_and_catch) {
        EXPECT_FALSE(left);
        EXPECT_EQ(result, expected_result) << "a callback that caught its own exception returned as usual";
    } else {
        ASSERT_TRUE(left) << "the host was never called";
    }
    EXPECT_EQ(state(), expected) << "after a " << mistake_name(mistake) << " in the RestoreProc";
    expect_every_export_works();
}

INSTANTIATE_TEST_SUITE_P(Host, ErringCallback,
                         ::testing::Combine(::testing::ValuesIn(operations),
                                            ::testing::Values(Mistake::longjmp_out, Mistake::fault,
                                                              Mistake::throw_and_catch)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    mistake_name(std::get<1>(info.param));
                         });

// --- A second thread ---------------------------------------------------

// What the second thread does over and over while the first pushes: the
// calls that once raced with kiv_push (kiv_initfile grows the list of
// records) and one of each other kind. Every result must be 0.
struct Intruder {
    KivLibrary* kiv = nullptr;
    HostBlock block = patterned_block(16, 7);
    volatile LONG stop = 0;
    LONG rounds = 0;
    LONG answered = 0;  // calls that did not return 0
};

DWORD WINAPI intrude(void* parameter) {
    Intruder& in = *static_cast<Intruder*>(parameter);
    KivLibrary& kiv = *in.kiv;
    for (unsigned int i = 0; !in.stop || in.rounds < 50; ++i) {
        const unsigned int id = 100 + i % 64;
        kiv.initfile("C:\\docs\\intruder.txt", id, &erring_restore, &erring_extract);
        int answers = kiv.push(id, "intruder", in.block.get()) + kiv.push(1, "intruder", in.block.get()) +
                      kiv.backward(1) + kiv.forward(1) + kiv.undo(1) + kiv.can_backward(1) +
                      kiv.can_forward(1) + kiv.retrieve(1) + kiv.undo_state(1) +
                      (kiv.init(ENGLISH, nullptr) ? 1 : 0);
        kiv.deletelast(1);
        kiv.switch_to(1);
        kiv.uninitfile(1);
        kiv.uninitfile(id);
        if (answers) InterlockedIncrement(&in.answered);
        InterlockedIncrement(&in.rounds);
    }
    kiv.uninit();
    return 0;
}

TEST_F(HostMistakes, CallsFromASecondThreadAreRefusedWhileTheFirstPushes) {
    constexpr int PUSHES = 3000;
    Intruder intruder;
    intruder.kiv = &kiv;
    HANDLE thread = CreateThread(nullptr, 0, intrude, &intruder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    int pushed = 0;
    for (int i = 0; i < PUSHES; ++i) pushed += push(1, ("p" + std::to_string(i)).c_str());
    InterlockedExchange(&intruder.stop, 1);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);

    EXPECT_EQ(pushed, PUSHES);
    EXPECT_GE(intruder.rounds, 50);
    EXPECT_EQ(intruder.answered, 0) << "calls from the second thread were answered";
    // The history is whole: every push is there, in order, at its place.
    EXPECT_EQ(state(), "current p2999, can back 1, can forward 0, undo state 2");
    int steps = 0;
    while (kiv.backward(1) == 1) ++steps;
    EXPECT_EQ(steps, PUSHES + 2);
    EXPECT_EQ(restored, "a");
    for (unsigned int id = 100; id < 164; ++id) EXPECT_EQ(push(id, "x"), 0) << "file " << id << " was registered";
    expect_every_export_works();
}

}  // namespace
}  // namespace kiv_test
