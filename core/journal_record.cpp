// lib
#include "core/journal_record.h"
#include "core/io_error.h"
#include "core/posix_file.h"
// Std
#include <algorithm>
#include <cstring>
#include <iterator>
// POSIX
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace tarvis {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'S', 'J', 'R', 'N', 'L'};
constexpr std::uint32_t kHasBefore = 1;  // the previous layout's only flag
// A path longer than the system allows marks a garbled record.
constexpr std::uint32_t kMaxPath = PATH_MAX;
constexpr std::uint8_t kStretchBytes = 0;
constexpr std::uint8_t kStretchRule = 1;

// Little-endian fields, the same on every machine.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

private:
    std::vector<std::uint8_t>& out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Take(std::size_t n, const std::uint8_t*& p) {
        if (in_.size() - pos_ < n) return false;
        p = in_.data() + pos_;
        pos_ += n;
        return true;
    }
    bool U8(std::uint8_t& v) {
        const std::uint8_t* p = nullptr;
        if (!Take(1, p)) return false;
        v = *p;
        return true;
    }
    bool U32(std::uint32_t& v) {
        const std::uint8_t* p = nullptr;
        if (!Take(4, p)) return false;
        v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
        return true;
    }
    bool U64(std::uint64_t& v) {
        const std::uint8_t* p = nullptr;
        if (!Take(8, p)) return false;
        v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        return true;
    }
    bool I64(std::int64_t& v) {
        std::uint64_t u = 0;
        if (!U64(u)) return false;
        v = static_cast<std::int64_t>(u);
        return true;
    }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return in_.size() - pos_; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

std::vector<std::uint8_t> EncodeEntry(const JournalEntry& e, std::uint32_t layout, bool hasBefore) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.reserve(128 + e.Path.size());
    Writer w(out);
    w.U32(layout);
    w.U32(layout == kPreviousRecordLayout && hasBefore ? kHasBefore : 0);
    w.U64(e.Sequence);
    w.U64(e.Owner);
    w.U32(static_cast<std::uint32_t>(e.Path.size()));
    w.Bytes(e.Path.data(), e.Path.size());
    w.U64(e.File.Device);
    w.U64(e.File.Inode);
    w.I64(e.File.Size);
    w.I64(e.File.MtimeSec);
    w.I64(e.File.MtimeNsec);
    if (layout != kPreviousRecordLayout) {
        w.U64(e.File.FileSystemUuid);
        w.U64(e.File.FileSystemId);
    }
    w.I64(e.Offset);
    w.I64(e.Length);
    w.U64(HashBytes(out));
    return out;
}

struct ParsedEntry {
    JournalEntry entry;
    std::uint32_t layout = 0;
    bool hasBefore = false;  // the previous layout's third copy
};

