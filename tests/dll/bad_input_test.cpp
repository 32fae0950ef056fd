// Every input a host can get wrong, and every call at a moment it should not
// come, as one table. Each row starts a freshly loaded kiv.dll in a named
// state, makes its calls (inside a host callback when the row says so) and
// states their results and what the library holds afterwards. After every
// row kiv_uninit must leave no block of kiv's in the C run-time heap, and
// kiv must have given back every brush, device context and button picture
// it took.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "erring_host.h"
#include "heap_watch.h"
#include "kiv_fixture.h"
#include "panel_page.h"
#include "recording_host.h"
#include "registry_watch.h"
#include "scratch_key.h"
#include "window_watch.h"

namespace kiv_test {
namespace {

constexpr unsigned short ENGLISH = 0x0409;
constexpr unsigned int UNREGISTERED = 99;
constexpr COLORREF CHANGED_FACE = RGB(1, 2, 3);  // a button face kiv is told of

// start() builds these states on one another: loaded returns at once, and each of the others first
// registers and fills files 1 and 2 and then branches. A change to that shared set-up therefore
// changes the expected texts of nearly the whole table, SHOWN and UNTOUCHED first of all.
enum class Start {
    loaded,      // kiv.dll just loaded, nothing called
    started,     // kiv_init; file 1 "C:\docs\doc.txt" holds a, b, c with b current,
                 // file 2 "C:\docs\two.txt" holds x
    stopped,     // started, then kiv_uninit
    shown,       // started, and a panel that shows file 1
    destroyed,   // shown, then the tab page destroyed with the panel in it
    two_panels,  // started, two panels created one after the other, then kiv_switch(1)
};

// Where a row's calls are made.
enum class Inside {
    nothing,
    restore_of_retrieve,  // the RestoreProc of kiv_retrieve(1)
    restore_of_backward,  // of kiv_backward(1)
    restore_of_undo,      // of kiv_undo(1)
    restore_of_click,     // of a click on the check box of row 0
    restore_of_delete,    // of the delete button, with row 1 (the current one) selected
    extract,              // the ExtractProc of the Extract button
    tab_registration,     // the TabRegisterProc of kiv_tab_register
};

// Declared ahead because Calls takes a Host& while Host itself holds a Calls. Calls is a plain
// function pointer, so the lambdas in the table can capture nothing: whatever a row needs has to
// come through the Host it is given.
struct Host;
using Results = std::vector<int>;
using Calls = Results (*)(Host&);

// One row of the table. The text in after is both the expectation and the list of what to look at:
// observe() takes its keys from it and writes the same keys back with what it found, so the whole
// check is one comparison of two strings. A key that a row leaves out is not looked at.
struct BadInput {
    const char* name;
    Start start;
    Inside inside;
    Calls calls;
    // What the calls return, in order: the outer call's result first when
    // they are made inside a callback.
    Results results;
    // "key: value | key: value", each key as observe() describes it.
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const BadInput& row, std::ostream* out) { *out << row.name; }

// Texts as the expectations spell them: a run of 8 or more of one character
// as c{n}, the empty text as (empty).
std::string shown(const std::string& text) {
    // A word for the empty text keeps it visible between separators: a row with an empty name
    // reads "3* (empty)" rather than ending after the star.
    if (text.empty()) return "(empty)";
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i]) ++run;
        // Seven equal characters are written out and eight are folded: "ddddddd" stays as it is,
        // "dddddddd" becomes d{8}, and a title of 259 times p reads p{259}. Expectations have to
        // be spelled the same way, or the string comparison fails.
        if (run >= 8)
            result += text[i] + std::string("{") + std::to_string(run) + "}";
        else
            result.append(run, text[i]);
        // run starts at 1, so i moves on in each round and the loop ends. A text of three
        // different characters takes three rounds, one of 259 equal characters takes one.
        i += run;
    }
    return result;
}

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// count bytes of c with no zero after them: the next page is unmapped, so
// reading one byte past them faults.
class TextBeforeUnmapped {
public:
    // The text is put at the end of the first page, so that its last byte is the last readable
    // one. count may be at most PAGE: with 4096 the text starts exactly at pages_, and a larger
    // count would write in front of the allocation.
    TextBeforeUnmapped(char c, std::size_t count) {
        pages_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        // The second page stays committed but loses all access, so the first byte read past the
        // text raises an access violation. That turns a read that goes too far into a crash at the
        // spot instead of a test that passes by luck.
        VirtualProtect(pages_ + PAGE, PAGE, PAGE_NOACCESS, &old);
        std::memset(pages_ + PAGE - count, c, count);
    }
    // MEM_RELEASE asks for a size of 0 and the very address VirtualAlloc returned. This is why the
    // class keeps the start of the pages and works out the address of the text each time.
    ~TextBeforeUnmapped() { VirtualFree(pages_, 0, MEM_RELEASE); }
    // A copy would hold the same pages, and the second destructor would release them again.
    TextBeforeUnmapped(const TextBeforeUnmapped&) = delete;
    TextBeforeUnmapped& operator=(const TextBeforeUnmapped&) = delete;
    // count must be the number given to the constructor. A smaller one yields just the tail of the
    // text; a larger one that still fits the page points into the zero bytes in front of it, which
    // read as an empty string.
    const char* text(std::size_t count) const { return pages_ + PAGE - count; }

private:
    static constexpr std::size_t PAGE = 4096;
    char* pages_ = nullptr;
};

// What a row acts through and what its callbacks write to. The callbacks get no context argument
// from the library, so they reach the current Host through the global pointer host. The library is
// held by reference and must outlive this object; the fixture sees to that by dropping its Host
// before its base class is torn down.
struct Host {
    explicit Host(KivLibrary& library) : kiv(library) {}

    KivLibrary& kiv;
    ScratchKey key;
    void* handle = nullptr;      // kiv_init's result in the start state
    HWND panel = nullptr;        // the newest panel
    HWND first_panel = nullptr;  // the older of two
    HWND stale_buttons[2] = {};  // a destroyed panel's delete and Extract buttons
    DLGPROC dialog_proc = nullptr;
    std::vector<HWND> windows;  // destroyed after the row
    // Set just before the call that should reach a callback. run_nested() takes it out before it
    // makes the calls, so a value that is still here afterwards means that no callback came, which
    // make_calls() reports.
    Calls nested = nullptr;     // made once, inside the next callback
    Results nested_results;
    std::vector<std::string> callbacks;
    std::string restored;  // the operation of the latest restore
    bool restored_intact = true;

    // Each page is noted in windows so that TearDown can destroy it. A row may destroy its page
    // itself; the handle then stays in the vector, and TearDown asks IsWindow before it uses it.
    HWND page() {
        HWND window = create_page();
        windows.push_back(window);
        return window;
    }
    // The handle is returned and not stored in panel, since the caller decides its place: start()
    // puts the first of two panels into first_panel and the second into panel, the one that the
    // keys "rows" and "title" read.
    HWND new_panel() { return create_panel(kiv, page()); }

    void register_file(unsigned int id, const char* path);
    // Records a snapshot whose data is the operation's text.
    int push(unsigned int id, const char* operation) {
        // A null operation still needs a data block, so "(null)" becomes the data while null
        // itself is passed on as the name. restore() accepts exactly this pair: data "(null)" with
        // whatever name comes back, which the rows expect to be empty.
        const char* text = operation ? operation : "(null)";
        // push takes no size, so the block is allocated at the exact length of the text. The 1
        // added here brings the closing zero into the snapshot, and restore() expects to find it
        // at size - 1. For "abc" that is a block of 4 bytes with the zero at index 3.
        std::size_t size = std::strlen(text) + 1;
        HostBlock block(static_cast<unsigned char*>(std::malloc(size)));
        std::memcpy(block.get(), text, size);
        return kiv.push(id, operation, block.get());
    }
    // The handle is folded to 1 or 0 because results are compared as ints and a handle's value
    // differs from run to run. The row that asks whether a second init returns the same handle
    // calls kiv.init itself.
    int start_library() { return kiv.init(ENGLISH, key.host_key().c_str()) ? 1 : 0; }
    void store(const char* name, DWORD type, std::vector<BYTE> data) {
        // Rows call this before start_library(), so that the value is in place when the library
        // starts. A failed write is reported but does not end the row: it goes on, and its widths
        // would then be the defaults for the wrong reason.
        EXPECT_TRUE(write_value(key.settings(), name, RegistryValue{type, std::move(data)}));
    }
    // A host_key of length bytes below this row's scratch key.
    std::string host_key_of_length(std::size_t length) const {
        // length must be at least the length of the scratch key and its backslash, since the
        // subtraction below is unsigned and would wrap to a huge count. If those take 40 bytes, a
        // length of 256 adds 216 times k.
        std::string path = key.host_key() + "\\";
        return path + repeated('k', length - path.size());
    }
};

// Set in SetUp before the library is started, because the kiv_backward in start() already calls
// restore(), and set back to null in TearDown once the library has stopped. A callback outside
// that span would go through a null pointer.
Host* host = nullptr;

void run_nested() {
    Calls inner = host->nested;
    if (!inner) return;
    // Cleared before the calls are made, not after them: a nested kiv_retrieve brings on restore()
    // again, which would otherwise make the same calls again without end. It also means that a
    // callback left by longjmp, which never gets back here, leaves nothing behind for the next
    // one.
    host->nested = nullptr;
    Results results = inner(*host);
    // Appended rather than assigned. If inner leaves the callback without returning, this line is
    // not reached and the row's results come from left_then() alone.
    host->nested_results.insert(host->nested_results.end(), results.begin(), results.end());
}

int KIV_CALL restore(unsigned int id, const char* operation, const void* data, unsigned int size) {
    // A nested restore overwrites this, so it holds the latest name and not the outer one.
    // describe_file() relies on that and reads it straight after each step.
    host->restored = operation ? operation : "(null)";
    // The data of every snapshot here is the text its push was given, so
    // that text must begin with the (possibly shortened) operation.
    const char* text = static_cast<const char*>(data);
    // The size is tested before it is used as an index, so that null data or a size of 0 counts as
    // not intact instead of reading at size - 1.
    bool terminated = text && size > 0 && text[size - 1] == '\0';
    // The comparison covers the length of the name alone, because the library may have cut it. An
    // operation of 80 times o comes back as 79, its data still holds 80 and the zero, and the
    // first 79 bytes agree. A difference shows up as "[data differs]" in describe_file().
    host->restored_intact =
        terminated && (std::strncmp(text, host->restored.c_str(), host->restored.size()) == 0 ||
                       std::strcmp(text, "(null)") == 0);
    host->callbacks.push_back("restore " + std::to_string(id) + " " + shown(host->restored));
    // The nested calls come after the record is made. The outer restore therefore stands first in
    // callbacks, as in "restore 1 b, restore 1 b" for a retrieve inside a retrieve, and it is
    // noted even when the nested call leaves the callback by longjmp or a fault.
    run_nested();
    return 1;
}

int KIV_CALL extract(unsigned int id, const char* operation, const void*, int zero) {
    // The last argument is written out as it arrives, whatever the parameter is called: pressing
    // Extract with b current among a, b and c is expected as "extract 1 b 2".
    host->callbacks.push_back("extract " + std::to_string(id) + " " +
                              shown(operation ? operation : "(null)") + " " + std::to_string(zero));
    run_nested();
    return 1;
}

int KIV_CALL register_tab_then_nested(const char* title, int reserved1, PanelCreateProc create,
                                      int reserved2, int reserved3, HICON icon) {
    // The registration is stored before the nested calls run, since one row takes the create
    // function out of tab_registration() inside this callback and makes its panel with it.
    int result = register_tab(title, reserved1, create, reserved2, reserved3, icon);
    run_nested();
    return result;
}

void Host::register_file(unsigned int id, const char* path) {
    // Defined down here because it passes restore and extract, which need the complete Host. Rows
    // about files without callbacks go round it and call kiv.initfile themselves with null.
    kiv.initfile(path, id, &restore, &extract);
}

