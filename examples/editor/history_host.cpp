#include "history_host.h"

#include <algorithm>
#include <cstring>

#include "ui_text.h"

namespace {

struct Extracted {
    unsigned source = 0;
    std::string text;
};

std::vector<Extracted> extracted_queue;

// Non-null while check_current_snapshot has kiv call the restore callback.
SnapshotCheck* checking = nullptr;

std::string snapshot_text(const void* data, unsigned size) {
    const char* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, size));
}

// The edit's character position of a byte offset into text.
int edit_position(const std::string& text, std::size_t bytes) {
    return bytes ? MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(bytes), nullptr, 0) : 0;
}

// Replaces what lies between the first pos bytes and the last tail bytes of
// the edit's text with that part of text, as one selection replaced; the
// user's selection moves with the text around it.
void replace_range(Document& doc, const std::string& text, std::size_t pos, std::size_t tail) {
    const std::string& old_text = doc.current_text;
    const std::size_t shorter = std::min(old_text.size(), text.size());
    std::size_t first = character_start(old_text, std::min(pos, shorter));
    tail = std::min(tail, shorter - first);
    std::size_t old_end = old_text.size() - tail, new_end = text.size() - tail;
    // The unchanged tail starts with a whole character in both texts.
    while (old_end > first && character_start(old_text, old_end) != old_end) --old_end, --new_end;
    const int from = edit_position(old_text, first);
    const int to = edit_position(old_text, old_end);
    const int grown = edit_position(text, new_end) - to;
    DWORD sel_start = 0, sel_end = 0;
    SendMessageA(doc.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&sel_start), reinterpret_cast<LPARAM>(&sel_end));
    auto moved = [&](DWORD at) {
        const int position = static_cast<int>(at);
        return static_cast<WPARAM>(position >= to ? position + grown : position > from ? to + grown : position);
    };
    editor.restoring = true;
    SendMessageA(doc.edit, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
    SendMessageA(doc.edit, EM_REPLACESEL, FALSE,
                 reinterpret_cast<LPARAM>(text.substr(first, new_end - first).c_str()));
    editor.restoring = false;
    SendMessageA(doc.edit, EM_SETSEL, moved(sel_start), static_cast<LPARAM>(moved(sel_end)));
}

PushRecord pushed;

bool starts_character(const std::string& text, std::size_t at) { return character_start(text, at) == at; }

// The one range of before that after replaces: the bytes between the
// longest common start and the longest common end, widened until both
// ends fall between characters of both texts. A burst of typing at one
// place is that place and what was typed, whatever the document's size.
PushRecord change_between(const std::string& before, const std::string& after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t first = 0;
    while (first < shorter && before[first] == after[first]) ++first;
    // The bytes before first are the same in both, and so are their characters.
    first = character_start(before, first);
    std::size_t tail = 0;
    while (tail < shorter - first && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    // Equal bytes may still be cut differently: a trail byte of the code page
    // can be an ASCII letter. The ends of the texts are always between characters.
    while (tail > 0 && !(starts_character(before, before.size() - tail) && starts_character(after, after.size() - tail)))
        --tail;
    PushRecord change;
    change.as_edit = true;
    change.pos = static_cast<unsigned>(first);
    change.removed = static_cast<unsigned>(before.size() - tail - first);
    change.inserted = static_cast<unsigned>(after.size() - tail - first);
    return change;
}

}  // namespace

std::size_t character_start(const std::string& text, std::size_t at) {
    std::size_t i = 0;
    while (i < at && i < text.size()) {
        const std::size_t next = i + (IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1);
        if (next > at) return i;
        i = next;
    }
    return at;
}

const PushRecord& last_push() { return pushed; }

bool push_snapshot(Document& doc, const char* operation) {
    const std::string text = document_text(doc);
    PushRecord push;
    int recorded = 0;
    if (doc.kiv_knows_text) {
        // The snapshot kiv holds is current_text and its zero; the zero is
        // in the unchanged end of both.
        push = change_between(doc.current_text, text);
        push.before = doc.current_text;
        recorded = kiv_push_edit(doc.id, operation, push.pos, push.removed, text.data() + push.pos, push.inserted);
    } else {
        // From the editor's own string: kiv reads exactly these bytes, once.
        recorded = kiv_push_bytes(doc.id, operation, text.c_str(), static_cast<unsigned>(text.size() + 1));
    }
    // A failed push leaves kiv without what the edit shows: the next is whole.
    doc.kiv_knows_text = recorded != 0;
    if (recorded) {
        doc.current_text = text;
        push.count = pushed.count + 1;
        push.id = doc.id;
        pushed = std::move(push);
    }
    update_commands();
    return recorded != 0;
}

