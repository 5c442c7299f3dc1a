#pragma once
// The results file: a section map as text, two header lines for the reader
// and one "Start<TAB>Code" line per entry. Bytes in, bytes out; the window
// does the file access and the boxes.

// lib
#include "sectionmap/section_map.h"

// Std
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvis {

// No results file the program writes is longer: a map of a file of 2^31 - 1
// bytes has at most 2^31 entries of at most "2147483647\t77\r\n" each, beside
// the two header lines.
inline constexpr std::int64_t kMaxResultsFileSize = (std::int64_t{1} << 31) * 15 + 65536;

// UTF-8 text in Windows-1251 when every one of its characters exists there;
// otherwise (or when it is not valid UTF-8) the text as it came.
std::string Utf8ToCp1251(std::string_view utf8);

// The whole file: CRLF line ends, fixed header texts in Windows-1251, the
// study file's name part and the time of the save as given. The name part is
// converted to Windows-1251 like any text; a name with a character outside
// that code page stays as the platform gives it. Control characters in the
// name are written as spaces, since a line break there would shift every
// entry line and leave a file that cannot be loaded.
// The time of day in the locale's own representation (the C library's %X),
// in Windows-1251, as a results file's header holds it.
std::string ResultsTimeText();

std::string FormatResultsFile(const TDiagram& diagram, const std::string& fileNamePart,
                              const std::string& timeText);

// Reads a results file: two lines skipped, then entries until the end of the
// file; every Y is 0. Empty on a failed integer read or fewer than 2 entries.
// Numbers outside 32 bits fail the read; codes keep their low eight bits.
std::optional<TDiagram> ParseResultsFile(std::string_view bytes);

// The same reading, given the file piece by piece as it comes, so that a
// file is never held whole and a wrong one is given up at its first read
// that fails.
class ResultsFileReader {
public:
    // False once the text so far fails the reading, whatever follows.
    bool Add(std::string_view piece);
    // After the last piece: what ParseResultsFile gives the whole text.
    std::optional<TDiagram> Finish();

private:
    enum class Phase { Header0, Header1, EntryStart, Blanks, Run, Rest };
    void LineDone();
    void RunDone();

    Phase phase_ = Phase::Header0;
    bool afterCr_ = false;       // a line's CR read: an LF next belongs to it
    bool secondNumber_ = false;  // the entry's code is read next
    bool failed_ = false;
    std::string run_;
    TDiagram map_;
};

// Loads the results file at path: read piece by piece, no further than its
// first read that fails or than kMaxResultsFileSize; anything but a regular
// file counts as one that cannot be opened.
struct ResultsFileLoad {
    enum Status { Loaded, CannotOpen, Unreadable };
    Status status = Unreadable;
    std::optional<TDiagram> map;
};
ResultsFileLoad LoadResultsFile(const std::string& path);

// False when the first part of a file already makes ParseResultsFile fail,
// whatever follows, so that a file picked by mistake need not be read whole.
bool ResultsFileStartIsReadable(std::string_view firstPart);

// What the layout, the views and the merge rely on and the loader does not
// check: Start[0] = 0, strictly increasing starts (so the end Start > 0) and
// section codes 0..7 (they index the colour table).
bool ValidateLoadedMap(const TDiagram& diagram);

// A current section kept across a load while no study file is open, brought
// within the new map's sections 0 .. n - 2.
std::int32_t ClampCurrentSection(std::int32_t current, const TDiagram& diagram);

}  // namespace tarvis
