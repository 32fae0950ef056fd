// Reading a saved history: the chain of records is walked and checked once
// (checksums, lengths, the index that ends the latest complete save), then
// the snapshots up to that index are rebuilt in file order, each as an edit
// of its base, and the index picks the rows. Every size and count is
// checked against the bytes the file has before anything is allocated for
// it.
#include <zlib.h>

#include <cstring>
#include <new>

#include "persist.h"
#include "persist_format.h"
#include "persist_read.h"
#include "zlib_heap.h"

namespace kiv {

using namespace format;

namespace {

struct Record {
    std::uint32_t type;
    const unsigned char* payload;
    std::uint32_t length;
    std::uint64_t offset;
    std::uint32_t crc;
};

enum class RecordState { ok, torn, bad };

// The record at at; verify false for one whose checksum was checked before.
RecordState record_at(const unsigned char* file, std::uint64_t size, std::uint64_t at, Record& out,
                      bool verify = true) {
    if (size - at < RECORD_FRAME) return RecordState::torn;
    const std::uint32_t length = get32(file + at + 4);
    if (length > size - at - RECORD_FRAME) return RecordState::torn;
    const std::uint32_t crc = get32(file + at + RECORD_HEAD + length);
    if (verify && crc32_of(0, file + at, RECORD_HEAD + std::uint64_t(length)) != crc) return RecordState::bad;
    out = Record{get32(file + at), file + at + RECORD_HEAD, length, at, crc};
    return RecordState::ok;
}

// An INDX record as its own bytes describe it.
struct Index {
    std::uint32_t snapshots, rows, runs;
    std::int32_t position, saved_position, on_disk;
    std::uint32_t mode;
    const unsigned char* digest;
    const unsigned char* run_table;
    std::uint64_t end;
    std::uint32_t crc;
};

bool parse_index(const Record& record, Index& out) {
    if (record.type != INDX || record.length < INDX_FIXED + INDX_TRAILER) return false;
    const unsigned char* p = record.payload;
    out.snapshots = get32(p);
    out.rows = get32(p + 4);
    out.position = static_cast<std::int32_t>(get32(p + 8));
    out.mode = get32(p + 12);
    out.saved_position = static_cast<std::int32_t>(get32(p + 16));
    out.on_disk = static_cast<std::int32_t>(get32(p + 20));
    out.digest = p + 24;
    out.runs = get32(p + 56);
    out.run_table = p + INDX_FIXED;
    out.end = record.offset + RECORD_FRAME + record.length;
    out.crc = record.crc;
    return std::uint64_t(out.runs) * 8 == record.length - INDX_FIXED - INDX_TRAILER &&
           get64(p + record.length - INDX_TRAILER) == record.offset;
}

// Whether the file's last bytes lead to an index record that ends it.
bool ends_with_index(const unsigned char* file, std::uint64_t size, std::uint64_t& offset) {
    if (size < HEADER_SIZE + RECORD_FRAME + INDX_FIXED + INDX_TRAILER) return false;
    offset = get64(file + size - RECORD_TAIL - INDX_TRAILER);
    Record record;
    Index index{};
    return offset >= HEADER_SIZE && offset < size && record_at(file, size, offset, record) == RecordState::ok &&
           parse_index(record, index) && index.end == size;
}

struct Scan {
    Index index{};
    bool found = false;
    std::uint32_t version = 0;
};

// Walks the records: the latest index before the first record that is not
// whole, or an error when the file has no complete save or is damaged
// before its latest one.
PersistError scan(const unsigned char* file, std::uint64_t size, Scan& out) {
    if (size == 0) return PersistError::truncated;
    if (size < sizeof MAGIC)
        return std::memcmp(file, MAGIC, static_cast<std::size_t>(size)) == 0 ? PersistError::truncated : PersistError::not_history;
    if (std::memcmp(file, MAGIC, sizeof MAGIC) != 0) return PersistError::not_history;
    if (size < HEADER_SIZE) return PersistError::truncated;
    if (crc32_of(0, file, 12) != get32(file + 12)) return PersistError::corrupt;
    const std::uint32_t version = get32(file + 8);
    if (version > VERSION) return PersistError::newer_version;
    if (version == 0) return PersistError::corrupt;
    out.version = version;

    std::uint64_t at = HEADER_SIZE;
    std::uint32_t snapshots = 0;
    RecordState stop = RecordState::ok;
    while (at < size) {
        Record record;
        stop = record_at(file, size, at, record);
        if (stop != RecordState::ok) break;
        if (record.type == SNAP && record.length >= SNAP_FIXED) {
            ++snapshots;
        } else if (Index index{}; parse_index(record, index) && index.snapshots == snapshots) {
            out.index = index;
            out.found = true;
        } else {
            stop = RecordState::bad;
            break;
        }
        at += RECORD_FRAME + std::uint64_t(record.length);
    }
    // A later complete save that the walk cannot reach: damage, not a torn append.
    std::uint64_t last = 0;
    if (stop != RecordState::ok && ends_with_index(file, size, last) && last > at) return PersistError::corrupt;
    if (out.found) return PersistError::none;
    return stop == RecordState::bad ? PersistError::corrupt : PersistError::truncated;
}

// A snapshot rebuilt from its record, before the index picks the rows. Its
// operation's text stays in the file's bytes until then: a table of a
// hundred thousand keystrokes is written once, and small.
// Its fields are set by rebuild (a table's are zeroed as they are made).
struct Rebuilt {
    SnapshotData data;
    std::uint32_t record_bytes;
    std::int64_t recorded;
    const unsigned char* operation;
    std::uint32_t operation_length;
};

// The rebuilt snapshots, in one heap block.
class RebuiltTable {
public:
    bool allocate(std::uint32_t count) {
        block_.reset(heap_alloc(sizeof(Rebuilt) * std::size_t(count)));
        if (!block_) return false;
        for (std::uint32_t i = 0; i < count; ++i) new (at(i)) Rebuilt();
        count_ = count;
        return true;
    }
    ~RebuiltTable() {
        for (std::uint32_t i = 0; i < count_; ++i) at(i)->~Rebuilt();
    }
    Rebuilt* at(std::uint32_t i) { return static_cast<Rebuilt*>(block_.get()) + i; }

private:
    HeapBlock block_;
    std::uint32_t count_ = 0;
};

PersistError inflate_middle(const unsigned char* stored, std::uint32_t stored_size, std::uint32_t size,
                            HeapBlock& out) {
    out.reset(heap_alloc(size));
    if (!out) return PersistError::no_memory;
    z_stream stream = zlib_stream();
    if (inflateInit(&stream) != Z_OK) return PersistError::no_memory;
    stream.next_in = const_cast<Bytef*>(stored);
    stream.avail_in = stored_size;
    stream.next_out = static_cast<Bytef*>(out.get());
    stream.avail_out = size;
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    if (whole) return PersistError::none;
    return result == Z_MEM_ERROR ? PersistError::no_memory : PersistError::corrupt;
}

// The record's base, checked to come before it: number's own snapshot is
// not rebuilt yet.
PersistError base_of(const Record& record, std::uint32_t number, std::uint32_t& base) {
    base = get32(record.payload);
    return base != NO_BASE && base >= number ? PersistError::corrupt : PersistError::none;
}

// The snapshot of record, an edit of previous (null for a record without a base).
PersistError rebuild(const Record& record, const SnapshotData* previous, Rebuilt& out) {
    const unsigned char* p = record.payload;
    const std::uint32_t size = get32(p + 4), from = get32(p + 8), to = get32(p + 12);
    const std::uint32_t flags = get32(p + 24), middle_size = get32(p + 28);
    const std::uint32_t op_length = p[32] | std::uint32_t(p[33]) << 8;
    if (op_length >= OPERATION_CAPACITY || op_length > record.length - SNAP_FIXED) return PersistError::corrupt;
    if ((flags & ~SNAP_DEFLATED) != 0) return PersistError::corrupt;
    const std::uint32_t stored_size = record.length - SNAP_FIXED - op_length;
    const bool deflated = flags & SNAP_DEFLATED;
    if (deflated ? middle_size > std::uint64_t(stored_size) * MAX_INFLATE_RATIO + 64 : middle_size != stored_size)
        return PersistError::corrupt;

    const auto base_size = static_cast<std::uint32_t>(previous ? previous->size() : 0);
    if (from > to || to > base_size || std::uint64_t(base_size) - (to - from) + middle_size != size)
        return PersistError::corrupt;

    const unsigned char* middle = p + SNAP_FIXED + op_length;
    HeapBlock inflated;
    if (deflated) {
        if (PersistError error = inflate_middle(middle, stored_size, middle_size, inflated); error != PersistError::none)
            return error;
        middle = static_cast<const unsigned char*>(inflated.get());
    }
    out.data = previous ? SnapshotData::spliced(*previous, from, to, middle, middle_size)
                        : SnapshotData::copy_of(middle, middle_size);
    if (out.data.empty()) return PersistError::no_memory;
    out.record_bytes = RECORD_FRAME + record.length;
    out.recorded = static_cast<std::int64_t>(get64(p + 16));
    out.operation = p + SNAP_FIXED;
    out.operation_length = op_length;
    return PersistError::none;
}

// The index's rows as snapshot numbers: runs of consecutive numbers, each
// starting past the one before, within the snapshots rebuilt.
PersistError check_rows(const Index& index) {
    if (index.rows == 0 || index.runs == 0 || index.runs > index.rows) return PersistError::corrupt;
    std::uint64_t rows = 0, next = 0;
    for (std::uint32_t r = 0; r < index.runs; ++r) {
        const std::uint32_t first = get32(index.run_table + 8 * r), count = get32(index.run_table + 8 * r + 4);
        if (count == 0 || first < next || std::uint64_t(first) + count > index.snapshots) return PersistError::corrupt;
        next = std::uint64_t(first) + count;
        rows += count;
    }
    if (rows != index.rows) return PersistError::corrupt;
    const auto count = static_cast<std::int64_t>(index.rows);
    if (index.position < 0 || index.position >= count) return PersistError::corrupt;
    if (index.saved_position < -1 || index.saved_position >= count) return PersistError::corrupt;
    if (index.on_disk < -1 || index.on_disk >= count) return PersistError::corrupt;
    // A hidden newest snapshot is never the current one.
    if ((index.mode & MODE_LOW_MASK) == MODE_UNDONE && index.position > count - 2) return PersistError::corrupt;
    return PersistError::none;
}

// Typing names row after row alike: a record whose operation's bytes are
// those of the record of the row before takes that row's name again, which
// costs no cutting and no search.
bool same_as_last(const Rebuilt& rebuilt, const Rebuilt* last) {
    return last && last->operation_length == rebuilt.operation_length &&
           std::memcmp(last->operation, rebuilt.operation, rebuilt.operation_length) == 0;
}

OperationName name_of(const Rebuilt& rebuilt, const ChunkVector<Snapshot>& rows) {
    char text[OPERATION_CAPACITY];
    std::memcpy(text, rebuilt.operation, rebuilt.operation_length);
    text[rebuilt.operation_length] = '\0';
    return OperationName::of(text, rows);
}

// rebuilt as the next row of out, which has room for it; last is what the
// row before it was rebuilt from, null for the first.
PersistError add_row(Rebuilt& rebuilt, const Rebuilt* last, std::uint32_t number, ReadHistory& out) {
    OperationName name = same_as_last(rebuilt, last) ? OperationName::again(out.rows.back().operation)
                                                     : name_of(rebuilt, out.rows);
    if (!name) return PersistError::no_memory;
    Snapshot& row = out.rows.emplace_back_in_room(std::move(rebuilt.data), std::move(name), rebuilt.recorded);
    row.file_number = number;
    row.file_bytes = rebuilt.record_bytes;
    return PersistError::none;
}

// Calls each(record, number) for the SNAP records in file order, until it fails.
template <class Each>
PersistError each_snapshot(const unsigned char* file, std::uint64_t size, std::uint32_t snapshots, Each&& each) {
    std::uint64_t at = HEADER_SIZE;
    for (std::uint32_t number = 0; number < snapshots;) {
        Record record;
        record_at(file, size, at, record, false);  // the scan found it whole
        if (record.type == SNAP) {
            if (PersistError error = each(record, number); error != PersistError::none) return error;
            ++number;
        }
        at += RECORD_FRAME + std::uint64_t(record.length);
    }
    return PersistError::none;
}

// Every snapshot is a row, in file order (a history saved once, or appended
// to without deleting rows): each is rebuilt in its row at once.
bool rows_are_snapshots(const Index& index) {
    return index.runs == 1 && get32(index.run_table) == 0 && get32(index.run_table + 4) == index.snapshots;
}

// The edit that made rebuilt, when the storage made it a checkpoint: the
// record's own, which a later save to another file writes again as it is.
PersistError keep_checkpoint(const Rebuilt& rebuilt, ReadHistory& out) {
    CheckpointEdit edit;
    if (!take_made_checkpoint(rebuilt.data, edit)) return PersistError::none;
    if (!out.checkpoints.try_make_room()) return PersistError::no_memory;
    out.checkpoints.emplace_back_in_room(edit);
    return PersistError::none;
}

PersistError read_rows(const unsigned char* file, std::uint64_t size, const Index& index, ReadHistory& out) {
    Rebuilt rebuilt[2];  // this record's and the one's before it, in turn
    const Rebuilt* last = nullptr;
    return each_snapshot(file, size, index.snapshots, [&](const Record& record, std::uint32_t number) {
        std::uint32_t base = NO_BASE;
        if (PersistError error = base_of(record, number, base); error != PersistError::none) return error;
        Rebuilt& now = rebuilt[number & 1];
        const SnapshotData* previous = base == NO_BASE ? nullptr : &out.rows[base].data;
        forget_made_checkpoint();
        if (PersistError error = rebuild(record, previous, now); error != PersistError::none) return error;
        if (PersistError error = keep_checkpoint(now, out); error != PersistError::none) return error;
        const PersistError error = add_row(now, last, number, out);
        last = &now;
        return error;
    });
}

// Otherwise every snapshot is rebuilt on the side, and the index picks the rows.
PersistError read_picked(const unsigned char* file, std::uint64_t size, const Index& index, ReadHistory& out) {
    RebuiltTable table;
    if (!table.allocate(index.snapshots)) return PersistError::no_memory;
    PersistError error = each_snapshot(file, size, index.snapshots, [&](const Record& record, std::uint32_t number) {
        std::uint32_t base = NO_BASE;
        if (PersistError bad = base_of(record, number, base); bad != PersistError::none) return bad;
        const SnapshotData* previous = base == NO_BASE ? nullptr : &table.at(base)->data;
        return rebuild(record, previous, *table.at(number));
    });
    const Rebuilt* last = nullptr;
    for (std::uint32_t r = 0; r < index.runs && error == PersistError::none; ++r) {
        const std::uint32_t first = get32(index.run_table + 8 * r), count = get32(index.run_table + 8 * r + 4);
        for (std::uint32_t number = first; number < first + count && error == PersistError::none; ++number) {
            error = add_row(*table.at(number), last, number, out);
            last = table.at(number);
        }
    }
    return error;
}

}  // namespace

PersistError read_history(const unsigned char* file, std::uint64_t size, std::size_t spare, ReadHistory& out) {
    out = ReadHistory();
    Scan found;
    if (PersistError error = scan(file, size, found); error != PersistError::none) return error;
    const Index& index = found.index;
    if (PersistError error = check_rows(index); error != PersistError::none) return error;

    if (!out.rows.try_reserve(std::size_t(index.rows) + spare)) return PersistError::no_memory;
    const PersistError error =
        rows_are_snapshots(index) ? read_rows(file, size, index, out) : read_picked(file, size, index, out);
    if (error != PersistError::none) {
        out = ReadHistory();
        return error;
    }
    out.position = index.position;
    out.mode = index.mode;
    out.saved_position = index.saved_position;
    out.on_disk = index.on_disk;
    std::memcpy(out.digest, index.digest, sizeof out.digest);
    out.length = index.end;
    out.snapshots = index.snapshots;
    out.version = found.version;
    std::memcpy(out.tail, file + index.end - sizeof out.tail, sizeof out.tail);
    return PersistError::none;
}

}  // namespace kiv
