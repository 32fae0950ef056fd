// Saving a history: a whole new file written beside the old one and moved
// over it, or, when the file is the one this history was last saved to and
// would stay small enough, only the new snapshots and an index appended.
#include <zlib.h>

#include <cstring>

#include "boundary.h"
#include "file_io.h"
#include "persist.h"
#include "persist_format.h"
#include "sha256.h"
#include "snapshot_chain.h"
#include "zlib_heap.h"

namespace kiv {

using namespace format;

PersistOptions& persist_options() {
    static PersistOptions options;
    return options;
}

WriteFaults& write_faults() {
    static WriteFaults faults;
    return faults;
}

namespace {

// Records into a file through a buffer, each with its checksum; the first
// failure sticks and every later call does nothing.
class RecordWriter {
public:
    explicit RecordWriter(OutputFile& file, std::uint64_t at) : file_(file), at_(at) {
        buffer_.reset(heap_alloc(BUFFER_SIZE));
        if (!buffer_) error_ = PersistError::no_memory;
    }

    PersistError error() const { return error_; }
    std::uint64_t at() const { return at_ + used_; }  // the file offset of the next byte

    void begin(std::uint32_t type, std::uint32_t length) {
        unsigned char head[RECORD_HEAD];
        put32(head, type);
        put32(head + 4, length);
        crc_ = 0;
        unsummed_ = used_;
        put(head, sizeof head);
    }
    void put(const void* data, std::uint32_t size) {
        if (error_ != PersistError::none) return;
        const auto* in = static_cast<const unsigned char*>(data);
        while (size && error_ == PersistError::none) {
            if (used_ == BUFFER_SIZE) drain();
            std::uint32_t take = std::min(size, BUFFER_SIZE - used_);
            std::memcpy(static_cast<unsigned char*>(buffer_.get()) + used_, in, take);
            used_ += take, in += take, size -= take;
        }
    }
    void end() {
        sum();
        unsigned char tail[RECORD_TAIL];
        put32(tail, crc_);
        ended_crc_ = crc_;
        put(tail, sizeof tail);
    }
    std::uint32_t ended_crc() const { return ended_crc_; }
    // Room for a whole record of size bytes in the buffer, to be filled
    // and then ended by end_whole: a keystroke's record is written in one
    // go rather than field by field. Null when it does not fit, or after a
    // failure.
    unsigned char* whole(std::uint32_t size) {
        if (error_ != PersistError::none || size > BUFFER_SIZE) return nullptr;
        if (BUFFER_SIZE - used_ < size) drain();
        if (error_ != PersistError::none) return nullptr;
        return static_cast<unsigned char*>(buffer_.get()) + used_;
    }
    // The record whole() made room for, its checksum written into its last bytes.
    void end_whole(std::uint32_t size) {
        unsigned char* record = static_cast<unsigned char*>(buffer_.get()) + used_;
        ended_crc_ = crc32_of(0, record, size - RECORD_TAIL);
        put32(record + size - RECORD_TAIL, ended_crc_);
        used_ += size;
        unsummed_ = used_;
    }
    // Everything put so far, in the file and down to the disk.
    PersistError flush() {
        drain();
        if (error_ == PersistError::none) error_ = faulted() ? PersistError::io : file_.flush();
        return error_;
    }

private:
    static constexpr std::uint32_t BUFFER_SIZE = 1u << 20;

    bool faulted() const { return write_faults().crashed; }

    // The checksum runs over a record's bytes once they are in the buffer,
    // in one go for most records rather than field by field.
    void sum() {
        crc_ = crc32_of(crc_, static_cast<unsigned char*>(buffer_.get()) + unsummed_, used_ - unsummed_);
        unsummed_ = used_;
    }

    void drain() {
        if (error_ != PersistError::none || used_ == 0) return;
        sum();
        unsummed_ = 0;
        WriteFaults& faults = write_faults();
        std::uint32_t size = used_;
        PersistError limit = PersistError::none;
        if (faults.crashed) {
            size = 0, limit = PersistError::io;
        } else if (faults.crash_after >= 0 && faults.written + size >= std::uint64_t(faults.crash_after)) {
            size = static_cast<std::uint32_t>(std::uint64_t(faults.crash_after) - faults.written);
            faults.crashed = true, limit = PersistError::io;
        } else if (faults.full_after >= 0 && faults.written + size > std::uint64_t(faults.full_after)) {
            size = static_cast<std::uint32_t>(std::uint64_t(faults.full_after) - faults.written);
            limit = PersistError::disk_full;
        }
        if (size) error_ = file_.write(buffer_.get(), size);
        faults.written += size;
        at_ += size;
        used_ = 0;
        if (error_ == PersistError::none) error_ = limit;
    }

