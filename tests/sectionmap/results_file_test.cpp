// lib
#include "core/posix_file.h"
#include "core/study_file.h"
#include "sectionmap/results_file.h"
#include "tests/core/temp_dir.h"
#include "tests/sectionmap/map_notation.h"

// Std
#include <gtest/gtest.h>

#include <string>
// POSIX
#include <unistd.h>

namespace tarvis {
namespace {

using test::ParseMap;
using test::PrintMap;

// The fixed header texts as Windows-1251 bytes.
const std::string kNameHeader1251 =
    "\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xFB \xE0\xED\xE0\xEB\xE8\xE7\xE0 \xEC\xE5\xF2\xEE\xE4\xEE\xEC "
    "\xE7\xE0\xEF\xEE\xE3\xE0\xED\xE8\xE2\xE0\xED\xE8\xFF \xF4\xE0\xE9\xEB\xE0 '";
const std::string kTimeHeader1251 =
    "\xC4\xE0\xED\xED\xE0\xFF \xE7\xE0\xEF\xE8\xF1\xFC \xF1\xEE\xE7\xE4\xE0\xED\xE0 ";
const std::string kTimeTrailer1251 =
    " \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xEE\xE9 \xD2\xE0\xF0\xE2\xE8\xF1 v1.0.";

// Folds the optional result into one string, so that a refused file and a loaded map go through
// the same comparison. "error" can't be mistaken for a map: PrintMap writes nothing but digits,
// signs, colons and spaces, and an empty map would give an empty string.
std::string Loaded(std::string_view bytes) {
    const auto map = ParseResultsFile(bytes);
    return map ? PrintMap(*map) : "error";
}

// Pins the whole file byte for byte: name line, time line, then one "Start, tab, Code" line for
// each entry, the end entry 100:77 included, with CR LF after each line. The time goes in as it
// was passed.
TEST(ResultsFileTest, WritesExampleBytes) {
    const std::string expected = kNameHeader1251 + "x.nes'.\r\n" + kTimeHeader1251 + "14:05:09" +
                                 kTimeTrailer1251 + "\r\n0\t0\r\n10\t1\r\n20\t0\r\n100\t77\r\n";
    EXPECT_EQ(FormatResultsFile(ParseMap("0:0 10:1 20:0 100:77"), "x.nes", "14:05:09"), expected);
}

// A break kept in the name would add a header line, and since the reader skips two lines by count,
// the time line would then be read as numbers. CR and LF are replaced one by one, so "a\r\nb.nes"
// gets two spaces. Some literals are cut in two because a hex escape takes in each hex digit that
// follows: without the cut, the 'e' of "end" would join \x1A.
TEST(ResultsFileTest, NameControlCharactersBecomeSpaces) {
    const struct {
        const char* name;
        const char* written;
    } cases[] = {
        {"a\r\nb.nes", "a  b.nes"},
        {"a\nb", "a b"},
        {"a\rb", "a b"},
        {"tab\there", "tab here"},
        {"\x1A"
         "end",
         " end"},
        // A name of Windows-1251 characters is written in that code page, like
        // the rest of the line; one with any other character stays as the
        // platform gives it, and so does one that is not UTF-8.
        {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0 \xE2\x84\x96"
         "1.gb",
         "\xE8\xE3\xF0\xE0 \xB9"
         "1.gb"},  // игра №1
        {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0 \xCE\xA9.gb",
         "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0 \xCE\xA9.gb"},  // игра Ω
        {"\xD0\xB8\xFF.gb", "\xD0\xB8\xFF.gb"},
    };
    const TDiagram map = ParseMap("0:0 10:1 20:0 100:77");
    for (const auto& c : cases) {
        const std::string bytes = FormatResultsFile(map, c.name, "1:02:03");
        // Takes the first line up to its CR LF. Were the break in "a\r\nb.nes" written out, the
        // line would end behind the 'a' and the comparison would fail.
        EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), kNameHeader1251 + c.written + "'.") << c.written;
        // Such a file still loads back.
        EXPECT_EQ(Loaded(bytes), PrintMap(map)) << c.written;
    }
}

