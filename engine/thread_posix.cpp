#include <pthread.h>

#include <atomic>
#include <new>

#include "thread_id.h"

namespace kiv {

namespace {

// A thread's identity natively: a record that lives while the thread runs
// or a hold names it, so that its address cannot name another thread
// meanwhile (a pthread_t can be reused once the thread is joined).
struct ThreadRecord {
    std::atomic<bool> ended{false};
    std::atomic<int> references{1};  // the thread's own, and each hold's
};

void drop(ThreadRecord* record) {
    if (record->references.fetch_sub(1) == 1) delete record;
}

struct ThreadMark {
    ThreadRecord* record = nullptr;
    ~ThreadMark() {
        if (!record) return;
        record->ended = true;
        drop(record);
    }
};

thread_local ThreadMark mark;

ThreadRecord* this_thread() {
    if (!mark.record) mark.record = new (std::nothrow) ThreadRecord;
    return mark.record;
}

}  // namespace

ThreadHold hold_current_thread() {
    ThreadRecord* record = this_thread();
    if (!record) return 0;
    ++record->references;
    return reinterpret_cast<ThreadHold>(record);
}

void release_thread(ThreadHold hold) {
    if (hold) drop(reinterpret_cast<ThreadRecord*>(hold));
}

bool is_current_thread(ThreadHold hold) { return hold && reinterpret_cast<ThreadHold>(this_thread()) == hold; }

bool thread_has_ended(ThreadHold hold) { return hold && reinterpret_cast<ThreadRecord*>(hold)->ended; }

// The thread's stack does not move: asked once per thread (for the main
// thread glibc reads it from /proc).
StackBounds current_stack() {
    thread_local StackBounds stack = [] {
        StackBounds bounds;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
        void* lowest = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &lowest, &size) == 0) {
            bounds.limit = reinterpret_cast<std::uintptr_t>(lowest);
            bounds.base = bounds.limit + size;
        }
        pthread_attr_destroy(&attributes);
        return bounds;
    }();
    return stack;
}

}  // namespace kiv