// --- What the library holds after a row ---------------------------------

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    // The separator depends on whether text is still empty, so an empty first part would vanish
    // without a trace. The callers pass no empty parts: shown() has a word for the empty text, and
    // the other parts hold at least a name or a number.
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// The visible snapshots by their operations, the current one starred, read
// by stepping to the oldest and then to the newest; "empty" when the file
// is registered without snapshots, "none" when it is not registered.
std::string describe_file(Host& h, unsigned int id) {
    // The walk below sets off restores of its own. Calls left over in nested would run inside the
    // first of them and change the very history that is being described.
    h.nested = nullptr;
    // This also brings the current operation into h.restored, which the walk needs when the
    // current snapshot is already the oldest and no step back succeeds. A file registered without
    // a RestoreProc answers 0 here even when it holds snapshots, so the rows about such files ask
    // for other keys.
    if (h.kiv.retrieve(id) != 1) {
        HostBlock probe = patterned_block(4, 0);
        // The push is the test for a registered file, and when it succeeds it leaves the snapshot
        // "probe" behind. A second description of the same file in one row would show "*probe"
        // instead of "empty".
        return h.kiv.push(id, "probe", probe.get()) == 1 ? "empty" : "none";
    }
    // The number of successful steps back is the index of the current snapshot. With a, b and c
    // and b current, one step reaches a and the next is refused, so current is 1.
    int current = 0;
    while (current < 1000 && h.kiv.backward(id) == 1) ++current;
    std::vector<std::string> names;
    // The oldest name is taken before the first step forward, since the last successful restore
    // has just left it in h.restored. For a, b and c the names come as a, then b and c after one
    // step each, and the refused step after c ends the loop. The file is then left at its newest
    // snapshot.
    do {
        names.push_back(shown(h.restored) + (h.restored_intact ? "" : "[data differs]"));
    } while (names.size() < 1000 && h.kiv.forward(id) == 1);
    // Starring comes after the walk, because the position is known as an index into names. With
    // current at 1 the result is "a *b c". The bound keeps a walk that came back shorter than
    // expected from writing past the vector; the missing star then fails the comparison.
    if (current < static_cast<int>(names.size())) names[current] = "*" + names[current];
    return joined(names, " ");
}

std::string describe_rows(HWND panel) {
    // Asked first, since h.panel keeps its value after the window is destroyed, and reading the
    // list of a dead handle would look just like a panel without rows.
    if (!IsWindow(panel)) return "(gone)";
    std::vector<std::string> rows;
    for (const ListRow& row : list_rows(panel))
        rows.push_back(row.index + (row.ticked ? "* " : " ") + shown(row.operation));
    // "(none)" marks a living panel with an empty list, so that it cannot be mistaken for "(gone)"
    // or for an unknown key.
    return rows.empty() ? "(none)" : joined(rows, ", ");
}

std::string describe_title(HWND panel) {
    return IsWindow(panel) ? shown(window_text(panel)) : "(gone)";
}

std::string describe_registry() {
    const RegistryCalls& calls = registry_calls();
    // Tries and successes are counted apart. A null host key is expected as "tried 1, opened 0",
    // while one that is too long must not get as far as a try and gives "tried 0, opened 0".
    int opened = 0;
    for (const KeyCreation& creation : calls.created)
        if (creation.status == ERROR_SUCCESS) ++opened;
    return "tried " + std::to_string(calls.created.size()) + ", opened " + std::to_string(opened) +
           ", wrote " + std::to_string(calls.written.size()) + ", closed " +
           std::to_string(calls.closed.size());
}

std::string colour_name(COLORREF colour) {
    // Tested ahead of the system's colours, as this one is made up by the test and has no index in
    // the table below.
    if (colour == CHANGED_FACE) return "changed face";
    const std::pair<int, const char*> names[] = {
        {COLOR_BTNFACE, "face"}, {COLOR_BTNHIGHLIGHT, "highlight"}, {COLOR_BTNSHADOW, "shadow"}};
    // The first match wins. On a desktop where two of these colours are equal, the name that
    // stands earlier in the table is reported, so an expected highlight could come out as face.
    for (const auto& name : names)
        if (GetSysColor(name.first) == colour) return name.second;
    return "other";
}

// The frame of the latest flat-button paint, by the colours of its brushes.
std::string describe_frame(int brushes_created) {
    // Without a brush made during the row's calls the newest brushes belong to an earlier paint or
    // to none, so their colours must not be reported.
    if (brushes_created == 0) return "none";
    const KivWindowCalls& calls = kiv_window_calls();
    return colour_name(calls.newest_brushes[0]) + " " + colour_name(calls.newest_brushes[1]);
}

// Stops the library, so that kiv_uninit writes the widths it holds.
std::string describe_widths(Host& h) {
    // After this the library holds no files, which is why observe() asks for the widths last.
    // TearDown stops the library once more; the row uninit_after_uninit expects such a second stop
    // to write nothing.
    h.kiv.uninit();
    std::map<std::string, RegistryValue> values = read_values(h.key.settings());
    std::vector<std::string> widths;
    for (const char* name : {"width0", "width1", "width2"}) {
        auto found = values.find(name);
        if (found == values.end()) {
            // A value that is not there is told apart from one of the wrong type. Both can be what
            // a row stored, and the stop above is expected to have replaced either with a DWORD: a
            // width1 stored as REG_SZ reads 50 here.
            widths.push_back("-");
        } else if (found->second.type == REG_DWORD && found->second.data.size() == sizeof(DWORD)) {
            DWORD width;
            // The data is a vector of bytes with no promise of DWORD alignment, so it is copied.
            // The size was compared with four bytes just above, which keeps the copy inside the
            // vector.
            std::memcpy(&width, found->second.data.data(), sizeof width);
            widths.push_back(std::to_string(width));
        } else {
            widths.push_back("type " + std::to_string(found->second.type));
        }
    }
    return joined(widths, " ");
}

// What the calls left behind, recorded before anything is observed.
struct Traces {
    // These are copies because looking at the library leaves marks of its own: walking a file adds
    // restores to the host's callbacks, and reading a width stops the library and writes to the
    // registry.
    std::vector<std::string> callbacks;
    int window_calls;
    int brushes_created;
    std::string registry;
};

unsigned int id_after(const std::string& key, const char* prefix) {
    // The caller has checked that key begins with prefix. std::stoul reads up to 4294967295 where
    // unsigned long has 32 bits, which is just enough for the highest id, 0xFFFFFFFF. A key
    // without a number makes it throw, which ends the test with an error.
    return static_cast<unsigned int>(std::stoul(key.substr(std::strlen(prefix))));
}

// Keys, first those that change nothing, then the file walks, which step,
// and last the widths, which stop the library:
//   callbacks      the host callbacks during the calls, in order, or "none"
//   window calls   kiv's SendMessageA, GetDlgItem and SetWindowTextA calls
//   registry       kiv's key creations tried and succeeded, values written,
//                  keys closed
//   key exists     whether the row's host_key exists in the registry
//   tab            the title the TabRegisterProc was given, or "none"
//   frame          the colours of the last flat-button frame painted
//   undo N         kiv_undo_state(N)
//   title, rows    the newest panel's; first title, first rows: the older one's
//   file N         the visible snapshots of file N, see describe_file
//   widths         the three widths that kiv_uninit writes
std::string observe(Host& h, const Traces& traces, const std::string& expected) {
    // Cuts the expected text into its keys: "file 1: a *b c | rows: (none)" gives "file 1" and
    // "rows". The values are not used here, and they may contain neither " | " nor a key of their
    // own.
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < expected.size();) {
        std::size_t end = expected.find(" | ", at);
        // Replaced before 3 is added at the end of the loop: npos + 3 wraps round to 2, and the
        // loop would start again near the front of the text for ever.
        if (end == std::string::npos) end = expected.size();
        std::string part = expected.substr(at, end - at);
        keys.push_back(part.substr(0, part.find(": ")));
        at = end + 3;
    }
    // The map separates the order of looking from the order of printing. Keys are looked at in
    // three passes by what they disturb, and the result is then put together in the order the row
    // wrote them.
    std::map<std::string, std::string> seen;
    auto look = [&](const std::string& key) -> std::string {
        if (key == "callbacks")
            return traces.callbacks.empty() ? "none" : joined(traces.callbacks, ", ");
        if (key == "window calls") return std::to_string(traces.window_calls);
        if (key == "registry") return traces.registry;
        if (key == "key exists") return key_exists(h.key.host_key()) ? "yes" : "no";
        if (key == "tab") return tab_registration().calls ? shown(tab_registration().title) : "none";
        if (key == "frame") return describe_frame(traces.brushes_created);
        // rfind from position 0 can match at the very front and nowhere else, so it serves as a
        // test for a prefix.
        if (key.rfind("undo ", 0) == 0)
            return std::to_string(h.kiv.undo_state(id_after(key, "undo ")));
        if (key == "title") return describe_title(h.panel);
        if (key == "rows") return describe_rows(h.panel);
        if (key == "first title") return describe_title(h.first_panel);
        if (key == "first rows") return describe_rows(h.first_panel);
        // An unknown key ends up as "(unknown key)" in the result, so a misspelt key fails its row
        // instead of going unnoticed.
        return "";
    };
    // The first pass leaves out the file walks and the widths. Walking file 1 moves the tick in
    // the panel to its newest snapshot, so "rows" has to be read before, even where the row writes
    // it after "file 1".
    for (const std::string& key : keys)
        if (key.rfind("file ", 0) != 0 && key != "widths") seen[key] = look(key);
    // The second pass steps through the histories, so the library must still be running: after
    // describe_widths() every file would read "none".
    for (const std::string& key : keys)
        if (key.rfind("file ", 0) == 0) seen[key] = describe_file(h, id_after(key, "file "));
    for (const std::string& key : keys)
        if (key == "widths") seen[key] = describe_widths(h);
    std::vector<std::string> parts;
    // seen[key] would add an empty entry for a key that no pass had filled, and that too comes out
    // as "(unknown key)".
    for (const std::string& key : keys)
        parts.push_back(key + ": " + (seen[key].empty() ? "(unknown key)" : seen[key]));
    return joined(parts, " | ");
}

// --- The calls that rows share ------------------------------------------

Results push_n(Host& h) { return {h.push(1, "n")}; }
// These shared calls are named functions so that they can stand in the table as well as be handed
// on to left_then() and from_second_thread(). An export without a result returns an empty list, so
// its row expects {} or just the result of the outer call.
Results deletelast_1(Host& h) {
    h.kiv.deletelast(1);
    return {};
}
Results initfile_3(Host& h) {
    h.register_file(3, "C:\\docs\\new.txt");
    return {};
}
Results uninitfile_1(Host& h) {
    h.kiv.uninitfile(1);
    return {};
}
Results forward_1(Host& h) { return {h.kiv.forward(1)}; }
Results backward_1(Host& h) { return {h.kiv.backward(1)}; }
Results undo_1(Host& h) { return {h.kiv.undo(1)}; }
Results init_again(Host& h) { return {h.start_library()}; }
Results uninit(Host& h) {
    h.kiv.uninit();
    // Empty on purpose: what stopping did is read from the "registry" key and from the files, as
    // the export has no result.
    return {};
}
Results can_backward_1(Host& h) { return {h.kiv.can_backward(1)}; }
Results can_forward_1(Host& h) { return {h.kiv.can_forward(1)}; }
Results undo_state_1(Host& h) { return {h.kiv.undo_state(1)}; }
Results retrieve_1(Host& h) { return {h.kiv.retrieve(1)}; }
Results switch_2(Host& h) {
    h.kiv.switch_to(2);
    return {};
}
Results tab_register(Host& h) { return {h.kiv.tab_register(&register_tab)}; }
Results click_row_0(Host& h) { return {static_cast<int>(click_check_box(h.panel, 0))}; }
Results press_delete_on_row_2(Host& h) {
    // Rows count from 0, so in the shown start this selects c and not the current b. If the press
    // took effect, c would be missing from the file afterwards.
    select_rows(h.panel, {2});
    press_button(h.panel, DELETE_ID);
    return {};
}
Results destroy_page(Host& h) {
    // The parent is destroyed and the dialog goes with it as its child, as when a host closes a
    // tab. h.panel keeps the dead handle, so that "rows" can report "(gone)".
    DestroyWindow(GetParent(h.panel));
    return {};
}
Results press_extract(Host& h) {
    press_button(h.panel, EXTRACT_ID);
    return {};
}

// A block that is not the start of a live block of the CRT heap.
Results push_foreign(Host& h, void* block) { return {h.kiv.push(1, "f", block)}; }

// A block of at least 64 bytes that reads as the operation "f", so that an
// accepted one restores intact.
void write_f(void* block) {
    // The block must have at least 64 bytes. Clearing them first puts a zero at the end as well as
    // after the f, which restore() needs when it looks at the last byte of the snapshot. The
    // two-byte block made with new[] is filled by its own row instead.
    std::memset(block, 0, 64);
    static_cast<char*>(block)[0] = 'f';
}