// The entry and where the bytes begin; empty unless the entry's checksum holds.
std::optional<ParsedEntry> ParseEntry(Reader& r, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* magic = nullptr;
    std::uint32_t flags = 0, pathLength = 0;
    if (!r.Take(sizeof kMagic, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
    ParsedEntry p;
    JournalEntry& e = p.entry;
    if (!r.U32(p.layout) || (p.layout != kRecordLayout && p.layout != kPreviousRecordLayout) || !r.U32(flags))
        return std::nullopt;
    const std::uint32_t allowed = p.layout == kPreviousRecordLayout ? kHasBefore : 0;
    if ((flags & ~allowed) != 0 || !r.U64(e.Sequence) || !r.U64(e.Owner) || !r.U32(pathLength) ||
        pathLength == 0 || pathLength > kMaxPath)
        return std::nullopt;
    const std::uint8_t* path = nullptr;
    if (!r.Take(pathLength, path)) return std::nullopt;
    e.Path.assign(reinterpret_cast<const char*>(path), pathLength);
    if (!r.U64(e.File.Device) || !r.U64(e.File.Inode) || !r.I64(e.File.Size) || !r.I64(e.File.MtimeSec) ||
        !r.I64(e.File.MtimeNsec))
        return std::nullopt;
    if (p.layout != kPreviousRecordLayout && (!r.U64(e.File.FileSystemUuid) || !r.U64(e.File.FileSystemId)))
        return std::nullopt;
    if (!r.I64(e.Offset) || !r.I64(e.Length)) return std::nullopt;
    const std::size_t summed = r.Position();
    std::uint64_t sum = 0;
    if (!r.U64(sum) || HashBytes(bytes.first(summed)) != sum) return std::nullopt;
    if (e.Offset < 0 || e.Length <= 0 || e.Length > e.File.Size || e.Offset > e.File.Size - e.Length)
        return std::nullopt;
    p.hasBefore = (flags & kHasBefore) != 0;
    return p;
}

// --- The previous layout: the entry, then the originals, the written bytes
// and the earlier ones as they stand, then the checksum of it all.

std::vector<std::uint8_t> EncodePrevious(const JournalRecord& record) {
    std::vector<std::uint8_t> out = EncodeEntry(record.Entry, kPreviousRecordLayout, !record.Before.empty());
    for (const auto* b : {&record.Original, &record.Written, &record.Before})
        out.insert(out.end(), b->begin(), b->end());
    Writer(out).U64(HashBytes(out));
    return out;
}

std::optional<JournalRecord> DecodePrevious(Reader& r, std::span<const std::uint8_t> bytes,
                                            ParsedEntry parsed) {
    JournalRecord rec;
    rec.Entry = std::move(parsed.entry);
    rec.Layout = kPreviousRecordLayout;
    const auto length = static_cast<std::uint64_t>(rec.Entry.Length);
    const std::uint64_t copies = parsed.hasBefore ? 3 : 2;
    // The length must account for the rest exactly: a torn or extended record
    // never passes, whatever its checksum happens to be.
    if (r.Remaining() < 8 || (r.Remaining() - 8) / copies != length || (r.Remaining() - 8) % copies != 0)
        return std::nullopt;
    const std::size_t body = r.Position() + static_cast<std::size_t>(length * copies);
    std::uint64_t stored = 0;
    Reader trailer(bytes.subspan(body));
    trailer.U64(stored);
    if (HashBytes(bytes.first(body)) != stored) return std::nullopt;
    const auto take = [&](std::vector<std::uint8_t>& out) {
        const std::uint8_t* p = nullptr;
        r.Take(static_cast<std::size_t>(length), p);
        out.assign(p, p + length);
    };
    take(rec.Original);
    take(rec.Written);
    if (parsed.hasBefore) take(rec.Before);
    return rec;
}

// --- This layout: the entry, the originals, the table of stretches (the
// written ones first), the bytes of those kept as they stand, the checksum.

constexpr std::size_t kStretchFixed = 8 + 8 + 1;

void EncodeStretch(Writer& w, const Stretch& s) {
    w.I64(s.Offset);
    w.I64(s.Length);
    if (!s.Rule) {
        w.U8(kStretchBytes);
        return;
    }
    w.U8(kStretchRule);
    const CorruptionSettings& c = s.Rule->Rule;
    for (const std::uint8_t v :
         {static_cast<std::uint8_t>(c.Rule), static_cast<std::uint8_t>(c.Filter), c.ValueLow, c.ValueHigh,
          c.Amount, c.ConstantValue, c.SequenceStart, c.SequenceEnd})
        w.U8(v);
    w.U32(static_cast<std::uint32_t>(c.Interval));
    w.I64(s.Rule->Origin);
    w.U32(s.Rule->RandomState);
}

bool DecodeStretch(Reader& r, Stretch& s) {
    std::uint8_t kind = 0;
    if (!r.I64(s.Offset) || !r.I64(s.Length) || !r.U8(kind) || kind > kStretchRule) return false;
    if (kind == kStretchBytes) return true;
    std::uint8_t v[8];
    for (auto& b : v)
        if (!r.U8(b)) return false;
    std::uint32_t interval = 0;
    RuleStretch rule;
    if (!r.U32(interval) || !r.I64(rule.Origin) || !r.U32(rule.RandomState)) return false;
    if (v[0] > static_cast<std::uint8_t>(ReplaceRule::Random) ||
        v[1] > static_cast<std::uint8_t>(ValueFilter::Single) || interval > INT32_MAX)
        return false;
    CorruptionSettings& c = rule.Rule;
    c.Rule = static_cast<ReplaceRule>(v[0]);
    c.Filter = static_cast<ValueFilter>(v[1]);
    c.ValueLow = v[2];
    c.ValueHigh = v[3];
    c.Amount = v[4];
    c.ConstantValue = v[5];
    c.SequenceStart = v[6];
    c.SequenceEnd = v[7];
    c.Interval = static_cast<std::int32_t>(interval);
    if (rule.Origin < 0 || rule.Origin > s.Offset) return false;
    s.Rule = rule;
    return true;
}

// The written stretches follow each other over the range exactly; the earlier
// ones lie inside it, in order, apart.
bool StretchesFit(const JournalEntry& e, const std::vector<Stretch>& written,
                  const std::vector<Stretch>& before) {
    const std::int64_t end = e.Offset + e.Length;
    std::int64_t at = e.Offset;
    for (const Stretch& s : written) {
        if (s.Offset != at || s.Length <= 0 || s.Length > end - at) return false;
        at += s.Length;
    }
    if (written.empty() || at != end) return false;
    at = e.Offset;
    for (const Stretch& s : before) {
        if (s.Offset < at || s.Length <= 0 || s.Offset > end || s.Length > end - s.Offset) return false;
        at = s.End();
    }
    return true;
}

std::vector<Stretch> AsStretches(const JournalEntry& e, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return {};
    Stretch s;
    s.Offset = e.Offset;
    s.Length = e.Length;
    s.Bytes = bytes;
    return {std::move(s)};
}

std::optional<JournalRecord> DecodeCurrent(Reader& r, std::span<const std::uint8_t> bytes,
                                           ParsedEntry parsed) {
    JournalRecord rec;
    rec.Entry = std::move(parsed.entry);
    const JournalEntry& e = rec.Entry;
    const auto length = static_cast<std::size_t>(e.Length);
    const std::uint8_t* original = nullptr;
    std::uint32_t writtenCount = 0, beforeCount = 0;
    if (!r.Take(length, original) || !r.U32(writtenCount) || !r.U32(beforeCount)) return std::nullopt;
    // Each stretch takes at least its fixed fields: a count past what is left is garbled.
    if ((std::uint64_t{writtenCount} + beforeCount) * kStretchFixed > r.Remaining()) return std::nullopt;
    std::uint64_t literal = 0;
    for (std::uint32_t i = 0; i < writtenCount + beforeCount; ++i) {
        Stretch s;
        if (!DecodeStretch(r, s)) return std::nullopt;
        (i < writtenCount ? rec.WrittenStretches : rec.BeforeStretches).push_back(std::move(s));
    }
    if (!StretchesFit(e, rec.WrittenStretches, rec.BeforeStretches)) return std::nullopt;
    for (const auto* list : {&rec.WrittenStretches, &rec.BeforeStretches})
        for (const Stretch& s : *list)
            if (!s.Rule) literal += static_cast<std::uint64_t>(s.Length);
    // The bytes and the checksum account for the rest exactly.
    if (r.Remaining() < 8 || r.Remaining() - 8 != literal) return std::nullopt;
    const std::size_t body = r.Position() + static_cast<std::size_t>(literal);
    std::uint64_t stored = 0;
    Reader trailer(bytes.subspan(body));
    trailer.U64(stored);
    if (HashBytes(bytes.first(body)) != stored) return std::nullopt;
    for (auto* list : {&rec.WrittenStretches, &rec.BeforeStretches})
        for (Stretch& s : *list) {
            if (s.Rule) continue;
            const std::uint8_t* p = nullptr;
            r.Take(static_cast<std::size_t>(s.Length), p);
            s.Bytes.assign(p, p + s.Length);
        }
    rec.Original.assign(original, original + length);
    rec.Written.resize(length);
    ComputeStretches(rec.WrittenStretches, rec.Original, e.Offset, rec.Written);
    if (!rec.BeforeStretches.empty()) {
        rec.Before.resize(length);
        ComputeStretches(rec.BeforeStretches, rec.Original, e.Offset, rec.Before);
    }
    return rec;
}

#ifndef FS_IOC_GETFSUUID
struct fsuuid2 {
    __u8 len;
    __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

}  // namespace

// --- Identity

FileIdentity FileIdentity::Of(const struct stat& st) {
    FileIdentity id;
    id.Device = static_cast<std::uint64_t>(st.st_dev);
    id.Inode = static_cast<std::uint64_t>(st.st_ino);
    id.Size = static_cast<std::int64_t>(st.st_size);
    id.MtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.MtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return id;
}

FileIdentity FileIdentity::Of(const PosixFile& file) {
    FileIdentity id = Of(file.Stat());
    fsuuid2 uuid{};
    if (::ioctl(file.fd(), FS_IOC_GETFSUUID, &uuid) == 0 && uuid.len > 0 && uuid.len <= sizeof uuid.uuid &&
        std::any_of(uuid.uuid, uuid.uuid + uuid.len, [](std::uint8_t b) { return b != 0; }))
        id.FileSystemUuid = HashBytes(std::span<const std::uint8_t>(uuid.uuid, uuid.len)) | 1;
    struct statfs fs {};
    if (::fstatfs(file.fd(), &fs) == 0) {
        std::uint32_t halves[2];
        static_assert(sizeof halves == sizeof fs.f_fsid);
        std::memcpy(halves, &fs.f_fsid, sizeof halves);
        id.FileSystemId = (std::uint64_t{halves[1]} << 32) | halves[0];
    }
    return id;
}

bool FileIdentity::SameFileSystem(const FileIdentity& other) const {
    if (FileSystemUuid != 0 && other.FileSystemUuid != 0) return FileSystemUuid == other.FileSystemUuid;
    if (FileSystemId != 0 && other.FileSystemId != 0) return FileSystemId == other.FileSystemId;
    return true;
}

// --- Stretches

void ComputeStretches(const std::vector<Stretch>& stretches, std::span<const std::uint8_t> original,
                      std::int64_t offset, std::span<std::uint8_t> out) {
    std::copy(original.begin(), original.end(), out.begin());
    for (const Stretch& s : stretches) {
        const auto at = static_cast<std::size_t>(s.Offset - offset);
        const auto n = static_cast<std::size_t>(s.Length);
        if (s.Rule) {
            RandomGenerator random(s.Rule->RandomState);
            TransformStretch(original.subspan(at, n), s.Offset, s.Rule->Origin, s.Rule->Rule, random,
                             out.subspan(at, n));
        } else {
            std::copy(s.Bytes.begin(), s.Bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
}

std::vector<Stretch> ClipStretches(const std::vector<Stretch>& stretches, std::int64_t from, std::int64_t to,
                                   std::span<const std::uint8_t> opened) {
    std::vector<Stretch> out;
    std::vector<std::uint8_t> skipped;
    for (const Stretch& s : stretches) {
        const std::int64_t a = std::max(from, s.Offset), b = std::min(to, s.End());
        if (a >= b) continue;
        Stretch part;
        part.Offset = a;
        part.Length = b - a;
        if (s.Rule) {
            part.Rule = s.Rule;
            // Only the random rule depends on what came before: its draws.
            if (a > s.Offset && s.Rule->Rule.Rule == ReplaceRule::Random) {
                const auto n = static_cast<std::size_t>(a - s.Offset);
                skipped.resize(n);
                RandomGenerator random(s.Rule->RandomState);
                TransformStretch(opened.subspan(static_cast<std::size_t>(s.Offset), n), s.Offset,
                                 s.Rule->Origin, s.Rule->Rule, random, skipped);
                part.Rule->RandomState = random.State();
            }
        } else {
            const auto first = s.Bytes.begin() + (a - s.Offset);
            part.Bytes.assign(first, first + (b - a));
        }
        out.push_back(std::move(part));
    }
    return out;
}

// --- The record's layout

RecordPieces EncodeRecordPieces(const JournalEntry& entry, std::span<const std::uint8_t> original,
                                const std::vector<Stretch>& written, const std::vector<Stretch>& before) {
    RecordPieces pieces;
    pieces.Head = EncodeEntry(entry, kRecordLayout, false);
    pieces.Original = original;
    Writer w(pieces.Tail);
    w.U32(static_cast<std::uint32_t>(written.size()));
    w.U32(static_cast<std::uint32_t>(before.size()));
    std::size_t literal = 0;
    for (const auto* list : {&written, &before})
        for (const Stretch& s : *list) {
            EncodeStretch(w, s);
            if (!s.Rule) literal += s.Bytes.size();
        }
    pieces.Tail.reserve(pieces.Tail.size() + literal + 8);
    for (const auto* list : {&written, &before})
        for (const Stretch& s : *list)
            if (!s.Rule) w.Bytes(s.Bytes.data(), s.Bytes.size());
    HashStream sum;
    sum.Add(pieces.Head);
    sum.Add(original);
    sum.Add(pieces.Tail);
    w.U64(sum.Sum());
    return pieces;
}

std::vector<std::uint8_t> EncodeRecord(const JournalRecord& record) {
    if (record.Layout == kPreviousRecordLayout) return EncodePrevious(record);
    const JournalEntry& e = record.Entry;
    const std::vector<Stretch> written =
        record.WrittenStretches.empty() ? AsStretches(e, record.Written) : record.WrittenStretches;
    const std::vector<Stretch> before =
        record.BeforeStretches.empty() ? AsStretches(e, record.Before) : record.BeforeStretches;
    const RecordPieces pieces = EncodeRecordPieces(e, record.Original, written, before);
    std::vector<std::uint8_t> out = pieces.Head;
    out.insert(out.end(), pieces.Original.begin(), pieces.Original.end());
    out.insert(out.end(), pieces.Tail.begin(), pieces.Tail.end());
    return out;
}

std::optional<JournalEntry> DecodeRecordEntry(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    auto parsed = ParseEntry(r, bytes);
    if (!parsed) return std::nullopt;
    return std::move(parsed->entry);
}

std::optional<JournalRecord> DecodeRecord(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    auto parsed = ParseEntry(r, bytes);
    if (!parsed) return std::nullopt;
    if (parsed->layout == kPreviousRecordLayout) return DecodePrevious(r, bytes, std::move(*parsed));
    return DecodeCurrent(r, bytes, std::move(*parsed));
}

// --- Reading a record from its file piece by piece

namespace {

// Large enough to keep the system calls few, small enough that a record of
// any length is read in a few MiB.
constexpr std::size_t kReadPiece = std::size_t{4} << 20;

// The checksum of the file's first count bytes, read piece by piece.
std::uint64_t HashOfFile(const PosixFile& file, std::uint64_t count) {
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(count, kReadPiece)));
    HashStream sum;
    for (std::uint64_t at = 0; at < count;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - at, piece.size()));
        file.ReadExactlyAt(piece.data(), n, static_cast<std::int64_t>(at));
        sum.Add(std::span(piece).first(n));
        at += n;
    }
    return sum.Sum();
}

std::optional<std::uint64_t> U64At(const PosixFile& file, std::uint64_t at) {
    std::uint8_t b[8];
    if (file.ReadAt(b, sizeof b, static_cast<std::int64_t>(at)) != sizeof b) return std::nullopt;
    std::uint64_t v = 0;
    Reader(b).U64(v);
    return v;
}

}  // namespace

RecordReader::RecordReader() = default;
RecordReader::RecordReader(RecordReader&&) noexcept = default;
RecordReader& RecordReader::operator=(RecordReader&&) noexcept = default;
RecordReader::~RecordReader() = default;

std::optional<RecordReader> RecordReader::Open(PosixFile&& file) {
    const auto total = static_cast<std::uint64_t>(file.StatWithoutTimes().st_size);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(kMaxEntryBytes, total)));
    head.resize(file.ReadAt(head.data(), head.size(), 0));
    Reader r(head);
    std::optional<ParsedEntry> parsed = ParseEntry(r, head);
    if (!parsed) return std::nullopt;
    RecordReader out;
    out.entry_ = std::move(parsed->entry);
    out.originalAt_ = static_cast<std::int64_t>(r.Position());
    const JournalEntry& e = out.entry_;
    const auto length = static_cast<std::uint64_t>(e.Length);
    const std::uint64_t originalAt = r.Position();
    std::uint64_t body = 0;
    const auto literal = [&](std::uint64_t at) {
        Piece p;
        p.Part.Offset = e.Offset;
        p.Part.Length = e.Length;
        p.BytesAt = static_cast<std::int64_t>(at);
        return p;
    };
    if (parsed->layout == kPreviousRecordLayout) {
        // The originals, the written bytes and the earlier ones as they stand.
        const std::uint64_t copies = parsed->hasBefore ? 3 : 2;
        if (total < originalAt + 8 || (total - originalAt - 8) / copies != length ||
            (total - originalAt - 8) % copies != 0)
            return std::nullopt;
        out.written_.push_back(literal(originalAt + length));
        if (parsed->hasBefore) out.before_.push_back(literal(originalAt + 2 * length));
        body = originalAt + copies * length;
    } else {
        // The originals, the table of stretches, the bytes of those kept as
        // they stand: accounted for as DecodeCurrent does.
        const std::uint64_t tableAt = originalAt + length;
        std::uint8_t counts[8];
        if (total < tableAt + 8 ||
            file.ReadAt(counts, sizeof counts, static_cast<std::int64_t>(tableAt)) != sizeof counts)
            return std::nullopt;
        Reader c(counts);
        std::uint32_t writtenCount = 0, beforeCount = 0;
        c.U32(writtenCount);
        c.U32(beforeCount);
        const std::uint64_t rest = total - tableAt - 8;
        const std::uint64_t stretches = std::uint64_t{writtenCount} + beforeCount;
        if (stretches * kStretchFixed > rest) return std::nullopt;
        std::vector<std::uint8_t> table(
            static_cast<std::size_t>(std::min<std::uint64_t>(rest, stretches * (kStretchFixed + 24))));
        file.ReadExactlyAt(table.data(), table.size(), static_cast<std::int64_t>(tableAt + 8));
        Reader t(table);
        std::vector<Stretch> written, before;
        for (std::uint64_t i = 0; i < stretches; ++i) {
            Stretch st;
            if (!DecodeStretch(t, st)) return std::nullopt;
            (i < writtenCount ? written : before).push_back(std::move(st));
        }
        if (!StretchesFit(e, written, before)) return std::nullopt;
        std::uint64_t at = tableAt + 8 + t.Position();
        for (auto* list : {&written, &before}) {
            for (Stretch& st : *list) {
                Piece p;
                p.Part = std::move(st);
                if (!p.Part.Rule) {
                    p.BytesAt = static_cast<std::int64_t>(at);
                    at += static_cast<std::uint64_t>(p.Part.Length);
                } else {
                    p.ReachedAt = p.Part.Offset;
                    p.State = p.Part.Rule->RandomState;
                }
                (list == &written ? out.written_ : out.before_).push_back(std::move(p));
            }
        }
        if (total != at + 8) return std::nullopt;
        body = at;
    }
    const std::optional<std::uint64_t> stored = U64At(file, body);
    if (!stored || HashOfFile(file, body) != *stored) return std::nullopt;
    out.file_ = std::make_unique<PosixFile>(std::move(file));
    return out;
}

