// The scripted session (--script): a short editing session driven from
// inside the editor with the same messages a user's input produces, checked
// after every step against the library's exports and the panel's list view.
#pragma once
#include <windows.h>

#include <string>

struct ScriptOptions {
    bool run = false;
    std::string shots;  // folder for demo-*.bmp screenshots; empty for none
};

ScriptOptions parse_script_options(int argc, char** argv);
void start_script(const ScriptOptions& options);
void on_script_timer();

// After kiv_uninit: the last check, the summary, and the exit code (0 unless
// the session found a disagreement).
int end_script();

constexpr UINT_PTR SCRIPT_TIMER = 2;