    OutputFile& file_;
    HeapBlock buffer_;
    std::uint32_t used_ = 0;
    std::uint32_t unsummed_ = 0;  // where the bytes of the record not yet in crc_ start
    std::uint64_t at_;
    std::uint32_t crc_ = 0;
    std::uint32_t ended_crc_ = 0;
    PersistError error_ = PersistError::none;
};

// A snapshot's middle as the file holds it: deflated into owned when that
// pays, else read from the snapshot's pieces as they are.
struct StoredMiddle {
    HeapBlock owned;
    std::uint32_t size = 0;
    bool deflated = false;
};

// Deflates data's bytes [from, to) into out: its size, or 0 when it could not.
std::uint32_t deflate_range(const SnapshotData& data, std::uint32_t from, std::uint32_t to, HeapBlock& out) {
    z_stream stream = zlib_stream();
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return 0;
    const uLong bound = deflateBound(&stream, to - from);
    out.reset(bound <= 0xFFFFFFFFu ? heap_alloc(bound) : nullptr);
    bool done = false;
    if (out) {
        stream.next_out = static_cast<Bytef*>(out.get());
        stream.avail_out = static_cast<uInt>(bound);
        bool ok = for_each_piece(data, from, to, [&](const unsigned char* bytes, std::uint32_t length) {
            stream.next_in = const_cast<Bytef*>(bytes);
            stream.avail_in = length;
            return deflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_in == 0;
        });
        done = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    }
    const auto size = static_cast<std::uint32_t>(stream.total_out);
    deflateEnd(&stream);
    return done ? size : 0;
}

// Deflating takes some ten times as long as writing the bytes it saves:
// a large middle is deflated only when its first DEFLATE_SAMPLE bytes
// deflate to half or less (text typed at random letters takes two thirds,
// and its deflating took twice the rest of a first save).
constexpr std::uint32_t DEFLATE_SAMPLE = 16 << 10;

bool worth_deflating(const SnapshotData& data, const Difference& d) {
    if (d.after_to - d.from <= 2 * DEFLATE_SAMPLE) return true;
    HeapBlock sample;
    const std::uint32_t size = deflate_range(data, d.from, d.from + DEFLATE_SAMPLE, sample);
    return size && size <= DEFLATE_SAMPLE / 2;
}

bool deflate_middle(const SnapshotData& data, const Difference& d, StoredMiddle& out) {
    const std::uint32_t raw = d.after_to - d.from;
    if (!worth_deflating(data, d)) return false;
    const std::uint32_t size = deflate_range(data, d.from, d.after_to, out.owned);
    // Stored as it is unless deflating saves an eighth.
    if (size == 0 || size > raw - raw / 8) {
        out.owned.reset();
        return false;
    }
    out.size = size;
    out.deflated = true;
    return true;
}

StoredMiddle store_middle(const SnapshotData& data, const Difference& d) {
    StoredMiddle middle;
    const std::uint32_t raw = d.after_to - d.from;
    if (persist_options().compress && raw >= COMPRESS_AT_LEAST && deflate_middle(data, d, middle)) return middle;
    middle.size = raw;
    return middle;
}

// A SNAP payload's fixed fields at at.
void put_snap_fixed(unsigned char* at, const Snapshot& snapshot, std::uint32_t base_number, const Difference& d,
                    bool deflated, std::uint32_t op_length) {
    put32(at, base_number);
    put32(at + 4, snapshot.size());
    put32(at + 8, d.from);
    put32(at + 12, d.before_to);
    put64(at + 16, static_cast<std::uint64_t>(snapshot.recorded));  // when it was recorded (clock.h)
    put32(at + 24, deflated ? SNAP_DEFLATED : 0);
    put32(at + 28, d.after_to - d.from);
    at[32] = static_cast<unsigned char>(op_length);
    at[33] = static_cast<unsigned char>(op_length >> 8);
}

// How a row differs from the row before it, as the storage knows it: a
// delta's own edit, or the edit that made a checkpoint, else found by
// comparing the two. Rows are asked for in order.
class RowDifferences {
public:
    explicit RowDifferences(const FileHistory& history) : history_(history) {}

