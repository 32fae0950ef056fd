#include "history_host.h"

#include <cstdlib>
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

}  // namespace

bool push_snapshot(Document& doc, const char* operation) {
    const int length = GetWindowTextLengthA(doc.edit);
    // kiv learns the block's size from the C run-time heap, so the block
    // must come from msvcrt's malloc, the heap kiv.dll uses too.
    char* block = static_cast<char*>(std::malloc(length + 1));
    if (!block) return false;
    GetWindowTextA(doc.edit, block, length + 1);
    const int recorded = kiv_push(doc.id, operation, block);
    if (recorded) doc.current_text = block;
    std::free(block);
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
        return 1;
    }
    // The data lives in kiv's storage for this call only: the edit copies it.
    doc->burst = nullptr;
    doc->current_text = snapshot_text(data, size);
    set_document_text(*doc, doc->current_text);
    set_status(std::string(ui_text().restored) + (operation ? operation : ""));
    // The library finishes its own bookkeeping after this returns; the
    // buttons are updated once it has.
    PostMessageA(editor.window, WM_APP_REFRESH, 0, 0);
    return 1;
}

int KIV_CALL extract_snapshot(unsigned int id, const char* /*operation*/, const void* data,
                              int /*zero*/) {
    if (!data) return 0;
    // Every snapshot of this editor is text with its terminating zero. A new
    // document cannot be registered from inside the callback (kiv refuses
    // calls that change histories there), so it is opened afterwards.
    extracted_queue.push_back({id, static_cast<const char*>(data)});
    PostMessageA(editor.window, WM_APP_EXTRACTED, 0, 0);
    return 1;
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
