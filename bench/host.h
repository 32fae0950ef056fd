// What the benchmarks do as a host, natively and under Wine alike: blocks
// from the heap that kiv shares, histories built through the exports, and a
// restore callback that applies nothing. Set-up happens outside the timed
// regions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "kiv.h"

namespace kiv::bench {

// A block of the host's, from the same heap as kiv's copies.
class HostBlock {
public:
    explicit HostBlock(std::size_t size, char fill = 'k');
    // A copy of the size bytes at bytes.
    HostBlock(const void* bytes, std::size_t size);
    void* get() const { return block_.get(); }
    std::size_t size() const;  // what kiv copies: the heap's size for the block

private:
    struct Free {
        void operator()(void* block) const noexcept;
    };
    std::unique_ptr<void, Free> block_;
};

int KIV_CALL apply_nothing(unsigned int id, const char* operation, const void* data, unsigned int size);

// A document edited one keystroke at a time, as an editor pushes it after
// every keystroke: a byte inserted, overwritten or deleted at a cursor that
// moves on with the typing and, one edit in eight, jumps to a random place.
class Typing {
public:
    // A keystroke as kiv_push_edit takes it: removed bytes at pos replaced
    // by the inserted byte, when there is one.
    struct Edit {
        unsigned pos;
        unsigned removed;
        bool inserts;
        unsigned char inserted;
    };

    Typing(std::size_t size, std::uint32_t seed);
    // The document after one more keystroke, in a block of its own.
    HostBlock next();
    HostBlock current() const { return HostBlock(document_.data(), document_.size()); }
    std::size_t size() const { return document_.size(); }
    const Edit& last_edit() const { return last_; }

private:
    std::uint32_t random(std::uint32_t below);
    std::vector<unsigned char> document_;
    std::size_t cursor_ = 0;
    std::uint32_t state_;
    Edit last_{};
};

// The same typing as an editor reports it to kiv_push_edit: each
// keystroke a one-byte insert at pos of typed. Only a kiv_push_bytes host
// keeps the document itself (whole); an editor that reports edits needs
// no copy of it.
class Keystrokes {
public:
    Keystrokes(std::size_t size, bool whole);
    unsigned next();  // the pos of the next keystroke
    unsigned char typed() const { return typed_; }
    const unsigned char* typed_byte() const { return &typed_; }
    const std::vector<unsigned char>& document() const { return document_; }
    unsigned size() const { return static_cast<unsigned>(size_); }

private:
    std::uint32_t random(std::uint32_t below);
    std::vector<unsigned char> document_;
    std::size_t size_;
    bool whole_;
    std::size_t cursor_;
    unsigned char typed_ = 'A';
    std::uint32_t state_ = 99;
};

// Registers file id with keys' document pushed whole, then history - 1 of
// its keystrokes as edits.
void open_typed(std::uint32_t id, Keystrokes& keys, int history);

#ifndef _WIN32
// The size a host block was asked for; 0 for another block of malloc.
// msvcrt's _msize is that size, but glibc rounds it up, and a document
// typed into would be pushed with stale bytes after it that end where they
// did before: the native heap seam asks here first, so that kiv sees the
// blocks the DLL sees.
std::size_t host_block_size(const void* block);
#endif

void register_file(std::uint32_t id);
void push_many(std::uint32_t id, int count, const HostBlock& block);
// Alternating the two: no snapshot shares anything with the one before it.
void push_many(std::uint32_t id, int count, const HostBlock& even, const HostBlock& odd);
void step_back(std::uint32_t id, int count);

// pushes keystrokes (Typing) into the registered file id, from a document
// of size bytes: how many kiv took, and what it holds beyond the newest
// document per snapshot by heap_in_use. Every sample_every pushes a point of
// series: pushes, the heap bytes kiv holds, and what a plain copy per
// snapshot would hold, each copy costing its block and per_copy more.
struct TypingSession {
    int accepted = 0;
    double beyond_newest = 0;
};
TypingSession type_keystrokes(std::uint32_t id, std::size_t size, int pushes, double (*heap_in_use)(),
                              double per_copy, int sample_every, std::FILE* series);

// The baseline's blocks: count malloc copies of host, as kiv would keep them.
std::vector<void*> copies_of(const HostBlock& host, int count);

// Each build's own (library.cpp): an empty history list, and its end.
void start_library();
void stop_library();

// A benchmark whose set-up went wrong measures nothing.
[[noreturn]] void fail(const char* what);

}  // namespace kiv::bench