    // The bytes row holds in base's place when they lie in one run (see
    // edit_bytes), else null; d gets the difference either way.
    const unsigned char* of(const Snapshot& row, const Snapshot* base, Difference& d) {
        static const SnapshotData none;
        if (base && is_chained(base->data) && !is_chained(row.data) &&
            checkpoint_difference_of(history_, row, *base, next_checkpoint_, d))
            return nullptr;
        return edit_bytes(base ? base->data : none, row.data, d);
    }

private:
    const FileHistory& history_;
    std::size_t next_checkpoint_ = 0;
};

// One SNAP record: snapshot as an edit of base (null: none, with base_number
// NO_BASE). Its size in the file.
std::uint32_t write_snapshot(RecordWriter& out, RowDifferences& differences, const Snapshot& snapshot,
                             const Snapshot* base, std::uint32_t base_number) {
    Difference d;
    const unsigned char* edit = differences.of(snapshot, base, d);
    const auto op_length = static_cast<std::uint32_t>(std::strlen(snapshot.operation));
    if (!base) base_number = NO_BASE;
    const std::uint32_t raw = d.after_to - d.from;
    // An edit's own bytes are too few to deflate: the record goes into the
    // buffer as it is, in one piece.
    if (edit && raw < COMPRESS_AT_LEAST) {
        const std::uint32_t payload = SNAP_FIXED + op_length + raw;
        if (unsigned char* at = out.whole(RECORD_FRAME + payload)) {
            put32(at, SNAP);
            put32(at + 4, payload);
            put_snap_fixed(at + RECORD_HEAD, snapshot, base_number, d, false, op_length);
            std::memcpy(at + RECORD_HEAD + SNAP_FIXED, snapshot.operation, op_length);
            std::memcpy(at + RECORD_HEAD + SNAP_FIXED + op_length, edit, raw);
            out.end_whole(RECORD_FRAME + payload);
            return RECORD_FRAME + payload;
        }
    }
    StoredMiddle middle = store_middle(snapshot.data, d);
    const std::uint32_t payload = SNAP_FIXED + op_length + middle.size;

    unsigned char fixed[SNAP_FIXED];
    put_snap_fixed(fixed, snapshot, base_number, d, middle.deflated, op_length);
    out.begin(SNAP, payload);
    out.put(fixed, sizeof fixed);
    out.put(snapshot.operation, op_length);
    if (middle.deflated) {
        out.put(middle.owned.get(), middle.size);
    } else if (edit) {
        out.put(edit, middle.size);
    } else {
        for_each_piece(snapshot.data, d.from, d.after_to, [&](const unsigned char* bytes, std::uint32_t length) {
            out.put(bytes, length);
            return out.error() == PersistError::none;
        });
    }
    out.end();
    return RECORD_FRAME + payload;
}

void digest_of(const SnapshotData& data, unsigned char (&digest)[Sha256::DIGEST_SIZE]) {
    Sha256 sha;
    for_each_piece(data, 0, static_cast<std::uint32_t>(data.size()), [&](const unsigned char* bytes, std::uint32_t length) {
        sha.add(bytes, length);
        return true;
    });
    sha.finish(digest);
}

// What a save writes, found in one pass over the rows: the rows that get a
// new record (in a rewrite every one) and their numbers, counting up from
// next; the runs of consecutive numbers the rows then form; and, for an
// append, the bytes the file would hold.
struct Run {
    std::uint32_t first;
    std::uint32_t count;
};
struct SavePlan {
    std::uint32_t next = 0;
    bool all = false;                 // a rewrite: every row gets a new number
    HeapVector<std::uint32_t> fresh;  // indexes of the rows that get a record
    HeapVector<Run> runs;
    std::uint64_t live = 0;    // records of the rows as a rewrite would write them
    std::uint64_t growth = 0;  // what an append adds
    bool appendable = true;    // every row that has a number has one of this file
};

// The bytes a record of row as an edit of base takes before deflating.
std::uint64_t record_estimate(RowDifferences& differences, const Snapshot& row, const Snapshot* base) {
    Difference d;
    differences.of(row, base, d);
    return RECORD_FRAME + SNAP_FIXED + std::strlen(row.operation) + (d.after_to - d.from);
}

// all: a rewrite, numbered from 0; else an append after the in_file records
// of the file. False when out of memory.
bool plan_save(const FileHistory& history, bool all, std::uint32_t in_file, SavePlan& plan) {
    const std::size_t rows = history.snapshots.size();
    plan.all = all;
    plan.next = all ? 0 : in_file;
    if (!plan.fresh.try_reserve(all ? rows : 8) || !plan.runs.try_reserve(8)) return false;
    std::uint32_t counter = plan.next;
    const Snapshot* base = nullptr;
    RowDifferences differences(history);
    for (std::size_t i = 0; i < rows; ++i) {
        const Snapshot& row = history.snapshots[i];
        std::uint32_t number;
        if (all || row.file_number == NOT_IN_FILE) {
            number = counter++;
            if (!plan.fresh.try_make_room()) return false;
            plan.fresh.emplace_back_in_room(static_cast<std::uint32_t>(i));
            if (!all) {
                const std::uint64_t bytes = record_estimate(differences, row, base);
                plan.growth += bytes;
                plan.live += bytes;
            }
        } else {
            number = row.file_number;
            if (number >= in_file) plan.appendable = false;
            plan.live += row.file_bytes;
        }
        Run* last = plan.runs.empty() ? nullptr : &plan.runs[plan.runs.size() - 1];
        if (last && number == last->first + last->count) {
            ++last->count;
        } else {
            if (!plan.runs.try_make_room()) return false;
            plan.runs.emplace_back_in_room(Run{number, 1});
        }
        base = &row;
    }
    return true;
}

// The INDX record that makes everything before it a complete save; tail
// gets the file's last bytes it ends with (its offset and checksum).
void write_index(RecordWriter& out, const FileHistory& history, const SavePlan& plan, std::uint32_t snapshots,
                 std::uint32_t version, unsigned char (&tail)[SavedFile::TAIL_SIZE]) {
    const auto runs = static_cast<std::uint32_t>(plan.runs.size());
    const std::uint32_t payload = INDX_FIXED + runs * 8 + INDX_TRAILER;
    const std::uint64_t offset = out.at();
    unsigned char fixed[INDX_FIXED];
    put32(fixed, snapshots);
    put32(fixed + 4, static_cast<std::uint32_t>(history.count()));
    put32(fixed + 8, static_cast<std::uint32_t>(history.position));
    put32(fixed + 12, history.mode);
    put32(fixed + 16, static_cast<std::uint32_t>(history.saved_position));
    put32(fixed + 20, static_cast<std::uint32_t>(history.on_disk));  // the saved mark, -1 for none
    unsigned char digest[Sha256::DIGEST_SIZE] = {};
    if (version <= LAST_WITH_DIGEST) digest_of(history.snapshots[static_cast<std::size_t>(history.position)].data, digest);
    std::memcpy(fixed + 24, digest, sizeof digest);
    put32(fixed + 56, runs);
    out.begin(INDX, payload);
    out.put(fixed, sizeof fixed);
    for (const Run& run : plan.runs) {
        unsigned char bytes[8];
        put32(bytes, run.first);
        put32(bytes + 4, run.count);
        out.put(bytes, sizeof bytes);
    }
    unsigned char trailer[INDX_TRAILER];
    put64(trailer, offset);
    out.put(trailer, sizeof trailer);
    out.end();
    put64(tail, offset);
    put32(tail + 8, out.ended_crc());
}

// The rows the plan gives records, each as an edit of the row before it.
void write_new_snapshots(RecordWriter& out, FileHistory& history, const SavePlan& plan) {
    std::uint32_t number = plan.next;
    RowDifferences differences(history);
    for (std::uint32_t i : plan.fresh) {
        Snapshot& row = history.snapshots[i];
        const Snapshot* base = i > 0 ? &history.snapshots[i - 1] : nullptr;
        // The base's number: its new one when it got a record in this save too.
        const std::uint32_t base_number =
            !base ? NO_BASE : (plan.all || base->file_number == NOT_IN_FILE ? number - 1 : base->file_number);
        row.file_bytes = write_snapshot(out, differences, row, base, base_number);
        if (out.error() != PersistError::none) break;
        ++number;
    }
}

void assign_numbers(FileHistory& history, const SavePlan& plan) {
    std::uint32_t number = plan.next;
    for (std::uint32_t i : plan.fresh) history.snapshots[i].file_number = number++;
}

void remember_file(FileHistory& history, const char* path, std::uint64_t length, std::uint32_t snapshots,
                   std::uint32_t version, const unsigned char (&tail)[SavedFile::TAIL_SIZE]) {
    SavedFile& saved = history.saved_file;
    saved = SavedFile();
    std::memcpy(saved.path, path, std::strlen(path) + 1);  // path_fits
    saved.length = length;
    saved.snapshots = snapshots;
    saved.version = version;
    std::memcpy(saved.tail, tail, sizeof tail);
}

void write_header(RecordWriter& out) {
    unsigned char header[HEADER_SIZE];
    std::memcpy(header, MAGIC, sizeof MAGIC);
    put32(header + 8, VERSION);
    put32(header + 12, crc32_of(0, header, 12));
    out.put(header, sizeof header);
}

// A crash leaves what it left; anything else is cleaned up by the caller.
PersistError settle(OutputFile& file, PersistError error) {
    if (write_faults().crashed) file.abandon();
    return error;
}

PersistError rewrite(FileHistory& history, const char* path) {
    SavePlan plan;
    if (!plan_save(history, true, 0, plan)) return PersistError::no_memory;
    OutputFile file;
    if (PersistError opened = OutputFile::create_beside(path, file); opened != PersistError::none) return opened;
    RecordWriter out(file, 0);
    write_header(out);
    write_new_snapshots(out, history, plan);
    unsigned char tail[SavedFile::TAIL_SIZE];
    const auto snapshots = static_cast<std::uint32_t>(history.count());
    write_index(out, history, plan, snapshots, VERSION, tail);
    if (PersistError flushed = out.flush(); flushed != PersistError::none) {
        // The rows' sizes were written over: the file on disk is still the
        // old save, but appending to it would need them.
        history.saved_file = SavedFile();
        return settle(file, flushed);
    }
    if (PersistError moved = file.replace(path); moved != PersistError::none) {
        history.saved_file = SavedFile();
        return settle(file, moved);
    }
    assign_numbers(history, plan);
    remember_file(history, path, out.at(), snapshots, VERSION, tail);
    return PersistError::none;
}

// Whether appending to path keeps the file within compact_above times what
// a rewrite would write: the rows' records as they are, the new ones as
// their edits.
bool can_append(const FileHistory& history, const char* path, const SavePlan& plan) {
    const SavedFile& saved = history.saved_file;
    if (!plan.appendable) return false;
    const std::uint64_t index = RECORD_FRAME + INDX_FIXED + INDX_TRAILER + 8;
    const std::uint64_t growth = index + plan.growth, live = HEADER_SIZE + index + plan.live;
    return std::strcmp(saved.path, path) == 0 &&
           double(saved.length + growth) <= persist_options().compact_above * double(live);
}

enum class Appended { done, failed, not_ours };

Appended append(FileHistory& history, const char* path, const SavePlan& plan, PersistError& error) {
    SavedFile& saved = history.saved_file;
    OutputFile file;
    error = OutputFile::open_append(path, saved.length, file);
    if (error == PersistError::io || error == PersistError::not_found) return Appended::not_ours;
    if (error != PersistError::none) return Appended::failed;
    unsigned char tail[SavedFile::TAIL_SIZE];
    error = file.read_at(saved.length - sizeof tail, tail, sizeof tail);
    if (error != PersistError::none || std::memcmp(tail, saved.tail, sizeof tail) != 0) return Appended::not_ours;

    RecordWriter out(file, saved.length);
    const auto added = static_cast<std::uint32_t>(plan.fresh.size());
    write_new_snapshots(out, history, plan);
    // The new records reach the disk before the index that makes them part
    // of a save, so that no crash leaves an index naming bytes never written.
    out.flush();
    write_index(out, history, plan, saved.snapshots + added, saved.version, tail);
    error = out.flush();
    if (error != PersistError::none) {
        if (!write_faults().crashed) file.truncate(saved.length);  // the previous save, as it was
        settle(file, error);
        return Appended::failed;
    }
    assign_numbers(history, plan);
    remember_file(history, path, out.at(), saved.snapshots + added, saved.version, tail);
    return Appended::done;
}

PersistError save(FileHistory& history, const char* path) {
    if (history.saved_file.known()) {
        SavePlan plan;
        if (!plan_save(history, false, history.saved_file.snapshots, plan)) return PersistError::no_memory;
        if (can_append(history, path, plan)) {
            PersistError error = PersistError::none;
            Appended appended = append(history, path, plan, error);
            if (appended == Appended::done) return PersistError::none;
            if (appended == Appended::failed) return error;
        }
    }
    return rewrite(history, path);
}

}  // namespace

int save_history(std::uint32_t id, const char* path) {
    Library& lib = library();
    FileHistory* history = find_history(id);
    PersistError error = PersistError::none;
    if (!lib.started) return fail(Error::not_started);
    if (!history) error = PersistError::unknown_id;
    else if (!path || !*path || !path_fits(path)) error = PersistError::argument;
    else if (history->count() == 0) error = PersistError::nothing_saved;
    else {
        write_faults().written = 0;
        write_faults().crashed = false;
        error = save(*history, path);
    }
    lib.persist_error = error;
    set_error(error_of(error));
    return error == PersistError::none ? 1 : 0;
}

}  // namespace kiv
