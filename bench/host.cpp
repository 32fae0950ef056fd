/*
 * Plays the host for the benchmarks: it makes heap blocks whose exact size can be read back,
 * generates repeatable typing from seeded xorshift states, and drives kiv's exports with both.
 * Typing edits a full document and hands out a copy per keystroke, while Keystrokes yields
 * positions and bytes for edit calls. The push_many pair and step_back expect a registered file
 * and end in fail when kiv refuses, whereas type_keystrokes registers its own and counts what was
 * accepted.
 */
#include "host.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace kiv::bench {

namespace {
#ifdef _WIN32
void* allocate(std::size_t size) { return std::malloc(size ? size : 1); }
void* start_of(void* block) { return block; }
#else
// Natively a host block carries its size in front of it, with a tag, so that
// the heap seam reads it in a few nanoseconds, as _msize does.
constexpr std::size_t FRONT = 16;
constexpr std::size_t TAG = 0x6b69762d686f7374;  // "kiv-host"

void* allocate(std::size_t size) {
    // FRONT is a multiple of malloc's 16-byte alignment, so the shifted pointer stays aligned. A
    // 100-byte block asks for 116.
    auto* front = static_cast<std::size_t*>(std::malloc(FRONT + size));
    if (!front) return nullptr;
    front[0] = size;
    front[1] = TAG;
    return reinterpret_cast<char*>(front) + FRONT;
}
void* start_of(void* block) { return static_cast<char*>(block) - FRONT; }
#endif
}  // namespace

#ifndef _WIN32
std::size_t host_block_size(const void* block) {
    // Every block the native benchmarks push is a host block; others are
    // blocks of malloc, whose chunk header lies in front of them.
    const auto* front = reinterpret_cast<const std::size_t*>(static_cast<const char*>(block) - FRONT);
    return front[1] == TAG ? front[0] : 0;
}
#endif

HostBlock::HostBlock(std::size_t size, char fill) : block_(allocate(size)) {
    if (!block_) fail("malloc of a host block");
    std::memset(block_.get(), fill, this->size());
}

HostBlock::HostBlock(const void* bytes, std::size_t size) : HostBlock(size) {
    std::memcpy(block_.get(), bytes, size);
}

// seed | 1 keeps the state from being 0, where xorshift would stay forever. For 1 MiB the spare
// room is 262144 + 4096 = 266240 bytes, enough for that many inserts.
Typing::Typing(std::size_t size, std::uint32_t seed) : document_(size), state_(seed | 1) {
    // Room for the typing, so that the document never moves while memory is measured.
    document_.reserve(size + size / 4 + 4096);
    for (unsigned char& byte : document_) byte = static_cast<unsigned char>('a' + random(26));
    cursor_ = size / 2;
}

// Gives 0 to below - 1; below must not be 0, so the document typed into must not be empty.
std::uint32_t Typing::random(std::uint32_t below) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % below;
}

Keystrokes::Keystrokes(std::size_t size, bool whole)
    : document_(size), size_(size), whole_(whole), cursor_(size / 2) {
    document_.reserve(size + size / 4 + 4096);
    for (unsigned char& byte : document_) byte = static_cast<unsigned char>('a' + random(26));
}

std::uint32_t Keystrokes::random(std::uint32_t below) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % below;
}

// Returns where the byte goes, then steps past it: at cursor 5 of 10 bytes it gives 5 and leaves
// cursor 6, size 11. Without whole_, document() stays the opening text.
unsigned Keystrokes::next() {
    if (random(8) == 0) cursor_ = random(static_cast<std::uint32_t>(size_));
    typed_ = static_cast<unsigned char>('A' + random(26));
    if (whole_) document_.insert(document_.begin() + static_cast<std::ptrdiff_t>(cursor_), typed_);
    ++size_;
    return static_cast<unsigned>(cursor_++);
}

// keys must be fresh unless it keeps the whole document: otherwise size() would exceed the bytes
// in document(). A history of 3 is one whole push and two edits.
void open_typed(std::uint32_t id, Keystrokes& keys, int history) {
    register_file(id);
    if (!kiv_push_bytes(id, "Open", keys.document().data(), keys.size())) fail("kiv_push_bytes");
    for (int i = 1; i < history; ++i) {
        unsigned pos = keys.next();
        if (!kiv_push_edit(id, "Typing", pos, 0, keys.typed_byte(), 1)) fail("kiv_push_edit");
    }
}

