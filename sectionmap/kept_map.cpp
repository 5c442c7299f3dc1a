// lib
#include "sectionmap/kept_map.h"

#include "core/hash.h"
#include "core/journal.h"
#include "core/number_text.h"
#include "core/posix_file.h"
#include "core/study_file.h"
#include "sectionmap/results_file.h"

// Std
#include <charconv>
#include <string>
// POSIX
#include <unistd.h>

namespace tarvis {

namespace {

// Turns a kept map into the bytes of its file and back, and picks the file's name from a hash of
// the study file's path. Writing builds the text from the back: the path, length and hash lines
// and the results file come first, then a check value taken over all of that is put in front.
// Reading goes forward through the same lines in the same order and gives up at the first that
// doesn't fit. A map read from disk is handed out only if the path inside it is the one asked for.
constexpr std::string_view kMagic = "Tarvis kept map 1";
constexpr std::string_view kCrLf = "\r\n";
constexpr char kHex[] = "0123456789abcdef";

std::optional<std::uint64_t> ParseHex(std::string_view text) {
    std::uint64_t v = 0;
    if (text.size() != 16) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size() || FixedHex64Text(v) != text)
        return std::nullopt;
    return v;
}

// A path may hold any byte but NUL; line breaks and the other controls are
// written as %XX so the path stays on its line.
std::string EscapePath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, don't turn negative and pass
        // for controls.
        const auto u = static_cast<unsigned char>(c);
        // The percent sign is escaped too, or a path that really contains "%09" would come back
        // with a tab. "a%", a tab and "b" become "a%25%09b".
        if (u < 0x20 || u == 0x7F || c == '%') {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapePath(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7F) return std::nullopt;
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must exist before from_chars is given a range of two: in "a%4" the sign is
        // at 1, and 1 + 2 reaches the size 3.
        if (i + 2 >= text.size()) return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // from_chars stops quietly at the first character that is no digit, so "%4g" is caught
        // only by the end falling short.
        if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::uint64_t TextHash(std::string_view text) {
    return HashBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// "Name\tvalue" lines of the head, one at a time.
class HeadReader {
public:
    explicit HeadReader(std::string_view text) : text_(text) {}

    // Hands out a view into the text given to the constructor, so the bytes must outlive it. An
    // unfinished last line counts as none and leaves the position alone.
    std::optional<std::string_view> Line() {
        const auto end = text_.find(kCrLf, pos_);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + kCrLf.size();
        return line;
    }
    std::optional<std::string_view> Field(std::string_view name) {
        const auto line = Line();
        // The size test guards the index after it, and the tab keeps a longer name with the same
        // beginning from matching. The line is used up even when the name is wrong, so fields
        // can't be tried in another order.
        if (!line || !line->starts_with(name) || line->size() <= name.size() || (*line)[name.size()] != '\t')
            return std::nullopt;
        return line->substr(name.size() + 1);
    }
    std::string_view Rest() const { return text_.substr(pos_); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::uint64_t StudyBytesHash(std::span<const std::uint8_t> bytes) {
    return HashBytes(bytes);
}

std::string KeptMapFolder() {
    // The journal's folder is the program's state folder.
    return DefaultJournalFolder() + "/maps";
}

std::string KeptMapFile(const std::string& folder, const std::string& canonicalPath) {
    return folder + "/" + FixedHex64Text(TextHash(canonicalPath)) + ".map";
}

std::string FormatKeptMap(const KeptMap& map, const std::string& timeText) {
    std::string rest = "Path\t" + EscapePath(map.Path);
    rest += kCrLf;
    rest += "Length\t" + std::to_string(map.Length);
    rest += kCrLf;
    rest += "Hash\t" + FixedHex64Text(map.Hash);
    rest += kCrLf;
    rest += FormatResultsFile(map.Diagram, FileNamePart(map.Path), timeText);
    std::string out;
    out.reserve(rest.size() + 64);
    out += kMagic;
    out += kCrLf;
    out += "Check\t" + FixedHex64Text(TextHash(rest));
    out += kCrLf;
    out += rest;
    return out;
}

std::optional<KeptMap> ParseKeptMap(std::string_view bytes) {
    HeadReader head(bytes);
    // An absent line compares unequal to the magic, so empty input ends here. Changing the magic
    // makes ReadKeptMap delete the files already kept.
    if (head.Line() != kMagic) return std::nullopt;
    const auto check = head.Field("Check");
    // Must come straight after the Check line, while Rest() still begins at the Path line as it
    // did when the hash was taken. A malformed number yields no value and so never equals the
    // hash.
    if (!check || ParseHex(*check) != TextHash(head.Rest())) return std::nullopt;
    const auto path = head.Field("Path");
    const auto length = head.Field("Length");
    const auto hash = head.Field("Hash");
    if (!path || !length || !hash) return std::nullopt;

    KeptMap map;
    auto unescaped = UnescapePath(*path);
    const auto hashValue = ParseHex(*hash);
    const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), map.Length);
    // The end test refuses trailing characters such as "12x", which from_chars would read as 12.
    if (!unescaped || unescaped->empty() || !hashValue || ec != std::errc() ||
        end != length->data() + length->size() || map.Length < 1 || map.Length > INT32_MAX)
        return std::nullopt;
    auto diagram = ParseResultsFile(head.Rest());
    if (!diagram || !ValidateLoadedMap(*diagram) || diagram->back().Start != map.Length) return std::nullopt;
    map.Path = std::move(*unescaped);
    map.Hash = *hashValue;
    map.Diagram = std::move(*diagram);
    return map;
}

std::int32_t AnsweredSections(const TDiagram& diagram) {
    std::int32_t n = 0;
    // The last entry only marks the end of the map, so its code isn't counted: codes 0, 3, 0, 5
    // give 1. Adding to s instead of subtracting from size() keeps an empty diagram from wrapping
    // around.
    for (std::size_t s = 0; s + 1 < diagram.size(); ++s) n += diagram[s].Code != 0;
    return n;
}

std::optional<KeptMap> ReadKeptMap(const std::string& folder, const std::string& canonicalPath) {
    const std::string file = KeptMapFile(folder, canonicalPath);
    // The extra 65536 bytes leave room for the head lines before a results file of the greatest
    // size.
    const FileContent content = ReadRegularFile(file, kMaxResultsFileSize + 65536);
    if (content.status == FileContent::CannotOpen) return std::nullopt;
    // A failed read says nothing about the content, so the file stays for another try.
    if (content.status == FileContent::ReadFailed) return std::nullopt;
    std::optional<KeptMap> map;
    if (content.status == FileContent::Read)
        map = ParseKeptMap(
            std::string_view(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size()));
    // Reached by content that doesn't parse and by the remaining statuses, for which map was never
    // filled.
    if (!map) {
        ::unlink(file.c_str());
        return std::nullopt;
    }
    // Another file's map under the same name: not ours, and replaced at our next change.
    if (map->Path != canonicalPath) return std::nullopt;
    return map;
}

void WriteKeptMap(const std::string& folder, const KeptMap& map, const std::string& timeText) {
    // Private like the journal beside it.
    MakeFolders(folder, 0700);
    // Needs a name of its own, because the span passed on only points into it.
    const std::string text = FormatKeptMap(map, timeText);
    WriteNewFile(KeptMapFile(folder, map.Path),
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tarvis
