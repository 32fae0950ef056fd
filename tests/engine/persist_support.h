// What the tests of saved histories share: a scratch folder, files as
// strings, and a history as everything a load must bring back.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine_test.h"
#include "persist.h"
#include "persist_read.h"

namespace kiv::test {

class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/kiv-persist-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string bytes_of(const Snapshot& snapshot) {
    ContiguousBytes whole = snapshot.data.contiguous();
    return whole.data ? std::string(static_cast<const char*>(whole.data), snapshot.size()) : "<no memory>";
}

// The rows (operation, bytes and the time each was recorded), position,
// mode, saved position and the row marked as on disk.
inline std::string contents(const ChunkVector<Snapshot>& rows, int position, std::uint32_t mode, int saved,
                            int on_disk = -1) {
    std::string text = "position " + std::to_string(position) + " mode " + std::to_string(mode) + " saved " +
                       std::to_string(saved) + " on disk " + std::to_string(on_disk) + "\n";
    for (const Snapshot& row : rows)
        text += std::string(row.operation) + " " + std::to_string(row.size()) + " " +
                std::to_string(std::hash<std::string>()(bytes_of(row))) + " at " + std::to_string(row.recorded) + "\n";
    return text;
}

inline std::string contents(const FileHistory& h) {
    return contents(h.snapshots, h.position, h.mode, h.saved_position, h.on_disk);
}

// What the file at path holds, as read_history reads it; the error's
// number when it cannot be read.
inline std::string contents_of_file(const std::string& path) {
    std::string bytes = read_file(path);
    ReadHistory read;
    PersistError error = read_history(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, read);
    if (error != PersistError::none) return "error " + std::to_string(static_cast<int>(error));
    return contents(read.rows, read.position, read.mode, read.saved_position, read.on_disk);
}

// A document of size random letters, and the same after one keystroke.
inline std::string random_document(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string doc(size, '\0');
    for (char& byte : doc) byte = static_cast<char>('a' + random() % 26);
    return doc;
}

inline std::string typed_into(std::string doc, unsigned seed) {
    std::mt19937 random(seed);
    doc.insert(random() % doc.size(), 1, static_cast<char>('A' + random() % 26));
    return doc;
}

// Pushes count keystrokes into id, from doc on; the last document.
inline std::string type_into(unsigned id, std::string doc, int count, unsigned seed) {
    for (int i = 0; i < count; ++i) {
        doc = typed_into(doc, seed + unsigned(i));
        EXPECT_EQ(1, push_bytes(id, ("Typing " + std::to_string(i)).c_str(), doc));
    }
    return doc;
}

}  // namespace kiv::test