template <class Allocate, class Release>
Results push_borrowed(Host& h, Allocate allocate, Release release) {
    void* block = allocate();
    EXPECT_NE(block, nullptr);
    // -1 matches neither the 0 nor the 1 that these rows expect, so a failed allocation cannot
    // pass for a refused block.
    if (!block) return {-1};
    write_f(block);
    Results results = push_foreign(h, block);
    // The block is released in either case, accepted or refused, and before the history is read
    // back. A library that had kept the pointer instead of a copy could then be caught by the
    // comparison of the data in restore().
    release(block);
    return results;
}

// A block of runtime's malloc, the run-time loaded for it and freed after.
Results push_runtime_block(Host& h, const char* runtime) {
    HMODULE module = LoadLibraryA(runtime);
    EXPECT_NE(module, nullptr) << "no " << runtime << " to allocate from";
    // The calling convention is part of the function type here. Called with the wrong one, a
    // 32-bit function would leave the stack out of balance.
    auto other_malloc = export_named<void*(__cdecl*)(std::size_t)>(module, "malloc");
    auto other_free = export_named<void(__cdecl*)(void*)>(module, "free");
    if (!other_malloc || !other_free) return Results{-1};
    void* block = other_malloc(64);
    write_f(block);
    Results r = push_foreign(h, block);
    // The block goes back to the free of the run-time that made it, and before FreeLibrary:
    // other_free points into that module and cannot be called once it is gone.
    other_free(block);
    FreeLibrary(module);
    return r;
}

Results push_inside_malloc_block(Host& h, std::ptrdiff_t offset) {
    HostBlock block = patterned_block(64, 1);
    // offset is signed, because one row points 8 bytes in front of the block. The block has 64
    // bytes, so an offset of 63 is its last one. The pointer goes straight to push and is not
    // written through here, unlike in push_borrowed().
    return push_foreign(h, block.get() + offset);
}

// An address inside the test's own module, readable and full of zeros, so nothing but its not
// being a heap block speaks against it.
unsigned char static_block[64];

// A host callback left without returning: the calls of outer reach a
// callback that leaves as leave says; then the calls of next. The first
// result says whether the callback was left.
Results jump_out(Host&) { leave_callback(Leave::by_longjmp); }
Results fault_out(Host&) { leave_callback(Leave::by_fault); }
Results throw_and_catch(Host&) {
    // Thrown and caught within the same callback frame, so no frame of the library is unwound. The
    // empty result leaves the row with nothing but the 1 of the outer kiv_backward.
    try {
        throw std::runtime_error("the host's own trouble");
    } catch (const std::exception&) {
    }
    return {};
}

Results left_then(Host& h, Calls leave, Calls outer, Calls next) {
    h.nested = leave;
    // The result of outer is dropped, because a call that is left in the middle has none to give.
    // What counts is whether run_leaving() saw it being left, which becomes the first result.
    auto call = [&] { outer(h); };
    Results results = {run_leaving(call) ? 1 : 0};
    // If the callback never came, leave would still be waiting here and would go off inside a
    // callback of next, far from any run_leaving().
    h.nested = nullptr;
    // The calls that come after are the point of the rows: a library that still took itself to be
    // inside the callback would refuse them. In the row with kiv_push after kiv_backward the
    // results are 1 for the leaving and 1 for the push.
    Results after = next(h);
    results.insert(results.end(), after.begin(), after.end());
    return results;
}

Results from_second_thread(Host& h, Calls calls) {
    Results results;
    // body writes results through a reference while this thread waits, so the two threads do not
    // touch it at once. calls may come here again: the row with a third thread does so from within
    // the second.
    auto body = [&] { results = calls(h); };
    if (!on_second_thread(body)) ADD_FAILURE() << "the second thread did not end";
    return results;
}

// A panel that a second thread asks for in this thread's page; that thread
// then takes no message (it waits, or has hung) until this thread's calls
// are done, or gives up after 5 s and pumps again. The first result says
// whether it got a panel, the last whether the calls came back in time.
struct ParkedPanel {
    // Two threads share this without a lock, and the events keep them in order. panel is written
    // before made is set and read after it; waited_out is written by the second thread and read
    // once that thread has ended.
    PanelCreateProc create = nullptr;
    HWND page = nullptr;
    HWND panel = nullptr;
    HANDLE made = nullptr;
    HANDLE done = nullptr;
    bool waited_out = false;
};

