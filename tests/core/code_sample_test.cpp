// lib
#include "core/code_sample.h"
#include "core/io_error.h"
#include "temp_dir.h"
// Std
#include <filesystem>
#include <string>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;
using namespace tarvis::testing_support;

namespace {

// A line shows up to two context bytes, a mark at start, then count bytes with a second mark
// markerOffset bytes after the first.
struct SampleCase {
    const char* name;
    std::int32_t start, markerOffset, count;
    bool changeDisk;  // offsets 4 and 5 hold 45 56 on disk
    const char* upper;
    const char* lower;  // nullptr: same as upper
};

// Missing context is padded so that the first mark keeps its column: at start 0 five spaces
// replace "XX XX", at start 1 three spaces precede "00". A second mark needs a shown byte after
// it, so an offset equal to count, or past the clipped end, adds none.
const SampleCase kSampleCases[] = {
    {"OpenCommand", 0, 12, 12, false, "     |00 11 22 33 44 55 66 77 88 99 AA BB", nullptr},
    {"ChangedBytesOnLowerLine", 4, 3, 12, true, "22 33|44 55 66|77 88 99 AA BB CC DD EE FF",
     "22 33|45 56 66|77 88 99 AA BB CC DD EE FF"},
    {"OneContextByte", 1, 2, 12, false, "   00|11 22|33 44 55 66 77 88 99 AA BB CC", nullptr},
    {"ClippedAtEndOfFile", 14, 5, 12, false, "CC DD|EE FF", nullptr},
    {"EmptyRangeMarksTheStartTwice", 4, 0, 3, false, "22 33|44 55 66", nullptr},
    {"EndMarkAfterLastShownByte", 4, 2, 3, false, "22 33|44 55|66", nullptr},
    {"MarkerOffsetOfCountAddsNoMark", 4, 3, 3, false, "22 33|44 55 66", nullptr},
    // Outside the preconditions: clipped, never marked or read outside.
    {"NegativeMarkerOffsetAddsNoMark", 4, -1, 3, false, "22 33|44 55 66", nullptr},
    {"HugeNegativeMarkerOffset", 4, INT32_MIN, 3, false, "22 33|44 55 66", nullptr},
    {"StartAtEndShowsOnlyContext", 16, 0, 12, false, "EE FF", nullptr},
    {"StartBeyondEndShowsOnlyContext", 1000, 5, 12, false, "EE FF", nullptr},
    {"NegativeStartTakenAsZero", -7, 1, 2, false, "     |00|11", nullptr},
    {"ZeroCountShowsNoByte", 4, 0, 0, true, "22 33", nullptr},
    {"NegativeCountShowsNoByte", 0, 0, -5, false, "     ", nullptr},
};

// GoogleTest finds this by argument lookup and prints the name of a failing case instead of its
// raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.name;
}

class CodeSampleTest : public testing::TestWithParam<SampleCase> {
protected:
    // Each case gets its own freshly written and opened file, so changes and removals on disk do
    // not carry over.
    void SetUp() override {
        WriteFile(path_, opened_);
        ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    }

    // The order of these members matters: path_ is initialised from dir_, so dir_ has to be
    // declared first.
    TempDir dir_;
    std::string path_ = dir_.File("sample.bin");
    std::vector<std::uint8_t> opened_ = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    StudyFile file_;
};

TEST_P(CodeSampleTest, ShowsOpenedAboveDisk) {
    const SampleCase& c = GetParam();
    // Only the disk is changed, so the upper line keeps 44 55 while the lower one reads 45 56.
    if (c.changeDisk) file_.CorruptRange(4, std::vector<std::uint8_t>{0x45, 0x56});
    const std::string lower = c.lower ? c.lower : c.upper;
    EXPECT_EQ(CodeSample(file_, c.start, c.markerOffset, c.count), c.upper + std::string("\r\n") + lower);
    // The upper line alone comes from the bytes as opened, with the file on disk gone.
    std::filesystem::remove(path_);
    EXPECT_EQ(OpenedSampleLine(file_, c.start, c.markerOffset, c.count), c.upper);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeSampleTest, testing::ValuesIn(kSampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodeSampleTest, RestoredRangeShowsEqualLines) {
    file_.CorruptRange(4, std::vector<std::uint8_t>{0x45});
    const std::string changed = CodeSample(file_, 4, 1, 12);
    file_.RestoreRange(4, 1);
    const std::string restored = CodeSample(file_, 4, 1, 12);
    // The text up to '\r' is the upper line and the text after '\n' the lower. They must differ
    // first, or their equality after the restore would prove nothing.
    EXPECT_NE(changed.substr(0, changed.find('\r')), changed.substr(changed.find('\n') + 1));
    EXPECT_EQ(restored.substr(0, restored.find('\r')), restored.substr(restored.find('\n') + 1));
}

TEST_F(CodeSampleTest, DiskFailuresProduceNoText) {
    // The file was opened with 16 bytes, so the sample still asks for 12 from offset 1 while only
    // 3 are left on disk.
    WriteFile(path_, {0x00, 0x11, 0x22});
    try {
        CodeSample(file_, 1, 1, 12);
        FAIL() << "a shortened file was read";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Description(), "Read beyond end of file.");
    }
    std::filesystem::remove(path_);
    try {
        CodeSample(file_, 0, 1, 1);
        FAIL() << "a removed file was read";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Description(), "File not found.");
    }
}

TEST(CodeSampleWidthTest, ThirtySixBytesFillTheLongestLine) {
    TempDir dir;
    const std::string path = dir.File("wide.bin");
    WriteFile(path, std::vector<std::uint8_t>(40, 0x5A));
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path).ok());
    const std::string sample = CodeSample(file, 2, 36, 36);
    const auto cr = sample.find("\r\n");
    // Two context bytes and 36 sample bytes make 38 pairs of digits, 76 characters, with 37
    // separators between them: 113. The marker offset equals count and adds no mark. The second
    // check also shows that no line break follows the lower line.
    EXPECT_EQ(cr, 113u);
    EXPECT_EQ(sample.size() - cr - 2, 113u);
}

}  // namespace
