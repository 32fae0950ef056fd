// The fuzzer's input, read from both ends: the calls are decoded from the
// front and the host's answers inside callbacks from the back, so that a
// mutation of one answer does not shift the decoding of every later call.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kiv::fuzz {

class ByteStream {
public:
    ByteStream(const std::uint8_t* data, std::size_t size) : data_(data), front_(0), back_(size) {}

    bool empty() const { return front_ >= back_; }
    // 0 once the two ends have met.
    std::uint8_t take_front() { return empty() ? 0 : data_[front_++]; }
    std::uint8_t take_back() { return empty() ? 0 : data_[--back_]; }

private:
    const std::uint8_t* data_;
    std::size_t front_;
    std::size_t back_;
};

// One end of a ByteStream.
struct ByteSource {
    ByteStream& stream;
    bool from_back;

    std::uint8_t next() { return from_back ? stream.take_back() : stream.take_front(); }
};

}  // namespace kiv::fuzz
