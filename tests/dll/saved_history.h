// The history the saved-history tests record, natively and in kiv.dll alike:
// a document with a long run that deflates, typed into five times, stepped
// back once. tests/dll/saved_history.kiv is it as saved, by any build.
#pragma once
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

}  // namespace kiv_test