TEST(ResultsFileTest, RoundTrip) {
    const char* maps[] = {
        "0:0 100:77",
        "0:0 10:1 15:5 35:1 100:77",
        "0:7 1:6 2:5 3:4 2147483647:255",
        "-2147483648:0 -5:200 0:1 2:77",
    };
    for (const char* text : maps) {
        const TDiagram map = ParseMap(text);
        const auto loaded = ParseResultsFile(FormatResultsFile(map, "f.bin", "23:59:59"));
        ASSERT_TRUE(loaded.has_value()) << text;
        EXPECT_EQ(PrintMap(*loaded), text);
    }
}

struct LoadCase {
    const char* name;
    std::string body;  // what follows the two header lines
    const char* map;   // "error" for a refused file
};

// GoogleTest calls this to show the parameter; the name is enough to find the row in the table.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultsLoadTest : public testing::TestWithParam<LoadCase> {};

// Puts two header lines before the body, so that each row holds just the part read as numbers.
TEST_P(ResultsLoadTest, Loads) {
    const LoadCase& c = GetParam();
    EXPECT_EQ(Loaded("header one\r\nheader two\r\n" + c.body), c.map);
}

// Has to stay above kLoadCases: both are built at run time, in the order they stand in, and the
// table's rows copy from this string.
const std::string k32Zeros(32, '0');

// An entry is two numbers with any white space between them, line breaks included; the rest of the
// line behind the second is skipped. A code keeps its low byte: 256 gives 0, -1 gives 255, 300
// gives 300 - 256 = 44. Fewer than two entries are refused. White space left behind the last
// line's break reads as one more entry, 0:0. In LongRunSplits the 32 zeros make start 0, the 5
// left over becomes its code, and the 77 is skipped as rest of the line.
const LoadCase kLoadCases[] = {
    {"SavedFile", "0\t0\r\n10\t1\r\n100\t77\r\n", "0:0 10:1 100:77"},
    {"LfLineEnds", "0\t0\n10\t1\n100\t77\n", "0:0 10:1 100:77"},
    {"NoLineBreakAtEnd", "0\t0\r\n100\t77", "0:0 100:77"},
    {"BlankLastLineAddsEntry", "0\t0\r\n100\t77\r\n\r\n", "0:0 100:77 0:0"},
    {"BlanksAfterLastLineAddEntry", "0\t0\r\n100\t77\r\n  \t", "0:0 100:77 0:0"},
    {"HeaderOnly", "", "error"},
    {"OneEntry", "0\t0\r\n", "error"},
    {"WordInLastLine", "0\t0\r\nabc\t77\r\n", "error"},
    {"WordAsLastCode", "0\t0\r\n100\tabc\r\n", "error"},
    {"WordInMiddle", "0\t0\r\nx1\t1\r\n100\t77\r\n", "error"},
    {"CodesKeepLowByte", "0\t256\r\n50\t-1\r\n100\t300\r\n", "0:0 50:255 100:44"},
    {"AnyWhiteSpaceBetween", "0 0\r\n10 \t \t1\r\n   100      77\r\n", "0:0 10:1 100:77"},
    {"NumbersOnSeparateLines", "0\r\n0\r\n100\t77\r\n", "0:0 100:77"},
    {"TextBehindSecondNumber", "0\t0 not examined\r\n100\t77\tend 5 6\r\n", "0:0 100:77"},
    {"SignsAccepted", "+0\t+0\r\n-7\t1\r\n100\t77\r\n", "0:0 -7:1 100:77"},
    {"LoneSign", "0\t0\r\n-\t77\r\n", "error"},
    {"DoubleSign", "0\t0\r\n+-5\t77\r\n", "error"},
    {"NoHexForms", "0\t0\r\n0x10\t77\r\n", "error"},
    {"Int32Limits", "-2147483648\t0\r\n2147483647\t77\r\n", "-2147483648:0 2147483647:77"},
    {"AboveInt32", "0\t0\r\n2147483648\t77\r\n", "error"},
    {"BelowInt32", "-2147483649\t0\r\n100\t77\r\n", "error"},
    // Only 32 characters make one number; the rest is the next one.
    {"LongRunSplits", k32Zeros + "5\t77\r\n100\t77\r\n", "0:5 100:77"},
    {"LongNumberOverflows", "0\t0\r\n" + std::string(33, '1') + "\t77\r\n", "error"},
    {"RunOf32Digits", k32Zeros + "\t0\r\n100\t77\r\n", "0:0 100:77"},
};

