#include "ui_text.h"

namespace {

const UiText english = {
    "kiv demo editor",
    "New",
    "Open...",
    "Close",
    "Back",
    "Forward",
    {"Undo", "Redo", "Undo", "To latest", "To saved"},
    "Untitled ",
    "Extract of ",
    "Text files (*.txt)\0*.txt\0All files\0*.*\0",
    "Restored: ",
    "New",
    "Open",
    "Typing",
    "Paste",
    "Cut",
    "Delete",
    "Extract",
    "Changed outside kiv",
    "Save",
    "Save as...",
};

// Code page 936 bytes; each text is commented with its meaning.
const UiText chinese = {
    "kiv\xd1\xdd\xca\xbe",                                  // kiv demo
    "\xd0\xc2\xbd\xa8",                                      // new
    "\xb4\xf2\xbf\xaa...",                                   // open
    "\xb9\xd8\xb1\xd5",                                      // close
    "\xba\xf3\xcd\xcb",                                      // back
    "\xc7\xb0\xbd\xf8",                                      // forward
    {"\xb3\xb7\xcf\xfa",                                     // undo
     "\xd6\xd8\xd7\xf6",                                     // redo
     "\xb3\xb7\xcf\xfa",                                     // undo
     "\xb5\xbd\xd7\xee\xd0\xc2",                             // to the latest
     "\xbb\xd8\xd4\xad\xb4\xa6"},                            // back to where it was
    "\xce\xb4\xc3\xfc\xc3\xfb ",                             // untitled
    "\xcc\xe1\xc8\xa1\xd7\xd4 ",                             // extracted from
    "\xce\xc4\xb1\xbe\xce\xc4\xbc\xfe (*.txt)\0*.txt\0"      // text files
    "\xcb\xf9\xd3\xd0\xce\xc4\xbc\xfe\0*.*\0",               // all files
    "\xd2\xd1\xbb\xd6\xb8\xb4: ",                            // restored
    "\xd0\xc2\xbd\xa8",                                      // new
    "\xb4\xf2\xbf\xaa",                                      // open
    "\xca\xe4\xc8\xeb",                                      // typing
    "\xd5\xb3\xcc\xf9",                                      // paste
    "\xbc\xf4\xc7\xd0",                                      // cut
    "\xc9\xbe\xb3\xfd",                                      // delete
    "\xcc\xe1\xc8\xa1",                                      // extract
    "\xd4\xda\xcd\xe2\xb2\xbf\xb8\xfc\xb8\xc4",                  // changed outside
    "\xb1\xa3\xb4\xe6",                                      // save
    "\xc1\xed\xb4\xe6\xce\xaa...",                         // save as
};

const UiText* chosen = &english;

}  // namespace

// The same identifiers kiv treats as Chinese, so that the editor and its
// history panel never disagree about the language.
bool is_chinese_language(LANGID language) {
    return language == 0x0804 || language == 0x0004 || language == 0x1004;
}

void choose_ui_text(LANGID language) { chosen = is_chinese_language(language) ? &chinese : &english; }

const UiText& ui_text() { return *chosen; }