HostBlock Typing::next() {
    const auto size = static_cast<std::uint32_t>(document_.size());
    if (random(8) == 0) cursor_ = random(size);
    // Every keystroke changes the document: none is pushed twice.
    std::uint32_t edit = random(3);
    // No byte lies under the cursor at the end, nor before it at the start, so these become
    // inserts.
    if ((edit == 1 && cursor_ == size) || (edit == 2 && cursor_ == 0)) edit = 0;
    auto at = document_.begin() + static_cast<std::ptrdiff_t>(cursor_);
    const auto pos = static_cast<unsigned>(cursor_);
    switch (edit) {
    case 0:
        document_.insert(at, static_cast<unsigned char>('a' + random(26)));
        last_ = {pos, 0, true, document_[pos]};
        ++cursor_;
        break;
    case 1:
        *at ^= 0x20;  // the other case of the letter
        last_ = {pos, 1, true, document_[pos]};
        ++cursor_;
        break;
    default:
        // Like a backspace: with the cursor at 5, byte 4 goes, the edit is recorded at 4 and the
        // cursor ends there.
        document_.erase(at - 1);
        last_ = {pos - 1, 1, false, 0};
        --cursor_;
        break;
    }
    return current();
}

std::size_t HostBlock::size() const {
#ifdef _WIN32
    return _msize(block_.get());
#else
    return host_block_size(block_.get());
#endif
}

void HostBlock::Free::operator()(void* block) const noexcept { std::free(start_of(block)); }

int KIV_CALL apply_nothing(unsigned int, const char*, const void*, unsigned int) { return 1; }

void register_file(std::uint32_t id) {
    kiv_initfile("C:\\bench\\document.txt", id, apply_nothing, nullptr);
}

void push_many(std::uint32_t id, int count, const HostBlock& block) {
    for (int i = 0; i < count; ++i)
        if (!kiv_push(id, "Typing", block.get())) fail("kiv_push");
}

void push_many(std::uint32_t id, int count, const HostBlock& even, const HostBlock& odd) {
    for (int i = 0; i < count; ++i)
        if (!kiv_push(id, "Typing", (i % 2 ? odd : even).get())) fail("kiv_push");
}

TypingSession type_keystrokes(std::uint32_t id, std::size_t size, int pushes, double (*heap_in_use)(),
                              double per_copy, int sample_every, std::FILE* series) {
    // Built before the baseline reading, so the typed document's own buffer is not charged to kiv.
    Typing typing(size, 11);
    double before = heap_in_use();
    register_file(id);
    TypingSession session;
    double plain = 0;
    for (int i = 0; i < pushes; ++i) {
        {
            // The first push is the opening document, so n pushes make n - 1 keystrokes. The block
            // is freed before the heap is read.
            HostBlock block = i ? typing.next() : typing.current();
            session.accepted += kiv_push(id, "Typing", block.get());
            plain += static_cast<double>(block.size()) + per_copy;
        }
        if (series && (i + 1) % sample_every == 0)
            std::fprintf(series, "%d %.0f %.0f\n", i + 1, heap_in_use() - before, plain);
    }
    // pushes must not be 0. Growth of 3000 bytes over 10 pushes ending at 1000 bytes gives (3000 -
    // 1000) / 10 = 200.
    session.beyond_newest = (heap_in_use() - before - static_cast<double>(typing.size())) / pushes;
    return session;
}

void step_back(std::uint32_t id, int count) {
    for (int i = 0; i < count; ++i)
        if (!kiv_backward(id)) fail("kiv_backward");
}

// The caller owns the blocks and releases them with plain free: natively they have no front,
// unlike a HostBlock's.
std::vector<void*> copies_of(const HostBlock& host, int count) {
    std::vector<void*> blocks(static_cast<std::size_t>(count));
    for (void*& block : blocks) {
        block = std::malloc(host.size());
        std::memcpy(block, host.get(), host.size());
    }
    return blocks;
}

}  // namespace kiv::bench
