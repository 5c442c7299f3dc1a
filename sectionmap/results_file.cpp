// lib
#include "sectionmap/results_file.h"
#include "core/number_text.h"

// Std
#include <ctime>
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
// POSIX
#include <iconv.h>

namespace tarvis {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kNameHeader = "Результы анализа методом запоганивания файла '";
constexpr std::string_view kTimeHeader = "Данная запись создана ";
constexpr std::string_view kTimeTrailer = " программой Тарвис v1.0.";

// Longest run of non-blank characters taken as one number; a longer run
// leaves its rest for the next read.
constexpr std::size_t kMaxNumberChars = 32;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// A cursor over the file text with the reads of a text file.
class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // Moves past the next line break (CR LF, LF or a lone CR) or to the end.
    void SkipLine() {
        while (!AtEnd()) {
            const char c = text_[pos_++];
            if (c == '\n') return;
            if (c == '\r') {
                if (!AtEnd() && text_[pos_] == '\n') ++pos_;
                return;
            }
        }
    }

    // Skips blanks and line breaks, then reads one run as a signed decimal.
    // At the end of the file the value is 0 and the read succeeds.
    std::int32_t ReadInteger(bool& failed) {
        while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
        const std::size_t begin = pos_;
        while (!AtEnd() && !IsBlank(text_[pos_]) && pos_ - begin < kMaxNumberChars) ++pos_;
        std::string_view run = text_.substr(begin, pos_ - begin);
        if (run.empty()) return 0;

        // One optional sign, then decimal digits only.
        const bool negative = run.front() == '-';
        if (negative || run.front() == '+') run.remove_prefix(1);
        const bool allDigits =
            !run.empty() && std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
        std::int64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), magnitude);
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (!allDigits || ec != std::errc() || end != run.data() + run.size() || value < INT32_MIN ||
            value > INT32_MAX) {
            failed = true;
            return 0;
        }
        return static_cast<std::int32_t>(value);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
    const iconv_t cd = ::iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        return std::string(utf8);
    // Every character takes at least one byte in UTF-8 and exactly one in Windows-1251.
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    // A character outside the code page or a broken sequence: the text as it came.
    if (result != 0 || inLeft != 0) return std::string(utf8);
    out.resize(out.size() - outLeft);
    return out;
}

std::string ResultsTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%X", &local);
    return Utf8ToCp1251(std::string_view(buf, n));
}

std::string FormatResultsFile(const TDiagram& diagram, const std::string& fileNamePart,
                              const std::string& timeText) {
    std::string name;
    name.reserve(fileNamePart.size());
    for (const char c : fileNamePart) name += IsBlank(c) && c != ' ' ? ' ' : c;
    std::string out = Utf8ToCp1251(kNameHeader);
    out += Utf8ToCp1251(name);
    out += "'.";
    out += kCrLf;
    out += Utf8ToCp1251(kTimeHeader);
    out += timeText;
    out += Utf8ToCp1251(kTimeTrailer);
    out += kCrLf;
    for (const TDiagramEntry& e : diagram) {
        out += DecimalText(e.Start);
        out += '\t';
        out += DecimalText(e.Code);
        out += kCrLf;
    }
    return out;
}

namespace {

// Entries until the end or, with stopAtFailure, the first failed read.
TDiagram ParseEntries(std::string_view bytes, bool& failed, bool stopAtFailure) {
    TextReader reader(bytes);
    reader.SkipLine();
    reader.SkipLine();
    TDiagram map;
    while (!reader.AtEnd() && !(stopAtFailure && failed)) {
        TDiagramEntry& e = map.emplace_back();
        e.Start = reader.ReadInteger(failed);
        e.Code = static_cast<std::uint8_t>(static_cast<std::uint32_t>(reader.ReadInteger(failed)) & 0xFFu);
        reader.SkipLine();
    }
    return map;
}

}  // namespace

std::optional<TDiagram> ParseResultsFile(std::string_view bytes) {
    bool failed = false;
    TDiagram map = ParseEntries(bytes, failed, false);
    if (failed || map.size() < 2) return std::nullopt;
    return map;
}

bool ResultsFileStartIsReadable(std::string_view firstPart) {
    // Up to its last line break the part reads as the whole file does: no
    // run of characters is cut, and a failed read there fails the whole.
    const auto lastBreak = firstPart.find_last_of("\r\n");
    if (lastBreak == std::string_view::npos) return true;
    bool failed = false;
    ParseEntries(firstPart.substr(0, lastBreak + 1), failed, true);
    return !failed;
}

bool ValidateLoadedMap(const TDiagram& diagram) {
    if (diagram.size() < 2 || diagram.front().Start != 0) return false;
    for (std::size_t i = 1; i < diagram.size(); ++i) {
        if (diagram[i].Start <= diagram[i - 1].Start) return false;
    }
    return std::all_of(diagram.begin(), diagram.end() - 1,
                       [](const TDiagramEntry& e) { return e.Code < SectionColors.size(); });
}

std::int32_t ClampCurrentSection(std::int32_t current, const TDiagram& diagram) {
    const auto last = static_cast<std::int32_t>(diagram.size()) - 2;
    return std::clamp(current, 0, std::max(last, 0));
}

}  // namespace tarvis