// Waits for event, answering this thread's messages meanwhile.
bool wait_pumping(HANDLE event, DWORD milliseconds) {
    const DWORD deadline = GetTickCount() + milliseconds;
    // The difference is taken unsigned and then read as signed, which holds across the wrap of the
    // tick count. With a deadline of 5 and a count of 0xFFFFFFF0 there are 21 ms left, where a
    // plain comparison would call it long past.
    while (static_cast<LONG>(deadline - GetTickCount()) > 0) {
        // Waits in slices of 50 ms so that the deadline is looked at even when no message arrives.
        // A message gives WAIT_OBJECT_0 + 1, which falls through to the loop that empties the
        // queue. A plain wait could lock both threads, as making a child in this thread's page can
        // send messages to this thread.
        if (MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) return true;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    return false;
}

DWORD WINAPI park_a_panel(void* context) {
    ParkedPanel& parked = *static_cast<ParkedPanel*>(context);
    // Calls the create function on this thread with a page that belongs to the other one. made is
    // set whether or not a panel came of it, since a refusal is one of the outcomes to be
    // reported.
    parked.panel = parked.create(parked.page);
    SetEvent(parked.made);
    parked.waited_out = WaitForSingleObject(parked.done, 5000) == WAIT_TIMEOUT;
    // After the 5 s are over this thread takes messages again. A call that is stuck in a
    // SendMessage to its panel then comes back, and the row fails with a 0 as its last result
    // instead of hanging the whole run.
    if (parked.waited_out) wait_pumping(parked.done, 30000);
    if (parked.panel) DestroyWindow(parked.panel);  // only its own thread can
    return 0;
}

Results while_a_second_thread_holds_a_panel(Host& h, Calls calls) {
    ParkedPanel parked;
    h.kiv.tab_register(&register_tab);
    // The create function is fetched on this thread, since kiv_tab_register is refused on another
    // one while the library runs. The page is made here too, which gives the panel a parent of
    // this thread.
    parked.create = tab_registration().create;
    parked.page = h.page();
    // Both events are reset by hand and start unset. done has to stay set once it is set, because
    // the second thread may wait for it twice, first without and then with its messages.
    parked.made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    parked.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, park_a_panel, &parked, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    if (!thread || !wait_pumping(parked.made, 30000)) return {-1};
    Results results = {parked.panel != nullptr};
    // From here until done is set the other thread takes no message, so any message sent to its
    // panel by these calls would hold them up until it wakes.
    Results made = calls(h);
    results.insert(results.end(), made.begin(), made.end());
    SetEvent(parked.done);
    // Waited for while messages are answered, as the other thread now destroys a child of this
    // thread's page. It has to end before waited_out is read and before parked, which lies on this
    // stack, goes out of scope.
    EXPECT_TRUE(wait_pumping(thread, 30000)) << "the second thread did not end";
    results.push_back(!parked.waited_out);
    for (HANDLE handle : {thread, parked.made, parked.done}) CloseHandle(handle);
    return results;
}

Results switch_and_push(Host& h) {
    h.kiv.switch_to(1);
    return push_n(h);
}

Results init_after_uninit(Host& h) {
    // The stop is not among the results, having none; the row sees it in the registry counts: one
    // creation, three values written and one key closed.
    h.kiv.uninit();
    return {h.start_library()};
}

// --- The table -----------------------------------------------------------

const std::string SHOWN = "file 1: a *b c | rows: 1 a, 2* b, 3 c";  // a shown start, untouched
// Wherever callbacks stands in the text, it is answered from the traces, so the restores set off
// by the walks of files 1 and 2 do not count. SHOWN leaves the key out, because rows that use it
// for refused nested calls add the restores they expect.
const std::string UNTOUCHED = "file 1: a *b c | file 2: *x | rows: 1 a, 2* b, 3 c | callbacks: none";
// The counts begin with the row's calls, since the test starts the registry watch anew after the
// set-up. What kiv_init did in start() is not in them.
const std::string NOTHING_WRITTEN = "registry: tried 0, opened 0, wrote 0, closed 0";

// The strings above must stay in front of this table: objects of one source file are built in the
// order of their definitions, and the rows copy SHOWN and UNTOUCHED while the table is built.
const std::vector<BadInput> bad_inputs = {
    // Paths: cut to 259 bytes, null as empty; the title is what follows the
    // last backslash that survives the cut.
    {"null_path_registers_the_empty_path", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, nullptr); Results r = {h.push(3, "p")}; h.kiv.switch_to(3); return r; },
     {1}, "title: (empty) | rows: 1* p | file 3: *p"},
    {"empty_path", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, ""); Results r = {h.push(3, "p")}; h.kiv.switch_to(3); return r; },
     {1}, "title: (empty) | rows: 1* p | file 3: *p"},
    {"path_of_259_bytes_is_kept", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, repeated('p', 259).c_str()); h.kiv.switch_to(3); return Results{}; },
     {}, "title: p{259} | rows: (none) | file 3: empty"},
    {"path_of_260_bytes_is_cut_to_259", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, repeated('p', 260).c_str()); h.kiv.switch_to(3); return Results{}; },
     {}, "title: p{259}"},
    {"path_of_4096_bytes_is_cut_to_259", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, repeated('p', 4096).c_str()); h.kiv.switch_to(3); return Results{}; },
     {}, "title: p{259}"},
    {"path_of_4096_bytes_without_a_zero_before_unmapped_memory_is_cut_to_259", Start::shown, Inside::nothing,
     [](Host& h) {
         TextBeforeUnmapped path('p', 4096);
         // All 4096 bytes are p and no zero follows, so measuring the whole text would run into
         // the page without access. Reading has to stop by itself at the limit of 259.
         h.register_file(3, path.text(4096));
         h.kiv.switch_to(3);
         return Results{};
     },
     {}, "title: p{259}"},
    {"cut_path_is_titled_after_its_last_backslash", Start::shown, Inside::nothing,
     [](Host& h) {
         // "C:\" with 200 times d and a backslash takes 204 bytes. The cut at 259 leaves 259 - 204
         // = 55 of the 100 f's, and the last backslash is still there, so the title is f{55}.
         h.register_file(3, ("C:\\" + repeated('d', 200) + "\\" + repeated('f', 100)).c_str());
         h.kiv.switch_to(3);
         return Results{};
     },
     {}, "title: f{55}"},
    {"path_cut_right_after_a_backslash_gives_an_empty_title", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, (repeated('d', 258) + "\\name.txt").c_str()); h.kiv.switch_to(3); return Results{}; },
     {}, "title: (empty)"},
    {"path_whose_backslash_is_cut_off_is_titled_whole", Start::shown, Inside::nothing,
     [](Host& h) { h.register_file(3, (repeated('d', 259) + "\\name.txt").c_str()); h.kiv.switch_to(3); return Results{}; },
     {}, "title: d{259}"},

    // Operation texts: cut to 79 bytes, null as empty.
    {"null_operation_is_recorded_as_the_empty_name", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(1, nullptr)}; },
     {1}, "rows: 1 a, 2 b, 3* (empty) | file 1: a b *(empty)"},
    {"empty_operation", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(1, "")}; },
     {1}, "rows: 1 a, 2 b, 3* (empty) | file 1: a b *(empty)"},
    {"operation_of_79_bytes_is_kept", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(1, repeated('o', 79).c_str())}; },
     {1}, "rows: 1 a, 2 b, 3* o{79} | file 1: a b *o{79}"},
    {"operation_of_80_bytes_is_cut_to_79", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(1, repeated('o', 80).c_str())}; },
     {1}, "rows: 1 a, 2 b, 3* o{79} | file 1: a b *o{79}"},
    {"operation_of_4096_bytes_is_cut_to_79", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(1, repeated('o', 4096).c_str())}; },
     {1}, "rows: 1 a, 2 b, 3* o{79} | file 1: a b *o{79}"},
    {"operation_of_4096_bytes_without_a_zero_before_unmapped_memory_is_cut_to_79", Start::shown,
     Inside::nothing,
     [](Host& h) {
         TextBeforeUnmapped operation('o', 4096);
         // Host::push() cannot be used here, as it measures the operation with strlen and this one
         // has no zero. The data is 79 times o, so that restore() finds it to begin with the
         // shortened name.
         std::string data = repeated('o', 79);
         HostBlock block(static_cast<unsigned char*>(std::malloc(data.size() + 1)));
         std::memcpy(block.get(), data.c_str(), data.size() + 1);
         return Results{h.kiv.push(1, operation.text(4096), block.get())};
     },
     {1}, "rows: 1 a, 2 b, 3* o{79} | file 1: a b *o{79}"},

    // Paths of saved histories: read up to 1,024 bytes; one that has no zero
    // in them is refused as an argument, the history and the file untouched.
    {"save_path_of_4096_bytes_without_a_zero_before_unmapped_memory_is_refused", Start::started,
     Inside::nothing,
     [](Host& h) {
         TextBeforeUnmapped path('p', 4096);
         // The items of a braced list are evaluated from left to right, so last_error is asked
         // after the save has failed. Rows with several calls in one list depend on the same rule;
         // as arguments of a function they could run in any order.
         return Results{h.kiv.save(1, path.text(4096)), h.kiv.last_error()};
     },
     {0, KIV_E_BAD_ARGUMENT}, "file 1: a *b c"},
    {"load_path_of_4096_bytes_without_a_zero_before_unmapped_memory_is_refused", Start::started,
     Inside::nothing,
     [](Host& h) {
         TextBeforeUnmapped path('p', 4096);
         // File 3 is registered first, so that the refusal is due to the path and not to an
         // unknown id. It is then expected as "empty": registered, with nothing loaded into it.
         h.register_file(3, "C:\\docs\\three.txt");
         return Results{h.kiv.load(3, path.text(4096), "", 0), h.kiv.last_error()};
     },
     {0, KIV_E_BAD_ARGUMENT}, "file 3: empty"},
    {"save_path_of_1024_bytes_without_a_zero_in_them_is_refused", Start::started, Inside::nothing,
     [](Host& h) { return Results{h.kiv.save(1, repeated('p', 1024).c_str()), h.kiv.last_error()}; },
     {0, KIV_E_BAD_ARGUMENT}, "file 1: a *b c"},

    // host_key: a key path ("\kiv" and its zero included) over 260 bytes
    // opens no key at all; the library starts all the same.
    {"host_key_of_256_bytes_opens_no_key", Start::loaded, Inside::nothing,
     [](Host& h) {
         // 256 bytes, 4 for "\kiv" and 1 for the zero make 261, one more than fits. The row with
         // 255 bytes comes to exactly 260 and gets its key.
         Results r = {h.kiv.init(ENGLISH, h.host_key_of_length(256).c_str()) ? 1 : 0};
         h.register_file(1, "doc.txt");
         r.push_back(h.push(1, "a"));
         // Stopped within the row, so that whatever the stop would write is in the registry counts
         // taken right after the calls. The 1 of the push before it shows that the library records
         // without a key.
         h.kiv.uninit();
         return r;
     },
     {1, 1}, NOTHING_WRITTEN + " | key exists: no"},
    {"host_key_of_4096_bytes_opens_no_key", Start::loaded, Inside::nothing,
     [](Host& h) {
         Results r = {h.kiv.init(ENGLISH, h.host_key_of_length(4096).c_str()) ? 1 : 0};
         h.register_file(1, "doc.txt");
         r.push_back(h.push(1, "a"));
         h.kiv.uninit();
         return r;
     },
     {1, 1}, NOTHING_WRITTEN + " | key exists: no"},
    {"host_key_of_255_bytes_is_used", Start::loaded, Inside::nothing,
     [](Host& h) {
         Results r = {h.kiv.init(ENGLISH, h.host_key_of_length(255).c_str()) ? 1 : 0};
         // The stop writes the three widths and closes the key, hence "wrote 3, closed 1".
         // Host_key itself exists afterwards because the key below it was created.
         h.kiv.uninit();
         return r;
     },
     {1}, "registry: tried 1, opened 1, wrote 3, closed 1 | key exists: yes"},
    {"null_host_key_opens_no_key", Start::loaded, Inside::nothing,
     [](Host& h) { Results r = {h.kiv.init(ENGLISH, nullptr) ? 1 : 0}; h.kiv.uninit(); return r; },
     {1}, "registry: tried 1, opened 0, wrote 0, closed 0"},
    {"empty_host_key_opens_no_key", Start::loaded, Inside::nothing,
     [](Host& h) { Results r = {h.kiv.init(ENGLISH, "") ? 1 : 0}; h.kiv.uninit(); return r; },
     {1}, "registry: tried 1, opened 0, wrote 0, closed 0"},

    // Width values of every wrong type and size give their defaults; a
    // well-formed neighbour is still read.
    {"width0_of_REG_NONE", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_NONE, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_REG_SZ", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", REG_SZ, {'3', '0', 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_of_REG_EXPAND_SZ", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_EXPAND_SZ, {'3', '0', 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width0_of_REG_BINARY_of_4_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_BINARY, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_REG_BINARY_of_8_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", REG_BINARY, {30, 0, 0, 0, 0, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_of_REG_DWORD_of_0_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_DWORD, {}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width0_of_REG_DWORD_of_1_byte", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_DWORD, {30}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_REG_DWORD_of_2_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", REG_DWORD, {30, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_of_REG_DWORD_of_3_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_DWORD, {30, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width0_of_REG_DWORD_of_8_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_DWORD, {30, 0, 0, 0, 0, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_REG_DWORD_of_1024_bytes", Start::loaded, Inside::nothing,
     [](Host& h) {
         std::vector<BYTE> data(1024, 0);
         // The first four bytes alone would read as 30, an acceptable width. The expected 50 shows
         // that the size of the value counts and not just its start.
         data[0] = 30;
         h.store("width1", REG_DWORD, data);
         return Results{h.start_library()};
     },
     {1}, "widths: 40 50 187"},
    {"width2_of_REG_DWORD_BIG_ENDIAN", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 30}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width0_of_REG_LINK", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_LINK, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_REG_MULTI_SZ", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", REG_MULTI_SZ, {'3', '0', 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_of_REG_RESOURCE_LIST", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_RESOURCE_LIST, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width0_of_REG_FULL_RESOURCE_DESCRIPTOR", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_FULL_RESOURCE_DESCRIPTOR, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_REG_RESOURCE_REQUIREMENTS_LIST", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", REG_RESOURCE_REQUIREMENTS_LIST, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_of_REG_QWORD", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_QWORD, {30, 0, 0, 0, 0, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width0_of_REG_QWORD_of_4_bytes", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_QWORD, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_an_unknown_type", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", 0x12345, {30, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_as_a_subkey", Start::loaded, Inside::nothing,
     [](Host& h) {
         // This makes a key named width2 with an unnamed value in it, while the settings key has
         // no value of that name. The 30 must not be found, and the stop then writes width2 as a
         // value beside the key.
         EXPECT_TRUE(write_value(h.key.settings() + "\\width2", "", dword_value(30)));
         return Results{h.start_library()};
     },
     {1}, "widths: 40 50 187"},
    {"well_formed_neighbours_of_a_wrong_width_are_read", Start::loaded, Inside::nothing,
     [](Host& h) {
         // 30 and 20 are both above 16, the smallest width that the rows below show being read, so
         // they come back as stored. width1 holds a text and falls back to 50, which gives "30 50
         // 20".
         h.store("width0", REG_DWORD, {30, 0, 0, 0});
         h.store("width1", REG_SZ, {'3', '0', 0});
         h.store("width2", REG_DWORD, {20, 0, 0, 0});
         return Results{h.start_library()};
     },
     {1}, "widths: 30 50 20"},
    // A width too narrow to show its column is read as the default, so it
    // is not written back: a stored 0 once hid every column for good.
    {"width0_of_0_is_read_as_its_default", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width0", REG_DWORD, {0, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width2_of_15_is_read_as_its_default", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width2", REG_DWORD, {15, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 50 187"},
    {"width1_of_16_is_read", Start::loaded, Inside::nothing,
     [](Host& h) { h.store("width1", REG_DWORD, {16, 0, 0, 0}); return Results{h.start_library()}; },
     {1}, "widths: 40 16 187"},

    // An id that no file has, and id 0 while no file has it: nothing
    // happens, and kiv_switch empties the panel but keeps its title.
    {"push_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(UNREGISTERED, "n")}; }, {0}, UNTOUCHED},
    {"deletelast_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { h.kiv.deletelast(UNREGISTERED); return Results{}; }, {}, UNTOUCHED},
    {"backward_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.backward(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"forward_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.forward(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"can_backward_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.can_backward(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"can_forward_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.can_forward(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"retrieve_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.retrieve(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"undo_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.undo(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"undo_state_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.undo_state(UNREGISTERED)}; }, {0}, UNTOUCHED},
    {"uninitfile_of_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { h.kiv.uninitfile(UNREGISTERED); return Results{}; }, {}, UNTOUCHED},
    {"switch_to_an_unregistered_id", Start::shown, Inside::nothing,
     [](Host& h) { h.kiv.switch_to(UNREGISTERED); return Results{}; },
     {}, "rows: (none) | title: doc.txt | file 1: a *b c | callbacks: none"},
    {"push_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.push(0, "n")}; }, {0}, UNTOUCHED},
    {"deletelast_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { h.kiv.deletelast(0); return Results{}; }, {}, UNTOUCHED},
    {"backward_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.backward(0)}; }, {0}, UNTOUCHED},
    {"forward_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.forward(0)}; }, {0}, UNTOUCHED},
    {"can_backward_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.can_backward(0)}; }, {0}, UNTOUCHED},
    {"can_forward_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.can_forward(0)}; }, {0}, UNTOUCHED},
    {"retrieve_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.retrieve(0)}; }, {0}, UNTOUCHED},
    {"undo_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.undo(0)}; }, {0}, UNTOUCHED},
    {"undo_state_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { return Results{h.kiv.undo_state(0)}; }, {0}, UNTOUCHED},
    {"uninitfile_of_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { h.kiv.uninitfile(0); return Results{}; }, {}, UNTOUCHED},
    {"switch_to_id_0_unregistered", Start::shown, Inside::nothing,
     [](Host& h) { h.kiv.switch_to(0); return Results{}; },
     {}, "rows: (none) | title: doc.txt | file 1: a *b c | callbacks: none"},
    {"id_0_records_and_steps_like_any_other", Start::shown, Inside::nothing,
     [](Host& h) {
         h.register_file(0, "C:\\docs\\zero.txt");
         // With p and q recorded, the step back makes p current, which is expected as "*p q". File
         // 1 is read as well, to show that id 0 did not touch another history.
         return Results{h.push(0, "p"), h.push(0, "q"), h.kiv.backward(0)};
     },
     {1, 1, 1}, "file 0: *p q | file 1: a *b c"},
    {"switch_to_id_0_shows_nothing_even_when_it_is_registered", Start::shown, Inside::nothing,
     [](Host& h) {
         h.register_file(0, "C:\\docs\\zero.txt");
         Results r = {h.push(0, "p")};
         // Rows go but the title stays that of the file shown before, as for an id that no file
         // has. The history of file 0 keeps its p all the same.
         h.kiv.switch_to(0);
         return r;
     },
     {1}, "rows: (none) | title: doc.txt | file 0: *p"},
    {"highest_id_is_a_file_like_any_other", Start::shown, Inside::nothing,
     [](Host& h) {
         // The largest 32-bit id. It would show an id being handled as signed or kept as a mark
         // for no file. The keys of this row spell it out as 4294967295.
         h.register_file(0xFFFFFFFFu, "C:\\docs\\last.txt");
         return Results{h.push(0xFFFFFFFFu, "p"), h.push(0xFFFFFFFFu, "q"), h.kiv.undo(0xFFFFFFFFu)};
     },
     {1, 1, 1}, "undo 4294967295: 1 | file 4294967295: *p"},

    // Every export before kiv_init: nothing is registered or found.
    {"initfile_before_init_registers_nothing", Start::loaded, Inside::nothing,
     [](Host& h) { h.register_file(1, "doc.txt"); return Results{h.start_library()}; },
     {1}, "file 1: none"},
    {"push_before_init", Start::loaded, Inside::nothing, push_n, {0}, "callbacks: none | file 1: none"},
    {"deletelast_before_init", Start::loaded, Inside::nothing, deletelast_1, {}, "callbacks: none"},
    {"backward_before_init", Start::loaded, Inside::nothing, backward_1, {0}, "callbacks: none"},
    {"forward_before_init", Start::loaded, Inside::nothing, forward_1, {0}, "callbacks: none"},
    {"can_backward_before_init", Start::loaded, Inside::nothing, can_backward_1, {0}, "callbacks: none"},
    {"can_forward_before_init", Start::loaded, Inside::nothing, can_forward_1, {0}, "callbacks: none"},
    {"retrieve_before_init", Start::loaded, Inside::nothing, retrieve_1, {0}, "callbacks: none"},
    {"undo_before_init", Start::loaded, Inside::nothing, undo_1, {0}, "callbacks: none"},
    {"undo_state_before_init", Start::loaded, Inside::nothing, undo_state_1, {0}, "callbacks: none"},
    {"uninitfile_before_init", Start::loaded, Inside::nothing, uninitfile_1, {}, "callbacks: none"},
    {"switch_before_init", Start::loaded, Inside::nothing,
     [](Host& h) { h.kiv.switch_to(1); return Results{}; }, {}, "callbacks: none | window calls: 0"},
    {"tab_register_before_init", Start::loaded, Inside::nothing, tab_register, {TAB_REGISTER_RESULT}, "tab: Operations"},
    {"tab_register_of_null", Start::loaded, Inside::nothing,
     [](Host& h) { return Results{h.kiv.tab_register(nullptr)}; }, {0}, "tab: none"},
    {"uninit_before_init", Start::loaded, Inside::nothing, uninit, {}, NOTHING_WRITTEN},
    {"panel_created_before_init_stays_empty", Start::loaded, Inside::nothing,
     [](Host& h) {
         // The panel is made while the library has not started, and the order of the lines is the
         // case under test. The results are 1 for the panel and 0 for the push, as the file
         // registered next is not taken either.
         h.panel = h.new_panel();
         h.register_file(1, "doc.txt");
         Results r = {h.panel != nullptr, h.push(1, "a")};
         h.kiv.switch_to(1);
         return r;
     },
     {1, 0}, "rows: (none) | title: (empty)"},

    // Every export after kiv_uninit: the files are gone until registered again.
    {"initfile_after_uninit_registers_nothing", Start::stopped, Inside::nothing,
     [](Host& h) { h.register_file(1, "doc.txt"); return Results{h.start_library()}; },
     {1}, "file 1: none"},
    {"push_after_uninit", Start::stopped, Inside::nothing, push_n, {0}, "callbacks: none | file 1: none"},
    {"deletelast_after_uninit", Start::stopped, Inside::nothing, deletelast_1, {}, "callbacks: none"},
    {"backward_after_uninit", Start::stopped, Inside::nothing, backward_1, {0}, "callbacks: none"},
    {"forward_after_uninit", Start::stopped, Inside::nothing, forward_1, {0}, "callbacks: none"},
    {"can_backward_after_uninit", Start::stopped, Inside::nothing, can_backward_1, {0}, "callbacks: none"},
    {"can_forward_after_uninit", Start::stopped, Inside::nothing, can_forward_1, {0}, "callbacks: none"},
    {"retrieve_after_uninit", Start::stopped, Inside::nothing, retrieve_1, {0}, "callbacks: none"},
    {"undo_after_uninit", Start::stopped, Inside::nothing, undo_1, {0}, "callbacks: none"},
    {"undo_state_after_uninit", Start::stopped, Inside::nothing, undo_state_1, {0}, "callbacks: none"},
    {"uninitfile_after_uninit", Start::stopped, Inside::nothing, uninitfile_1, {}, "callbacks: none"},
    {"switch_after_uninit", Start::stopped, Inside::nothing,
     [](Host& h) { h.kiv.switch_to(1); return Results{}; }, {}, "callbacks: none"},
    {"tab_register_after_uninit", Start::stopped, Inside::nothing, tab_register, {TAB_REGISTER_RESULT}, "tab: Operations"},

    // A callback the host left with longjmp or by recovering from a fault
    // in it: the operation's changes before the call stand, the rest is
    // done at the next call, and every call works again.
    {"push_after_a_longjmp_out_of_the_restore_of_backward", Start::shown, Inside::nothing,
     [](Host& h) { return left_then(h, jump_out, backward_1, push_n); },
     {1, 1}, "callbacks: restore 1 a | file 1: a *n | rows: 1 a, 2* n"},
    {"steps_after_a_longjmp_out_of_the_restore_of_undo", Start::shown, Inside::nothing,
     [](Host& h) {
         // kiv_undo heads for the latest snapshot, so restore is called with c and left there. The
         // move stands: the step back then gives b and the step forward c, which makes the three
         // restores the row expects.
         return left_then(h, jump_out, undo_1, [](Host& k) { return Results{k.kiv.backward(1), k.kiv.forward(1)}; });
     },
     {1, 1, 1}, "callbacks: restore 1 c, restore 1 b, restore 1 c | rows: 1 a, 2 b, 3* c | file 1: a b *c"},
    {"initfile_after_a_longjmp_out_of_the_restore_of_a_click", Start::shown, Inside::nothing,
     [](Host& h) {
         // kiv_initfile is refused inside a callback, so a push of 1 on the new file 3 shows that
         // the library no longer takes itself to be inside the one that was left.
         return left_then(h, jump_out, click_row_0, [](Host& k) { initfile_3(k); return Results{k.push(3, "p")}; });
     },
     {1, 1}, "callbacks: restore 1 a | rows: 1* a, 2 b, 3 c | file 3: *p | file 1: *a b c"},
    {"push_after_a_longjmp_out_of_the_restore_of_the_delete_button", Start::shown, Inside::nothing,
     [](Host& h) {
         // Row 1 is b, the current snapshot, so deleting it restores a, and that restore is left.
         // b stays deleted, and the push then cuts c off as the redo tail, which leaves a and n.
         select_rows(h.panel, {1});
         return left_then(h, jump_out, [](Host& k) { press_button(k.panel, DELETE_ID); return Results{}; }, push_n);
     },
     {1, 1}, "callbacks: restore 1 a | rows: 1 a, 2* n | file 1: a *n"},
    {"retrieve_and_push_after_a_longjmp_out_of_extract", Start::shown, Inside::nothing,
     [](Host& h) {
         // Extract is left with b current and nothing changed. The retrieve hands b over once
         // more, and the push adds n after it in place of c.
         return left_then(h, jump_out, press_extract, [](Host& k) { return Results{k.kiv.retrieve(1), k.push(1, "n")}; });
     },
     {1, 1, 1}, "callbacks: extract 1 b 2, restore 1 b | rows: 1 a, 2 b, 3* n | file 1: a b *n"},
    {"init_after_a_longjmp_out_of_the_restore_of_retrieve", Start::shown, Inside::nothing,
     [](Host& h) { return left_then(h, jump_out, retrieve_1, init_after_uninit); },
     {1, 1}, "registry: tried 1, opened 1, wrote 3, closed 1 | file 1: none | file 2: none"},
    {"push_after_a_fault_in_the_restore_of_backward", Start::shown, Inside::nothing,
     [](Host& h) { return left_then(h, fault_out, backward_1, push_n); },
     {1, 1}, "callbacks: restore 1 a | file 1: a *n | rows: 1 a, 2* n"},
    {"uninitfile_after_a_fault_in_extract", Start::shown, Inside::nothing,
     [](Host& h) { return left_then(h, fault_out, press_extract, uninitfile_1); },
     {1}, "callbacks: extract 1 b 2 | file 1: none | file 2: *x"},
    {"init_after_a_fault_in_the_restore_of_undo", Start::shown, Inside::nothing,
     [](Host& h) { return left_then(h, fault_out, undo_1, init_after_uninit); },
     {1, 1}, "registry: tried 1, opened 1, wrote 3, closed 1 | file 1: none"},
    {"steps_after_a_fault_in_the_restore_of_a_click", Start::shown, Inside::nothing,
     [](Host& h) {
         // The click had made a current before its restore was left. One step forward therefore
         // lands on b and has c still ahead of it, which the state asked for next reports.
         return left_then(h, fault_out, click_row_0, [](Host& k) { return Results{k.kiv.forward(1), k.kiv.undo_state(1)}; });
     },
     {1, 1, UNDO_STATE_TO_LATEST}, "callbacks: restore 1 a, restore 1 b | rows: 1 a, 2* b, 3 c | file 1: a *b c"},
    // An exception the callback catches itself is none of kiv's business.
    {"exception_caught_inside_the_restore_of_backward", Start::shown, Inside::restore_of_backward,
     throw_and_catch, {1}, "callbacks: restore 1 a | rows: 1* a, 2 b, 3 c | file 1: *a b c"},

    // Every export from a thread other than the one that started the
    // library is refused and touches nothing.
    {"push_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, push_n); }, {0}, UNTOUCHED},
    {"deletelast_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, deletelast_1); }, {}, UNTOUCHED},
    {"initfile_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, initfile_3); }, {}, "file 3: none | " + UNTOUCHED},
    {"uninitfile_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, uninitfile_1); }, {}, UNTOUCHED},
    {"forward_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, forward_1); }, {0}, UNTOUCHED},
    {"backward_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, backward_1); }, {0}, UNTOUCHED},
    {"undo_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, undo_1); }, {0}, UNTOUCHED},
    {"can_backward_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, can_backward_1); }, {0}, UNTOUCHED},
    {"can_forward_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, can_forward_1); }, {0}, UNTOUCHED},
    {"undo_state_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, undo_state_1); }, {0}, UNTOUCHED},
    {"retrieve_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, retrieve_1); }, {0}, UNTOUCHED},
    {"switch_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, switch_2); }, {}, UNTOUCHED},
    {"init_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, init_again); }, {0}, NOTHING_WRITTEN + " | " + UNTOUCHED},
    {"uninit_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, uninit); }, {}, NOTHING_WRITTEN + " | " + UNTOUCHED},
    {"tab_register_from_a_second_thread", Start::shown, Inside::nothing,
     [](Host& h) { return from_second_thread(h, tab_register); }, {0}, "tab: none"},
    // The panel too is made on the starting thread only: kiv_switch and
    // kiv_push once sent a panel of a thread that took no messages theirs,
    // and waited for it for ever.
    {"panel_create_on_a_second_thread_is_refused", Start::shown, Inside::nothing,
     [](Host& h) { return while_a_second_thread_holds_a_panel(h, switch_and_push); },
     {0, 1, 1}, "rows: 1 a, 2 b, 3* n | file 1: a b *n"},
    // A panel made on another thread before kiv_init is not written to
    // once this thread has started the library.
    {"panel_of_a_second_thread_made_before_init_is_never_written", Start::loaded, Inside::nothing,
     [](Host& h) {
         // No panel of this thread exists in the row, so the one of the second thread is the
         // newest there is. target_panel() compares its thread with the calling one and gives
         // null, so the switch and the push send nothing to a thread that would not answer.
         return while_a_second_thread_holds_a_panel(h, [](Host& k) {
             Results r = {k.start_library()};
             k.register_file(1, "C:\\docs\\doc.txt");
             Results pushed = switch_and_push(k);
             // The results line up as panel made, library started, snapshot pushed, and the calls
             // back in time. The last two ones are what a message to the parked panel would spoil.
             r.insert(r.end(), pushed.begin(), pushed.end());
             return r;
         });
     },
     {1, 1, 1, 1}, "file 1: *n"},
    // While it owns the library, even a third thread is refused.
    {"stopped_library_started_from_a_second_thread_belongs_to_it", Start::stopped, Inside::nothing,
     [](Host& h) {
         Results r = from_second_thread(h, [](Host& k) {
             Results owner = {k.start_library()};
             k.register_file(3, "C:\\docs\\three.txt");
             owner.push_back(k.push(3, "p"));
             // Made from inside the second thread, which owns the library at this point. The push
             // is aimed at file 3, which is registered and accepts one from its owner, so the 0 is
             // due to the thread.
             Results third = from_second_thread(k, [](Host& t) { return Results{t.push(3, "q")}; });
             owner.insert(owner.end(), third.begin(), third.end());
             // The owner has to stop the library itself. Left running, it would still belong to
             // the second thread, and the start tried below on the first one would be refused.
             k.kiv.uninit();
             return owner;
         });
         r.push_back(h.start_library());
         return r;
     },
     {1, 1, 0, 1}, "file 3: none"},

    // Starting and stopping twice.
    {"init_twice_returns_the_same_list_and_keeps_the_files", Start::started, Inside::nothing,
     [](Host& h) { return Results{h.kiv.init(ENGLISH, h.key.host_key().c_str()) == h.handle}; },
     {1}, "registry: tried 1, opened 1, wrote 0, closed 1 | file 1: a *b c | file 2: *x"},
    {"uninit_twice_writes_and_closes_once", Start::started, Inside::nothing,
     [](Host& h) { h.kiv.uninit(); h.kiv.uninit(); return Results{}; },
     {}, "registry: tried 0, opened 0, wrote 3, closed 1 | file 1: none"},
    {"init_after_uninit_starts_an_empty_list", Start::stopped, Inside::nothing, init_again,
     {1}, "registry: tried 1, opened 1, wrote 0, closed 0 | file 1: none | file 2: none"},
    {"uninit_after_uninit", Start::stopped, Inside::nothing, uninit, {}, NOTHING_WRITTEN},

    // A block that is not the start of a live block of the CRT heap is
    // refused, and the redo tail that a push would cut stays.
    {"null_block", Start::shown, Inside::nothing,
     [](Host& h) { return push_foreign(h, nullptr); }, {0}, SHOWN},
    {"static_array", Start::shown, Inside::nothing,
     [](Host& h) { return push_foreign(h, static_block); }, {0}, SHOWN},
    {"stack_buffer", Start::shown, Inside::nothing,
     [](Host& h) { unsigned char buffer[64] = {}; return push_foreign(h, buffer); }, {0}, SHOWN},
    {"string_literal", Start::shown, Inside::nothing,
     [](Host& h) { return push_foreign(h, const_cast<char*>("read-only text")); }, {0}, SHOWN},
    {"code", Start::shown, Inside::nothing,
     [](Host& h) { return push_foreign(h, reinterpret_cast<void*>(&push_foreign)); }, {0}, SHOWN},
    {"inside_a_malloc_block", Start::shown, Inside::nothing,
     [](Host& h) { return push_inside_malloc_block(h, 16); }, {0}, SHOWN},
    {"one_byte_into_a_malloc_block", Start::shown, Inside::nothing,
     [](Host& h) { return push_inside_malloc_block(h, 1); }, {0}, SHOWN},
    {"last_byte_of_a_malloc_block", Start::shown, Inside::nothing,
     [](Host& h) { return push_inside_malloc_block(h, 63); }, {0}, SHOWN},
    {"header_of_a_malloc_block", Start::shown, Inside::nothing,
     [](Host& h) { return push_inside_malloc_block(h, -8); }, {0}, SHOWN},
    {"process_heap_block_is_accepted", Start::shown, Inside::nothing,
     [](Host& h) {
         // Allocated and freed with HeapAlloc and HeapFree on the process heap. The row expects 1,
         // where a block of a private heap two rows on is expected to be refused.
         return push_borrowed(h, [] { return HeapAlloc(GetProcessHeap(), 0, 64); },
                              [](void* b) { HeapFree(GetProcessHeap(), 0, b); });
     },
     {1}, "file 1: a b *f | rows: 1 a, 2 b, 3* f"},
    {"private_heap_block", Start::shown, Inside::nothing,
     [](Host& h) {
         // A heap of its own, destroyed as a whole afterwards, which takes the block along. The
         // block is not filled in, since a refused one has no data to be compared.
         HANDLE heap = HeapCreate(0, 0, 0);
         void* block = HeapAlloc(heap, 0, 64);
         Results r = push_foreign(h, block);
         HeapDestroy(heap);
         return r;
     },
     {0}, SHOWN},
    {"virtual_alloc_block", Start::shown, Inside::nothing,
     [](Host& h) {
         // The start of a region of its own, readable and writable, but not a heap block. 4096
         // bytes are more than the 64 that write_f() fills.
         return push_borrowed(
             h, [] { return VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); },
             [](void* b) { VirtualFree(b, 0, MEM_RELEASE); });
     },
     {0}, SHOWN},
    {"global_alloc_block_is_a_process_heap_block", Start::shown, Inside::nothing,
     [](Host& h) {
         // GMEM_FIXED makes GlobalAlloc return the address itself. With movable memory it would
         // return a handle, and the row would test something else.
         return push_borrowed(h, [] { return static_cast<void*>(GlobalAlloc(GMEM_FIXED, 64)); },
                              [](void* b) { GlobalFree(b); });
     },
     {1}, "file 1: a b *f | rows: 1 a, 2 b, 3* f"},
    {"local_alloc_block_is_a_process_heap_block", Start::shown, Inside::nothing,
     [](Host& h) {
         return push_borrowed(h, [] { return static_cast<void*>(LocalAlloc(LMEM_FIXED, 64)); },
                              [](void* b) { LocalFree(b); });
     },
     {1}, "file 1: a b *f | rows: 1 a, 2 b, 3* f"},
    {"block_of_another_c_runtime_is_accepted", Start::shown, Inside::nothing,
     [](Host& h) { return push_runtime_block(h, "ucrtbase.dll"); },
     {1}, "file 1: a b *f | rows: 1 a, 2 b, 3* f"},
    // kiv looks for the other run-times once, at the first block that is not
    // msvcrt's, and again only when one has loaded since.
    {"block_of_a_runtime_loaded_after_the_first_push_is_accepted", Start::shown, Inside::nothing,
     [](Host& h) {
         // The order is the case here: this first push has a block that is not msvcrt's, so the
         // library looks for other run-times before the one below is loaded.
         Results r = push_borrowed(h, [] { return HeapAlloc(GetProcessHeap(), 0, 64); },
                                   [](void* b) { HeapFree(GetProcessHeap(), 0, b); });
         // Loaded after that look, and its block is still expected to be accepted. The first f had
         // cut off c and the second comes after it, hence "a b f *f".
         Results late = push_runtime_block(h, "msvcr120.dll");
         r.insert(r.end(), late.begin(), late.end());
         return r;
     },
     {1, 1}, "file 1: a b f *f | rows: 1 a, 2 b, 3 f, 4* f"},
    {"pointer_into_the_first_page", Start::shown, Inside::nothing,
     [](Host& h) { return push_foreign(h, reinterpret_cast<void*>(0x10)); }, {0}, SHOWN},
    {"pointer_above_user_space", Start::shown, Inside::nothing,
     [](Host& h) { return push_foreign(h, reinterpret_cast<void*>(0xFFFFF000u)); }, {0}, SHOWN},
    {"block_from_the_hosts_operator_new_is_accepted", Start::shown, Inside::nothing,
     [](Host& h) {
         // Two bytes that hold the whole text, f and its zero. The array is freed with delete[]
         // when the row's calls end, before the history is read.
         std::unique_ptr<char[]> block(new char[2]{'f', 0});
         return push_foreign(h, block.get());
     },
     {1}, "file 1: a b *f | rows: 1 a, 2 b, 3* f"},

    // Files registered without callbacks.
    {"backward_without_restore_moves_but_answers_0", Start::shown, Inside::nothing,
     [](Host& h) {
         h.kiv.initfile("C:\\docs\\bare.txt", 3, nullptr, nullptr);
         Results r = {h.push(3, "p"), h.push(3, "q")};
         // Shown before the steps, so that the panel would follow them. The step back is expected
         // to answer 0 and yet to leave a step forward open, while the tick in the panel stays on
         // q.
         h.kiv.switch_to(3);
         r.push_back(h.kiv.backward(3));
         r.push_back(h.kiv.can_forward(3));
         return r;
     },
     {1, 1, 0, 1}, "rows: 1 p, 2* q | callbacks: none"},
    {"undo_and_retrieve_without_restore_answer_0", Start::shown, Inside::nothing,
     [](Host& h) {
         h.kiv.initfile("C:\\docs\\bare.txt", 3, nullptr, nullptr);
         // Both answer 0 because no callback took the data. The state of 2 is asked for instead of
         // the file's contents, as a walk needs a RestoreProc to learn the names.
         return Results{h.push(3, "p"), h.push(3, "q"), h.kiv.undo(3), h.kiv.retrieve(3)};
     },
     {1, 1, 0, 0}, "undo 3: 2 | callbacks: none"},
    {"extract_without_extract_proc_does_nothing", Start::shown, Inside::nothing,
     [](Host& h) {
         h.kiv.initfile("C:\\docs\\bare.txt", 3, &restore, nullptr);
         // One snapshot is pushed and shown so that the button has something to hand over; the
         // press must then end quietly for want of an ExtractProc.
         Results r = {h.push(3, "p")};
         h.kiv.switch_to(3);
         press_button(h.panel, EXTRACT_ID);
         return r;
     },
     {1}, "callbacks: none"},

    // Every export inside a RestoreProc: the calls that change or free a
    // history are refused, those that only read answer.
    {"push_inside_restore", Start::shown, Inside::restore_of_retrieve, push_n,
     {1, 0}, SHOWN + " | callbacks: restore 1 b"},
    {"deletelast_inside_restore", Start::shown, Inside::restore_of_retrieve, deletelast_1, {1}, SHOWN},
    {"initfile_inside_restore", Start::shown, Inside::restore_of_retrieve, initfile_3, {1}, "file 3: none"},
    {"uninitfile_inside_restore", Start::shown, Inside::restore_of_retrieve, uninitfile_1, {1}, SHOWN},
    {"forward_inside_restore", Start::shown, Inside::restore_of_retrieve, forward_1,
     {1, 0}, SHOWN + " | callbacks: restore 1 b"},
    {"backward_inside_restore", Start::shown, Inside::restore_of_retrieve, backward_1,
     {1, 0}, SHOWN + " | callbacks: restore 1 b"},
    {"undo_inside_restore", Start::shown, Inside::restore_of_retrieve, undo_1,
     {1, 0}, "undo 1: 3 | " + SHOWN + " | callbacks: restore 1 b"},
    {"init_inside_restore", Start::shown, Inside::restore_of_retrieve, init_again,
     {1, 0}, NOTHING_WRITTEN + " | " + SHOWN},
    {"uninit_inside_restore", Start::shown, Inside::restore_of_retrieve, uninit,
     {1}, NOTHING_WRITTEN + " | " + SHOWN},
    {"can_backward_inside_restore", Start::shown, Inside::restore_of_retrieve, can_backward_1, {1, 1}, SHOWN},
    {"can_forward_inside_restore", Start::shown, Inside::restore_of_retrieve, can_forward_1, {1, 1}, SHOWN},
    {"undo_state_inside_restore", Start::shown, Inside::restore_of_retrieve, undo_state_1, {1, 3}, SHOWN},
    {"retrieve_inside_restore", Start::shown, Inside::restore_of_retrieve, retrieve_1,
     {1, 1}, "callbacks: restore 1 b, restore 1 b | " + SHOWN},
    {"switch_inside_restore", Start::shown, Inside::restore_of_retrieve, switch_2,
     {1}, "title: two.txt | rows: 1* x | file 1: a *b c"},
    {"tab_register_inside_restore", Start::shown, Inside::restore_of_retrieve, tab_register,
     {1, TAB_REGISTER_RESULT}, "tab: Operations"},

    // Every export inside an ExtractProc, likewise.
    {"push_inside_extract", Start::shown, Inside::extract, push_n,
     {0}, SHOWN + " | callbacks: extract 1 b 2"},
    {"deletelast_inside_extract", Start::shown, Inside::extract, deletelast_1, {}, SHOWN},
    {"initfile_inside_extract", Start::shown, Inside::extract, initfile_3, {}, "file 3: none"},
    {"uninitfile_inside_extract", Start::shown, Inside::extract, uninitfile_1, {}, SHOWN},
    {"forward_inside_extract", Start::shown, Inside::extract, forward_1,
     {0}, SHOWN + " | callbacks: extract 1 b 2"},
    {"backward_inside_extract", Start::shown, Inside::extract, backward_1,
     {0}, SHOWN + " | callbacks: extract 1 b 2"},
    {"undo_inside_extract", Start::shown, Inside::extract, undo_1,
     {0}, "undo 1: 3 | " + SHOWN + " | callbacks: extract 1 b 2"},
    {"init_inside_extract", Start::shown, Inside::extract, init_again, {0}, NOTHING_WRITTEN + " | " + SHOWN},
    {"uninit_inside_extract", Start::shown, Inside::extract, uninit, {}, NOTHING_WRITTEN + " | " + SHOWN},
    {"can_backward_inside_extract", Start::shown, Inside::extract, can_backward_1, {1}, SHOWN},
    {"can_forward_inside_extract", Start::shown, Inside::extract, can_forward_1, {1}, SHOWN},
    {"undo_state_inside_extract", Start::shown, Inside::extract, undo_state_1, {3}, SHOWN},
    {"retrieve_inside_extract", Start::shown, Inside::extract, retrieve_1,
     {1}, "callbacks: extract 1 b 2, restore 1 b | " + SHOWN},
    {"switch_inside_extract", Start::shown, Inside::extract, switch_2,
     {}, "title: two.txt | rows: 1* x | file 1: a *b c"},
    {"tab_register_inside_extract", Start::shown, Inside::extract, tab_register,
     {TAB_REGISTER_RESULT}, "tab: Operations"},

    // The other ways into a RestoreProc, and the panel's own commands
    // inside a callback.
    {"push_inside_the_restore_of_backward", Start::shown, Inside::restore_of_backward, push_n,
     {1, 0}, "file 1: *a b c | rows: 1* a, 2 b, 3 c | callbacks: restore 1 a"},
    {"push_inside_the_restore_of_undo", Start::shown, Inside::restore_of_undo, push_n,
     {1, 0}, "undo 1: 4 | file 1: a b *c | callbacks: restore 1 c"},
    {"uninitfile_inside_the_restore_of_a_click", Start::shown, Inside::restore_of_click, uninitfile_1,
     {1}, "file 1: *a b c | rows: 1* a, 2 b, 3 c | callbacks: restore 1 a"},
    {"switch_inside_the_restore_of_a_click", Start::shown, Inside::restore_of_click, switch_2,
     {1}, "title: two.txt | rows: 1* x | file 1: *a b c"},
    {"push_inside_the_restore_of_the_delete_button", Start::shown, Inside::restore_of_delete, push_n,
     {0}, "file 1: *a c | rows: 1* a, 2 c | callbacks: restore 1 a"},
    {"click_inside_restore_is_refused", Start::shown, Inside::restore_of_retrieve, click_row_0,
     {1, 1}, SHOWN + " | callbacks: restore 1 b"},
    {"delete_button_inside_extract_is_refused", Start::shown, Inside::extract, press_delete_on_row_2,
     {}, "file 1: a *b c | file 2: *x"},
    {"extract_button_inside_restore_is_refused", Start::shown, Inside::restore_of_retrieve, press_extract,
     {1}, "callbacks: restore 1 b"},
    // No history is in use while the TabRegisterProc runs.
    {"push_inside_tab_registration_is_made", Start::started, Inside::tab_registration, push_n,
     {TAB_REGISTER_RESULT, 1}, "file 1: a b *n"},
    {"panel_created_inside_tab_registration_works", Start::started, Inside::tab_registration,
     [](Host& h) {
         // create comes out of the registration that was stored a moment ago in the same callback.
         // The panel is made and filled before kiv_tab_register has returned.
         h.panel = tab_registration().create(h.page());
         h.kiv.switch_to(1);
         return Results{h.panel != nullptr};
     },
     {TAB_REGISTER_RESULT, 1}, "rows: 1 a, 2* b, 3 c | title: doc.txt"},

    // After the panel is destroyed no view operation reaches a window, and
    // the messages and commands that a stale handle might still get do
    // nothing.
    {"push_after_the_panel_is_destroyed", Start::destroyed, Inside::nothing, push_n,
     {1}, "window calls: 0 | file 1: a b *n"},
    {"switch_after_the_panel_is_destroyed", Start::destroyed, Inside::nothing,
     [](Host& h) { h.kiv.switch_to(2); h.kiv.switch_to(1); return Results{}; },
     {}, "window calls: 0 | file 1: a *b c"},
    {"steps_after_the_panel_is_destroyed", Start::destroyed, Inside::nothing,
     [](Host& h) { return Results{h.kiv.backward(1), h.kiv.forward(1), h.kiv.forward(1)}; },
     {1, 1, 1}, "window calls: 0 | file 1: a b *c"},
    {"undo_toggle_after_the_panel_is_destroyed", Start::destroyed, Inside::nothing,
     [](Host& h) { return Results{h.kiv.undo(1), h.kiv.undo(1)}; },
     {1, 1}, "window calls: 0 | undo 1: 3 | file 1: a *b c"},
    {"deletelast_after_the_panel_is_destroyed", Start::destroyed, Inside::nothing, deletelast_1,
     {}, "window calls: 0 | file 1: a *b"},
    {"uninitfile_of_every_file_after_the_panel_is_destroyed", Start::destroyed, Inside::nothing,
     [](Host& h) { h.kiv.uninitfile(2); h.kiv.uninitfile(1); return Results{}; },
     {}, "window calls: 0 | file 1: none | file 2: none"},
    {"messages_to_the_destroyed_panel_do_nothing", Start::destroyed, Inside::nothing,
     [](Host& h) {
         press_button(h.panel, EXTRACT_ID);
         press_button(h.panel, DELETE_ID);
         click_check_box(h.panel, 0);
         // These handles were read before the page went. Messages sent to them must bring neither
         // a callback nor a call of kiv's to a window.
         for (HWND button : h.stale_buttons) {
             SendMessageA(button, BM_CLICK, 0, 0);
             SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
         }
         // Gives timers and posted messages 30 ms to arrive, since something left over would show
         // up then and not during the calls above.
         pump_messages(30);
         return Results{};
     },
     {}, "callbacks: none | window calls: 0 | file 1: a *b c"},
    // kiv_uninit leaves the panel to the host: its messages find no history,
    // and the rows, the freed history's, go with it.
    // (kiv.dll unloaded under a live panel: unload_test.cpp.)
    {"panel_messages_after_uninit_do_nothing", Start::shown, Inside::nothing,
     [](Host& h) {
         h.kiv.uninit();
         // The 1 is what the click on the check box answers and does not mean that a snapshot was
         // restored: "callbacks: none" says that nothing was.
         Results r = {static_cast<int>(click_check_box(h.panel, 0))};
         select_rows(h.panel, {2});
         press_button(h.panel, DELETE_ID);
         press_button(h.panel, EXTRACT_ID);
         SendMessageA(GetDlgItem(h.panel, DELETE_ID), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
         pump_messages(30);
         return r;
     },
     {1}, "callbacks: none | rows: (none) | file 1: none"},
    {"hover_timer_ends_with_the_panel", Start::shown, Inside::nothing,
     [](Host& h) {
         // The mouse over the button sets the hover going, and the page is destroyed while it
         // lasts. The 50 ms of messages that follow are there for a timer that outlived its
         // window.
         SendMessageA(GetDlgItem(h.panel, DELETE_ID), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
         DestroyWindow(GetParent(h.panel));
         pump_messages(50);
         return Results{h.push(1, "n")};
     },
     {1}, "rows: (gone) | file 1: a b *n"},
    // A host that sends WM_INITDIALOG again gets the panel it had: one set
    // of columns, buttons subclassed once (a second wrapping had the button
    // procedure call itself until the stack ran out).
    {"repeated_initdialog_keeps_the_panel", Start::shown, Inside::nothing,
     [](Host& h) {
         // open_panel_window() finds the record the dialog already has and returns it, and
         // subclass_window() leaves a button alone whose user data is set. The header is counted
         // below: three columns, not six or nine.
         for (int i = 0; i < 2; ++i) SendMessageA(h.panel, WM_INITDIALOG, 0, 0);
         HWND button = GetDlgItem(h.panel, DELETE_ID);
         SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
         // Paints at once, while the button is held down, so that the latest frame is the pressed
         // one, "shadow highlight". Left to the message loop, the paint could come after the
         // release.
         UpdateWindow(button);
         SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         ReleaseCapture();
         HWND header = reinterpret_cast<HWND>(
             SendMessageA(GetDlgItem(h.panel, LIST_ID), LVM_GETHEADER, 0, 0));
         return Results{static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)),
                        static_cast<int>(click_check_box(h.panel, 0))};
     },
     {3, 1}, "frame: shadow highlight | callbacks: restore 1 a | rows: 1* a, 2 b, 3 c"},
    // WM_NOTIFY from the list's id whose lParam is no header of the list:
    // null, an address Windows never maps, and a click that another window
    // claims.
    {"notify_without_the_lists_header_is_ignored", Start::shown, Inside::nothing,
     [](Host& h) {
         HWND list = GetDlgItem(h.panel, LIST_ID);
         NMITEMACTIVATE forged = {};
         // Everything fits a click in the list except the sender: hwndFrom names the dialog. The
         // position is filled in below, so that the sender is the one reason to ignore it.
         forged.hdr = {h.panel, static_cast<UINT_PTR>(LIST_ID), NM_CLICK};
         forged.iItem = 0;
         LVHITTESTINFO box = {};
         // Looks for the check box of row 0 by moving right along the middle of the row until the
         // list reports the state icon. After 40 steps it gives up, and the last result tells
         // whether it was found; without the right spot the forged click would prove nothing.
         for (box.pt.x = 0; box.pt.x < 40 && box.flags != LVHT_ONITEMSTATEICON; ++box.pt.x) {
             // LVM_GETITEMRECT reads which part is wanted from left and then overwrites the whole
             // rectangle, so it is set up anew in each round.
             RECT row = {LVIR_BOUNDS, 0, 0, 0};
             SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
             box.pt.y = (row.top + row.bottom) / 2;
             SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&box));
         }
         forged.ptAction = box.pt;
         Results r;
         for (LPARAM header : {LPARAM{0}, LPARAM{0x1234}, reinterpret_cast<LPARAM>(&forged)}) {
             // 99 is put in first so that an answer can be told from none: the rows expect 0 for
             // each of the three headers, and a 99 left over would fail them.
             SetWindowLongPtrA(h.panel, DWLP_MSGRESULT, 99);
             SendMessageA(h.panel, WM_NOTIFY, LIST_ID, header);
             r.push_back(static_cast<int>(GetWindowLongPtrA(h.panel, DWLP_MSGRESULT)));
         }
         r.push_back(box.flags == LVHT_ONITEMSTATEICON);
         return r;
     },
     {0, 0, 0, 1}, "callbacks: none | " + SHOWN},
    // The buttons are drawn in the colours of WM_SYSCOLORCHANGE, which the
    // host passes on as for any control.
    {"system_colour_change_reaches_the_buttons", Start::shown, Inside::nothing,
     [](Host& h) {
         // The colour is changed before the message goes out, because the panel looks its colours
         // up on receiving it. The button is then painted by force, and both sides of its frame
         // must have the new face.
         fake_system_colour(COLOR_BTNFACE, CHANGED_FACE);
         SendMessageA(h.panel, WM_SYSCOLORCHANGE, 0, 0);
         HWND button = GetDlgItem(h.panel, EXTRACT_ID);
         InvalidateRect(button, nullptr, TRUE);
         UpdateWindow(button);
         return Results{};
     },
     {}, "frame: changed face changed face"},
    // The host may close the panel's tab from inside a callback.
    {"page_destroyed_inside_extract", Start::shown, Inside::extract, destroy_page,
     {}, "rows: (gone) | callbacks: extract 1 b 2 | file 1: a *b c"},
    {"page_destroyed_inside_the_restore_of_a_click", Start::shown, Inside::nothing,
     [](Host& h) {
         // Set by hand rather than through Inside, because make_calls() would add the answer of
         // the click to the results, and this row leaves it out.
         h.nested = destroy_page;
         click_check_box(h.panel, 0);  // what the dialog answers once it is gone is Windows' matter
         return Results{};
     },
     {}, "rows: (gone) | callbacks: restore 1 a | file 1: *a b c"},
    {"page_destroyed_inside_the_restore_of_the_delete_button", Start::shown, Inside::restore_of_delete,
     destroy_page, {}, "rows: (gone) | callbacks: restore 1 a | file 1: *a c"},
    {"page_destroyed_inside_the_restore_of_an_undo", Start::shown, Inside::nothing,
     [](Host& h) {
         // In the shown start kiv_undo would go forward to c. After a push it goes back to b
         // instead, and n is no longer among the visible snapshots, so the file reads "a *b" once
         // the page has been destroyed from within that restore.
         Results r = {h.push(1, "n")};
         h.nested = destroy_page;
         r.push_back(h.kiv.undo(1));
         return r;
     },
     {1, 1}, "rows: (gone) | undo 1: 1 | file 1: a *b"},
    {"new_panel_after_the_destroyed_one_works", Start::destroyed, Inside::nothing,
     [](Host& h) {
         // Replaces the dead handle, so that "rows" and "title" read the new panel. It starts
         // without rows and needs the switch below to show the file.
         h.panel = h.new_panel();
         h.kiv.switch_to(1);
         return Results{h.panel != nullptr};
     },
     {1}, "rows: 1 a, 2* b, 3 c | title: doc.txt"},

    // Two panels: the view operations write to the newer one.
    {"newer_of_two_panels_shows_the_history", Start::two_panels, Inside::nothing,
     [](Host&) { return Results{}; },
     {}, "rows: 1 a, 2* b, 3 c | title: doc.txt | first rows: (none) | first title: (empty)"},
    {"destroying_the_older_panel_leaves_the_newer_working", Start::two_panels, Inside::nothing,
     [](Host& h) {
         // close_panel_window() forgets the newest dialog if it is the one that goes. The older
         // one is not, so the push still reaches the newer panel.
         DestroyWindow(GetParent(h.first_panel));
         return Results{h.push(1, "n")};
     },
     {1}, "rows: 1 a, 2 b, 3* n | first rows: (gone) | file 1: a b *n"},
    {"destroying_the_newer_panel_stops_every_view_operation", Start::two_panels, Inside::nothing,
     [](Host& h) {
         // With the newest dialog forgotten, target_panel() gives null and does not fall back on
         // the older panel. The push and the switch are therefore expected to make no window call
         // at all.
         DestroyWindow(GetParent(h.panel));
         kiv_window_calls() = KivWindowCalls{};  // WM_DESTROY read the column widths
         Results r = {h.push(1, "n")};
         h.kiv.switch_to(1);
         return r;
     },
     {1}, "window calls: 0 | first rows: (none) | file 1: a b *n"},
    {"extract_on_the_older_panel_hands_over_the_displayed_file", Start::two_panels, Inside::nothing,
     [](Host& h) { press_button(h.first_panel, EXTRACT_ID); return Results{}; },
     {}, "callbacks: extract 1 b 2"},
    {"delete_on_the_older_panel_deletes_nothing", Start::two_panels, Inside::nothing,
     [](Host& h) { press_button(h.first_panel, DELETE_ID); return Results{}; },
     {}, SHOWN},
    {"newer_panels_buttons_keep_their_look_when_the_older_goes", Start::two_panels, Inside::nothing,
     [](Host& h) {
         DestroyWindow(GetParent(h.first_panel));
         HWND button = GetDlgItem(h.panel, DELETE_ID);
         // Pressed without a release to follow, since the row is about the pressed look.
         // ReleaseCapture() below gives back the mouse that the button took.
         SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
         UpdateWindow(button);
         ReleaseCapture();
         return Results{};
     },
     {}, "frame: shadow highlight"},
    // Each panel holds its own buttons: the older one's are painted as well.
    {"older_panels_buttons_keep_their_look", Start::two_panels, Inside::nothing,
     [](Host& h) {
         HWND button = GetDlgItem(h.first_panel, DELETE_ID);
         // Nothing has asked this button to repaint during the row, so it is made invalid first.
         // The two face colours are the frame of a button at rest, as opposed to "shadow
         // highlight" for a pressed one.
         InvalidateRect(button, nullptr, TRUE);
         UpdateWindow(button);
         return Results{};
     },
     {}, "frame: face face"},
    {"older_panels_button_is_pressed_on_its_own", Start::two_panels, Inside::nothing,
     [](Host& h) {
         // The older panel's button is pressed while the newer panel exists. Each record holds the
         // state of its own two buttons, so the press shows on this one.
         HWND button = GetDlgItem(h.first_panel, EXTRACT_ID);
         SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
         UpdateWindow(button);
         ReleaseCapture();
         return Results{};
     },
     {}, "frame: shadow highlight"},
    // The panel there is goes on showing the history: a failed creation
    // makes no panel, and takes none away.
    {"failed_panel_create_keeps_the_panel_there_is", Start::shown, Inside::nothing,
     [](Host& h) {
         // Registered again because the test empties tab_registration() just before the row's
         // calls. 0x1234 is no window, so creation fails, and the push after it must still reach
         // the panel that was there.
         h.kiv.tab_register(&register_tab);
         Results r = {tab_registration().create(reinterpret_cast<HWND>(0x1234)) == nullptr};
         r.push_back(h.push(1, "n"));
         return r;
     },
     {1, 1}, "rows: 1 a, 2 b, 3* n | file 1: a b *n"},
    {"panel_create_without_a_parent", Start::started, Inside::nothing,
     [](Host& h) {
         h.kiv.tab_register(&register_tab);
         h.panel = tab_registration().create(nullptr);
         // The row expects no panel, but one made against expectation would have no page to be
         // destroyed with, so it is handed to TearDown.
         if (h.panel) h.windows.push_back(h.panel);
         h.kiv.switch_to(1);
         return Results{h.panel == nullptr};
     },
     {1}, "file 1: a *b c"},
};

// --- Running a row ---------------------------------------------------------

class BadInputs : public FreshKiv, public ::testing::WithParamInterface<BadInput> {
protected:
    void SetUp() override {
        FreshKiv::SetUp();
        // A failed ASSERT inside the base's SetUp returns from that function alone. Without this
        // check the lines below would go on with a library that may not be loaded.
        if (HasFatalFailure()) return;
        HMODULE module = kiv.module.get();
        ASSERT_TRUE(watch_registry(module));
        // The watches are set before anything of the library is called. A block or brush taken
        // earlier would be missing from the counts, and its release would throw the balance off.
        ASSERT_TRUE(watch_kiv_heap(module));
        ASSERT_TRUE(watch_kiv_windows(module));
        host_ = std::make_unique<Host>(kiv);
        host = host_.get();
        start(GetParam().start);
    }

    void TearDown() override {
        // Null when SetUp gave up early. The library was then not started by this fixture, and
        // there is nothing to balance.
        if (host_) {
            host->nested = nullptr;
            // Windows go before the library stops, so that each panel gets its WM_DESTROY and
            // gives back its record and pictures while kiv still works as usual. Messages that
            // were posted meanwhile are then taken out.
            for (HWND window : host->windows)
                if (IsWindow(window)) DestroyWindow(window);
            pump_messages(0);
            // The histories live in the library's own blocks, so the counts mean something only
            // after it has stopped. For rows that stopped it themselves this is one more stop.
            kiv.uninit();
            const KivAllocations& blocks = kiv_allocations();
            EXPECT_EQ(blocks.live_blocks, 0) << "blocks of kiv's left after kiv_uninit";
            EXPECT_EQ(blocks.live_bytes, 0);
            EXPECT_FALSE(blocks.overflow);
            const KivWindowCalls& calls = kiv_window_calls();
            EXPECT_EQ(calls.live_brushes(), 0) << "brushes kiv did not delete";
            EXPECT_EQ(live_pictures(), 0) << "button pictures kiv did not delete";
            EXPECT_EQ(calls.memory_dcs_made, calls.memory_dcs_deleted) << "memory device contexts kiv did not delete";
            EXPECT_EQ(calls.dcs_taken, calls.dcs_released) << "device contexts kiv did not release";
            EXPECT_EQ(calls.paints_begun, calls.paints_ended);
            host = nullptr;
            host_.reset();
        }
        // Comes last, as stopping the library and reading the counts both need what the base class
        // set up.
        FreshKiv::TearDown();
    }

    // An ASSERT that fails in here ends this function and not the test, so the test body asks
    // HasFatalFailure() before it makes the row's calls.
    void start(Start state) {
        Host& h = *host;
        if (state == Start::loaded) return;
        h.handle = h.kiv.init(ENGLISH, h.key.host_key().c_str());
        ASSERT_NE(h.handle, nullptr);
        h.register_file(1, "C:\\docs\\doc.txt");
        for (const char* operation : {"a", "b", "c"}) ASSERT_EQ(h.push(1, operation), 1);
        // One step back puts b in the middle. That gives the rows a snapshot on either side: a
        // step in each direction works, undo has somewhere to go, and a push has a redo tail, c,
        // to cut off.
        ASSERT_EQ(h.kiv.backward(1), 1);
        h.register_file(2, "C:\\docs\\two.txt");
        ASSERT_EQ(h.push(2, "x"), 1);
        switch (state) {
        case Start::stopped: h.kiv.uninit(); break;
        case Start::shown:
        case Start::destroyed:
            h.panel = h.new_panel();
            ASSERT_NE(h.panel, nullptr);
            h.kiv.switch_to(1);
            if (state == Start::destroyed) destroy_panel();
            break;
        case Start::two_panels:
            // The order decides which panel is written to: the one created last becomes the newest
            // dialog, so h.panel has to be made second. The switch comes after both.
            h.first_panel = h.new_panel();
            h.panel = h.new_panel();
            ASSERT_NE(h.first_panel, nullptr);
            ASSERT_NE(h.panel, nullptr);
            h.kiv.switch_to(1);
            break;
        default: break;
        }
        // Changes of the row count post WM_PANEL_TURN to the dialog. Taking it here lets
        // end_turn() finish before the counts are reset, so that the repaint of the set-up is not
        // charged to the row.
        pump_messages(20);
    }

    void destroy_panel() {
        Host& h = *host;
        h.dialog_proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h.panel, DWLP_DLGPROC));
        // Read while the dialog still exists, because a dead dialog has no children to ask for.
        h.stale_buttons[0] = GetDlgItem(h.panel, DELETE_ID);
        h.stale_buttons[1] = GetDlgItem(h.panel, EXTRACT_ID);
        DestroyWindow(GetParent(h.panel));
        ASSERT_FALSE(IsWindow(h.panel));
    }

    // The row's calls, made where the row says.
    Results make_calls(const BadInput& row) {
        Host& h = *host;
        if (row.inside == Inside::nothing) return row.calls(h);
        // The calls are armed before the outer one is made, and the results of an earlier use are
        // cleared, so that what is appended at the end belongs to this row.
        h.nested = row.calls;
        h.nested_results.clear();
        Results results;
        switch (row.inside) {
        case Inside::restore_of_retrieve: results = {h.kiv.retrieve(1)}; break;
        case Inside::restore_of_backward: results = {h.kiv.backward(1)}; break;
        case Inside::restore_of_undo: results = {h.kiv.undo(1)}; break;
        case Inside::restore_of_click: results = click_row_0(h); break;
        // Pressing a button has no result to report, here and for Extract. The results of such
        // rows begin with those of the nested calls, while a retrieve or a click puts its own in
        // front.
        case Inside::restore_of_delete:
            select_rows(h.panel, {1});
            press_button(h.panel, DELETE_ID);
            break;
        case Inside::extract: press_button(h.panel, EXTRACT_ID); break;
        case Inside::tab_registration: results = {h.kiv.tab_register(&register_tab_then_nested)}; break;
        case Inside::nothing: break;
        }
        // run_nested() empties this when a callback comes. Still set, it means that the row's
        // calls were not made at all, and an expected empty result would hide that.
        EXPECT_EQ(h.nested, nullptr) << "the callback never came";
        results.insert(results.end(), h.nested_results.begin(), h.nested_results.end());
        return results;
    }

    std::unique_ptr<Host> host_;
};

TEST_P(BadInputs, GiveTheirResultAndLeaveTheirState) {
    if (HasFatalFailure()) return;
    const BadInput& row = GetParam();
    Host& h = *host;
    // Watching again starts the counts from nothing. The window counts, the tab registration and
    // the callbacks are emptied below for the same reason: the backward in start() alone has
    // already left a restore behind.
    watch_registry(kiv.module.get());  // the start's own calls are not the row's
    kiv_window_calls() = KivWindowCalls{};
    tab_registration() = TabRegistration{};
    h.callbacks.clear();

    Results results = make_calls(row);
    // Taken before observe(), which sends messages to the panel, steps through files and may stop
    // the library, all of which would add to these counts.
    Traces traces = {h.callbacks, kiv_window_calls().window_calls(),
                     kiv_window_calls().brushes_created, describe_registry()};

    EXPECT_EQ(results, row.results);
    // Both sides have the same keys in the same order, so a failure shows the two texts side by
    // side and the difference lies in a value.
    EXPECT_EQ(observe(h, traces, row.after), row.after);
}

INSTANTIATE_TEST_SUITE_P(Matrix, BadInputs, ::testing::ValuesIn(bad_inputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and wants each to be unique, so the name of a new row has to keep
                             // to that.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kiv_test
