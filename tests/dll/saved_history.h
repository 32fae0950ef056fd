// The history the saved-history tests record, natively and in kiv.dll alike:
// a document with a long run that deflates, typed into five times, stepped
// back once, each snapshot dated by the clock below. tests/dll/saved_history.kiv
// is it as saved, by any build; the native test that compares its own save
// with it writes it again when KIV_WRITE_SAVED_HISTORY is set (after a
// deliberate change of what a save writes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kiv_test {

inline std::vector<std::string> saved_history_documents() {
    std::string doc(3000, '\0');
    for (std::size_t i = 0; i < doc.size(); ++i) doc[i] = static_cast<char>('a' + (i * 7919) % 26);
    doc += std::string(6000, 'z');
    std::vector<std::string> docs{doc};
    for (int i = 0; i < 5; ++i) {
        doc.insert(100 + 500 * static_cast<std::size_t>(i), "K");
        docs.push_back(doc);
    }
    return docs;
}

// What the clock tells at its n-th reading (from 0): 1 January 2026, 12:00
// UTC, and a minute more each time, in FILETIME's ticks of 100 ns since 1601.
// Every build reads it once per push, so every build dates the rows alike.
inline std::int64_t saved_history_time(int n) {
    constexpr std::int64_t first = 134117424000000000;  // 2026-01-01 12:00 UTC
    constexpr std::int64_t minute = 600000000;
    return first + n * minute;
}

}  // namespace kiv_test