bool push_if_changed(Document& doc, const char* operation) {
    return document_text(doc) != doc.current_text && push_snapshot(doc, operation);
}

int KIV_CALL restore_snapshot(unsigned int id, const char* operation, const void* data,
                              unsigned int size) {
    Document* doc = find_document(id);
    if (!doc || !data || size == 0) return 0;
    if (checking) {
        checking->called = true;
        checking->operation = operation ? operation : "";
        checking->size = size;
        const std::string text = document_text(*doc);
        checking->matches_text =
            size == text.size() + 1 && std::memcmp(data, text.c_str(), size) == 0;
        // Refused: the edit was left alone, and kiv's record of what it
        // shows, on which the next kiv_push_edit builds, stays as it was.
        return 0;
    }
    // The data lives in kiv's storage for this call only: the edit copies it.
    doc->burst = nullptr;
    doc->current_text = snapshot_text(data, size);
    doc->kiv_knows_text = true;  // accepted: kiv counts on the edit showing it
    set_document_text(*doc, doc->current_text);
    set_status(std::string(ui_text().restored) + (operation ? operation : ""));
    // The library finishes its own bookkeeping after this returns; the
    // buttons are updated once it has.
    PostMessageA(editor.window, WM_APP_REFRESH, 0, 0);
    return 1;
}

int KIV_CALL restore_range(unsigned int id, const char* operation, unsigned int pos, unsigned int removed,
                           const void* data, unsigned int size, unsigned int new_total) {
    if (removed == KIV_ALL) return restore_snapshot(id, operation, data, new_total);
    Document* doc = find_document(id);
    if (!doc || !data || checking) return 0;
    // The snapshot the edit shows is its text with the terminating zero.
    std::string snapshot = doc->current_text + '\0';
    if (pos > snapshot.size() || removed > snapshot.size() - pos) return 0;
    snapshot.replace(pos, removed, static_cast<const char*>(data), size);
    if (snapshot.size() != new_total) return 0;
    const std::string text = snapshot_text(snapshot.data(), new_total);
    // What follows the range is unchanged in both, the zero aside.
    const std::size_t after = doc->current_text.size() + 1 - pos - removed;
    replace_range(*doc, text, pos, after ? after - 1 : 0);
    doc->burst = nullptr;
    doc->current_text = text;
    doc->kiv_knows_text = true;
    set_status(std::string(ui_text().restored) + (operation ? operation : ""));
    PostMessageA(editor.window, WM_APP_REFRESH, 0, 0);
    return 1;
}

int KIV_CALL extract_snapshot(unsigned int id, const char* /*operation*/, const void* data, int size) {
    if (!data) return 0;
    // kiv gives the size: the text is what comes before its terminating zero.
    // A new document cannot be registered from inside the callback (kiv
    // refuses calls that change histories there), so it is opened afterwards.
    extracted_queue.push_back({id, snapshot_text(data, static_cast<unsigned>(size))});
    PostMessageA(editor.window, WM_APP_EXTRACTED, 0, 0);
    return 1;
}

void KIV_CALL history_changed(unsigned int id, const KivState* state) {
    Document* doc = find_document(id);
    if (!doc) return;
    // A document never saved is modified once it is no longer as it was made.
    doc->modified = doc->has_file ? !state->at_saved : state->position > 0;
    // Queries are answered inside the listener: the buttons follow at once.
    update_commands();
    update_title();
}

void open_extracted_snapshots() {
    std::vector<Extracted> queue;
    queue.swap(extracted_queue);
    for (const Extracted& item : queue) {
        const Document* source = find_document(item.source);
        const std::string name =
            std::string(ui_text().extract_of) + (source ? source->name : std::string("?"));
        new_document(name, item.text, ui_text().op_extract);
    }
}

SnapshotCheck check_current_snapshot(const Document& doc) {
    SnapshotCheck result;
    checking = &result;
    kiv_retrieve(doc.id);
    checking = nullptr;
    return result;
}