// The row names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ResultsLoadTest, testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The header is passed over by counting two line ends, be they CR LF or a lone CR, so "1\t2" and
// "3\t4" there don't turn into entries. A file that ends within the header has no entries and is
// refused.
TEST(ResultsFileTest, HeaderLinesAreSkippedWhateverTheyHold) {
    const struct {
        const char* what;
        std::string file;
        const char* map;
    } cases[] = {
        {"numbers in the header", "1\t2\r\n3\t4\r\n0\t0\r\n5\t77\r\n", "0:0 5:77"},
        {"empty header lines", "\r\n\r\n0\t0\r\n5\t77\r\n", "0:0 5:77"},
        {"lone CR line ends", "h1\rh2\r0\t0\r5\t77\r", "0:0 5:77"},
        {"non-text header bytes", "\xFF\xFE\x01\r\n\x80\r\n0\t0\r\n5\t77\r\n", "0:0 5:77"},
        {"one header line only", "header\r\n", "error"},
        {"empty file", "", "error"},
    };
    for (const auto& c : cases) EXPECT_EQ(Loaded(c.file), c.map) << c.what;
}

// The conversion is all or nothing: one character outside the code page, or a broken sequence,
// returns the whole text unchanged, not a mix of two encodings. The tab passes through here;
// turning control characters into spaces is left to FormatResultsFile.
TEST(ResultsFileTest, Cp1251Encoding) {
    const struct {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"\xD0\x90\xD0\xAF\xD0\xB0\xD1\x8F", "\xC0\xDF\xE0\xFF"},  // А Я а я
        {"\xD0\x81\xD1\x91", "\xA8\xB8"},                          // Ё ё
        {"v1.0 '\t", "v1.0 '\t"},
        {"\xE2\x82\xAC\xE2\x84\x96\xD0\x8E", "\x88\xB9\xA1"},  // € № Ў
        {"\xCE\xA9", "\xCE\xA9"},                              // Ω is not in the code page
        {"\xD0\x90\xCE\xA9", "\xD0\x90\xCE\xA9"},              // nor is a text that holds it
        {"a\xD0", "a\xD0"},                                    // a cut sequence stays as it came
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
}