void RecordReader::ReadOriginal(std::int64_t at, std::span<std::uint8_t> out) const {
    file_->ReadExactlyAt(out.data(), out.size(), originalAt_ + (at - entry_.Offset));
}

void RecordReader::Compute(std::vector<Piece>& pieces, std::int64_t at,
                           std::span<const std::uint8_t> original, std::span<std::uint8_t> out) {
    std::copy(original.begin(), original.end(), out.begin());
    const std::int64_t end = at + static_cast<std::int64_t>(out.size());
    std::vector<std::uint8_t> skipped;
    for (Piece& p : pieces) {
        const std::int64_t a = std::max(at, p.Part.Offset), b = std::min(end, p.Part.End());
        if (a >= b) continue;
        const auto into = static_cast<std::size_t>(a - at);
        const auto n = static_cast<std::size_t>(b - a);
        if (!p.Part.Rule) {
            file_->ReadExactlyAt(out.data() + into, n, p.BytesAt + (a - p.Part.Offset));
            continue;
        }
        const RuleStretch& rule = *p.Part.Rule;
        // The random rule's draws depend on every byte before: a reading that
        // goes back starts the stretch again.
        if (a < p.ReachedAt) {
            p.ReachedAt = p.Part.Offset;
            p.State = rule.RandomState;
        }
        RandomGenerator random(p.State);
        for (std::int64_t from = p.ReachedAt; from < a && rule.Rule.Rule == ReplaceRule::Random;) {
            const auto k = static_cast<std::size_t>(std::min<std::int64_t>(a - from, kReadPiece));
            skipped.resize(2 * k);
            ReadOriginal(from, std::span(skipped).first(k));
            TransformStretch(std::span(skipped).first(k), from, rule.Origin, rule.Rule, random,
                             std::span(skipped).subspan(k));
            from += static_cast<std::int64_t>(k);
        }
        TransformStretch(original.subspan(into, n), a, rule.Origin, rule.Rule, random, out.subspan(into, n));
        p.ReachedAt = b;
        p.State = random.State();
    }
}

void RecordReader::ReadWritten(std::int64_t at, std::span<const std::uint8_t> original,
                               std::span<std::uint8_t> written, std::span<std::uint8_t> before) {
    Compute(written_, at, original, written);
    if (!before_.empty()) Compute(before_, at, original, before);
}

}  // namespace tarvis
