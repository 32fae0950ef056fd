/*
 * Builds each document from nothing but its arguments, so that replaying an input gives the same
 * bytes again. edit_document takes the ending zero off the base, places a cursor, applies one edit
 * and puts the zero back. One parameter byte steers both the cursor and the length of a run, while
 * the serial feeds mix, from which the new bytes and the varying positions come.
 */
#include "documents.h"

#include <algorithm>
#include <iterator>

namespace kiv::fuzz {

namespace {

constexpr std::uint32_t size_table[] = {1,  2,  3,   4,   5,   8,    15,   16,
                                        17, 31, 64,  100, 256, 1000, 2048, 4096};

std::uint32_t mix(std::uint32_t serial, std::uint32_t salt) {
    std::uint32_t x = (serial + 1) * 2654435761u ^ (salt + 0x9E3779B9u) * 40503u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    return x ^ x >> 12;
}

// Never 0: the zero ends the text.
char text_byte(std::uint32_t serial, std::uint32_t offset) {
    // The remainder is 0 to 254, so the byte is 1 to 255.
    return static_cast<char>(1 + mix(serial, offset) % 255);
}

std::string new_text(std::size_t length, std::uint32_t serial, std::uint32_t salt) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = text_byte(serial, salt + static_cast<std::uint32_t>(i));
    return text;
}

// Where the cursor stands: at the start, at the end or anywhere, so that the
// edits fall at both ends of the shared content and inside it.
std::size_t cursor(std::size_t length, std::uint8_t parameter, std::uint32_t serial) {
    switch (parameter % 8) {
    case 0: return 0;
    case 1: return length;
    case 2: return length / 2;
    // The + 1 lets the end be chosen too and keeps the divisor above zero for an empty text.
    default: return mix(serial, parameter) % (length + 1);
    }
}

// Runs of a few bytes mostly, now and then a long one.
std::size_t run_length(std::uint8_t parameter, std::uint32_t serial) {
    std::uint32_t r = mix(serial, 0x5EED + parameter);
    // The top bit chooses the long range while the low three bits choose the cursor: 0x81 means
    // the end of the text and a run of 1 to 3000 bytes.
    return parameter & 0x80 ? 1 + r % 3000 : 1 + r % 40;
}

}  // namespace

const char* edit_name(Edit edit) {
    switch (edit) {
    case Edit::unrelated: return "unrelated";
    case Edit::unchanged: return "unchanged";
    case Edit::insert_byte: return "insert";
    case Edit::overwrite_byte: return "overwrite";
    case Edit::delete_byte: return "delete";
    case Edit::paste: return "paste";
    case Edit::cut: return "cut";
    case Edit::type_at_end: return "type";
    case Edit::backspace: return "backspace";
    }
    return "?";
}

std::string edit_document(const std::string& base, Edit edit, std::uint8_t parameter, std::uint32_t serial) {
    if (edit == Edit::unrelated) {
        // The table's sizes include the zero: parameter 18 picks entry 2, size 3, so two bytes and
        // the zero.
        std::uint32_t size = size_table[parameter % std::size(size_table)];
        return new_text(size - 1, serial, 0) + '\0';
    }
    std::string text = base.empty() ? std::string() : base.substr(0, base.size() - 1);
    std::size_t at = cursor(text.size(), parameter, serial);
    // The + 1 counts the zero. The length is tested before the edit, so a paste just below the
    // limit may still overshoot it by almost a whole run.
    if ((edit == Edit::paste || edit == Edit::insert_byte || edit == Edit::type_at_end) &&
        text.size() + 1 >= max_document)
        edit = Edit::cut;
    switch (edit) {
    case Edit::unrelated:
    case Edit::unchanged: break;
    case Edit::insert_byte: text.insert(at, 1, text_byte(serial, 0)); break;
    case Edit::overwrite_byte:
        if (at < text.size()) text[at] = text_byte(serial, 0);
        else text += text_byte(serial, 0);
        break;
    case Edit::delete_byte:
        if (at < text.size()) text.erase(at, 1);
        break;
    case Edit::paste: text.insert(at, new_text(run_length(parameter, serial), serial, 1)); break;
    case Edit::cut:
        // At 7 of 10 bytes a run of 40 is cut down to 3. With the cursor at the end, the else
        // branch takes the run from before it.
        if (at < text.size()) text.erase(at, std::min(run_length(parameter, serial), text.size() - at));
        else if (!text.empty()) text.erase(text.size() - std::min(run_length(parameter, serial), text.size()));
        break;
    case Edit::type_at_end: text += text_byte(serial, 0); break;
    case Edit::backspace:
        if (!text.empty()) text.pop_back();
        break;
    }
    return text + '\0';
}

}  // namespace kiv::fuzz