// A usable map has at least two entries, begins at 0, has strictly rising starts and codes of at
// most 7 in its sections. The end entry's code is free: 77 and 255 both pass there, while 8 or 255
// in a section fails.
TEST(ResultsFileTest, ValidateLoadedMap) {
    const struct {
        const char* map;
        bool valid;
    } cases[] = {
        {"0:0 100:77", true},
        {"0:7 50:1 100:255", true},
        {"0:1 50:1 100:77", true},  // equal neighbours: the next merge joins them
        {"0:0", false},
        {"", false},
        {"1:0 100:77", false},
        {"0:0 50:1 50:2 100:77", false},
        {"0:0 60:1 50:2 100:77", false},
        {"0:0 0:77", false},
        {"0:0 -5:77", false},
        {"0:8 100:77", false},
        {"0:0 50:255 100:77", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidateLoadedMap(ParseMap(c.map)), c.valid) << c.map;
}

// Four entries make three sections, as the last entry just marks the end. The highest valid index
// is therefore 4 - 2 = 2, and 3, which would name the end entry, comes down to 2.
TEST(ResultsFileTest, ClampCurrentSection) {
    const TDiagram three = ParseMap("0:0 10:1 20:0 30:77");
    const struct { std::int32_t current, clamped; } cases[] = {{0, 0}, {2, 2}, {3, 2}, {1000, 2}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(ClampCurrentSection(c.current, three), c.clamped) << c.current;
}

}  // namespace
// Judges a file by its first part. False means that no continuation could make it loadable; true
// merely means that nothing has ruled it out yet. "abc" followed by a tab is complete and no
// number, so it is refused at once.
TEST(ResultsFileTest, AStartThatCannotBeReadIsKnownAtOnce) {
    const struct {
        const char* start;
        bool readable;
    } cases[] = {
        {"", true},
        {"header only, no break yet", true},
        {"h\r\nh\r\n0\t0\r\n100\t77\r\n", true},
        {"h\r\nh\r\n0\t0\r\nabc\t1\r\n", false},
        {"\x7F"
         "ELF\x02\x01\r\n\x01\x02\r\n\xC0\xDE\x01\xFA\xCE\r\n",
         false},
        // A run the part cuts off may go on as a number in the file.
        {"h\r\nh\r\n0\t0\r\n12", true},
        {"h\r\nh\r\n0\t0\r\n12abc", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsFileStartIsReadable(c.start), c.readable) << c.start;
        // Never stricter than reading the whole.
        if (!c.readable) {
            // Holds in one direction only: an empty start counts as readable, yet an empty file is
            // refused by ParseResultsFile.
            EXPECT_FALSE(ParseResultsFile(c.start)) << c.start;
        }
    }
}

// Read piece by piece, cut anywhere, the text reads as it does whole: a
// line break, a number or a CR LF split between two pieces is the same.
TEST(ResultsFileTest, ReadInPiecesAsWhole) {
    const char* texts[] = {
        "h\r\nh\r\n0\t0\r\n10\t1\r\n20\t0\r\n100\t77\r\n",
        "h\rh\n0 0\r10\t1\n\n\n20\n\n0\r\n100\t77",
        "h\r\nh\r\n0\t0\r\n100\t77\r\n   ",
        "h\r\nh\r\n0\t0\r\n100",
        "h\r\nh\r\n0\t0\r\n1234567890123456789012345678901234567\t1\r\n",
        "h\r\nh\r\n-5\t300 rest of the line\r\n+7\t-1\r\n",
        "h\r\nh\r\n0\t0\r\nabc\t1\r\n100\t77\r\n",
        "h\r\nh\r\n0\t0\r\n2147483648\t1\r\n",
        "\r\n\r\n",
    };
    for (const std::string text : texts) {
        const std::string whole = Loaded(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            for (std::size_t second = cut; second <= text.size(); second += 3) {
                ResultsFileReader reader;
                reader.Add(std::string_view(text).substr(0, cut));
                reader.Add(std::string_view(text).substr(cut, second - cut));
                reader.Add(std::string_view(text).substr(second));
                const auto map = reader.Finish();
                ASSERT_EQ(map ? PrintMap(*map) : "error", whole)
                    << text << " cut at " << cut << ", " << second;
            }
        }
    }
}

// A huge file picked by mistake whose first part reads as entries: the load
// stops at its first line that is none, without reading the rest.
TEST(ResultsFileTest, AHugeFileIsGivenUpAtItsFirstLineThatIsNoEntry) {
    testing_support::TempDir dir;
    const std::string path = dir.File("huge.bin");
    std::string text = "header\r\nheader\r\n";
    for (int i = 0; i < 40000; ++i) text += std::to_string(i) + "\t1\r\n";
    text +=
        "\x7F"
        "ELF\x02\x01\r\n";
    testing_support::WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    // The rest of a gigabyte as a hole: no disk is spent on it, but read whole
    // it would cost that much memory and time.
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{1} << 30), 0);
    fault_injection::EndProcessAtCall(0, false, 0);
    const ResultsFileLoad load = LoadResultsFile(path);
    EXPECT_EQ(load.status, ResultsFileLoad::Unreadable);
    EXPECT_FALSE(load.map);
    EXPECT_LE(fault_injection::BytesReadSinceArmed(), static_cast<std::int64_t>(2 * kReadPieceSize));

    // The same file cut just before that line loads, however long it is.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() - 9)), 0);
    const ResultsFileLoad whole = LoadResultsFile(path);
    ASSERT_EQ(whole.status, ResultsFileLoad::Loaded);
    EXPECT_EQ(whole.map.value_or(TDiagram{}).size(), 40000u);
    EXPECT_EQ(LoadResultsFile(dir.File("missing")).status, ResultsFileLoad::CannotOpen);
    EXPECT_EQ(LoadResultsFile(dir.File("")).status, ResultsFileLoad::CannotOpen);
}

}  // namespace tarvis
