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

// 0 unless a scripted session found a disagreement.
int script_exit_code();

constexpr UINT_PTR SCRIPT_TIMER = 2;
