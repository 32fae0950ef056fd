// The documents the fuzzer's host pushes, made the way an editor makes them:
// each one an edit of the file's current snapshot (a keystroke, a paste, a
// cut, no change at all) or a document unrelated to it. They are zero-ended
// texts, as the README asks of a host whose snapshots reach an ExtractProc,
// which is given no size.
#pragma once
#include <cstdint>
#include <string>

namespace kiv::fuzz {

enum class Edit {
    unrelated,       // a new text of a size from a table
    unchanged,       // the current snapshot again
    insert_byte,     // a keystroke at the cursor
    overwrite_byte,  // a keystroke in overwrite mode
    delete_byte,     // Delete at the cursor
    paste,           // a run of new bytes at the cursor
    cut,             // a run of bytes taken out at the cursor
    type_at_end,     // a keystroke after the last character
    backspace,       // the last character taken away
};

const char* edit_name(Edit edit);

// Documents stop growing at about this many bytes: an insert or a paste into
// a longer one cuts instead.
constexpr std::size_t max_document = 16 * 1024;

// base is the current snapshot: a zero-ended text, or empty for a file without
// one (an empty document). parameter picks the size of an unrelated text or
// the cursor; serial makes every inserted byte new.
std::string edit_document(const std::string& base, Edit edit, std::uint8_t parameter, std::uint32_t serial);

}  // namespace kiv::fuzz
