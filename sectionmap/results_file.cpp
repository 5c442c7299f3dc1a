// lib
#include "sectionmap/results_file.h"
#include "core/number_text.h"
#include "core/study_file.h"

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

// One run of characters as a signed decimal: one optional sign, then
// decimal digits only, within 32 bits.
bool RunValue(std::string_view run, std::int32_t& value) {
    const bool negative = !run.empty() && run.front() == '-';
    if (negative || (!run.empty() && run.front() == '+')) run.remove_prefix(1);
    const bool allDigits =
        !run.empty() && std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), magnitude);
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (!allDigits || ec != std::errc() || end != run.data() + run.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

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

// The reads of a text file, one character at a time: two lines skipped,
// then for each entry two numbers (each after any blanks and line breaks,
// a run of at most 32 other characters; nothing at the end of the file reads
// as 0) and the rest of the line.
bool ResultsFileReader::Add(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size() && !failed_;) {
        const char c = piece[i];
        switch (phase_) {
            case Phase::Header0:
            case Phase::Header1:
            case Phase::Rest:
                // Past the next line break: CR LF, LF or a lone CR.
                if (afterCr_) {
                    afterCr_ = false;
                    if (c == '\n') ++i;
                    LineDone();
                    continue;
                }
                ++i;
                if (c == '\n') {
                    LineDone();
                } else if (c == '\r') {
                    afterCr_ = true;
                }
                continue;
            case Phase::EntryStart:
                map_.emplace_back();
                phase_ = Phase::Blanks;
                continue;
            case Phase::Blanks:
                if (IsBlank(c)) {
                    ++i;
                    continue;
                }
                run_.clear();
                phase_ = Phase::Run;
                continue;
            case Phase::Run:
                if (IsBlank(c)) {
                    RunDone();
                    continue;
                }
                run_ += c;
                ++i;
                if (run_.size() == kMaxNumberChars) RunDone();
                continue;
        }
    }
    return !failed_;
}

void ResultsFileReader::LineDone() {
    phase_ = phase_ == Phase::Header0 ? Phase::Header1 : Phase::EntryStart;
}

void ResultsFileReader::RunDone() {
    std::int32_t value = 0;
    if (!run_.empty() && !RunValue(run_, value)) failed_ = true;
    TDiagramEntry& e = map_.back();
    if (!secondNumber_) {
        e.Start = value;
        secondNumber_ = true;
        phase_ = Phase::Blanks;
    } else {
        e.Code = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
        secondNumber_ = false;
        phase_ = Phase::Rest;
    }
    run_.clear();
}

std::optional<TDiagram> ResultsFileReader::Finish() {
    // The end of the file ends a number as a blank would; a number not
    // begun reads as 0.
    while (!failed_ && (phase_ == Phase::Blanks || phase_ == Phase::Run)) RunDone();
    if (failed_ || map_.size() < 2) return std::nullopt;
    return std::move(map_);
}

std::optional<TDiagram> ParseResultsFile(std::string_view bytes) {
    ResultsFileReader reader;
    reader.Add(bytes);
    return reader.Finish();
}

bool ResultsFileStartIsReadable(std::string_view firstPart) {
    // Up to its last line break the part reads as the whole file does: no
    // run of characters is cut, and a failed read there fails the whole.
    const auto lastBreak = firstPart.find_last_of("\r\n");
    if (lastBreak == std::string_view::npos) return true;
    ResultsFileReader reader;
    return reader.Add(firstPart.substr(0, lastBreak + 1));
}

ResultsFileLoad LoadResultsFile(const std::string& path) {
    ResultsFileReader reader;
    const FileContent::Status status =
        ReadRegularFileInPieces(path, kMaxResultsFileSize, [&](std::span<const std::uint8_t> piece) {
            return reader.Add(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        });
    if (status == FileContent::CannotOpen) return {ResultsFileLoad::CannotOpen, std::nullopt};
    if (status != FileContent::Read) return {ResultsFileLoad::Unreadable, std::nullopt};
    std::optional<TDiagram> map = reader.Finish();
    if (!map) return {ResultsFileLoad::Unreadable, std::nullopt};
    return {ResultsFileLoad::Loaded, std::move(map)};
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
