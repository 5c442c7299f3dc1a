// lib
#include "sectionmap/kept_map.h"
#include "sectionmap/kept_map_writer.h"
#include "sectionmap/map_keeper.h"
#include "sectionmap/results_file.h"
#include "core/io_error.h"
#include "tests/core/temp_dir.h"
#include "tests/sectionmap/map_notation.h"

// Std
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tarvis {
namespace {

using test::ParseMap;
using test::PrintMap;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Checks how a section map is kept between runs, from the text of one file up to the keeper that
// offers it again. The first tests format and parse in memory, the next ones read and write in
// temporary folders, and KeptMapWriter is then tried with queued maps and blocked paths. The
// MapKeeper tests use one keeper per run of the program: the first leaves a map in the folder and
// a later one over the same folder offers it. Maps are written as start:code pairs, closed by an
// entry at the file's length.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> AsBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The length of 100 must agree with the start of the last entry, or the parser refuses the
// formatted text.
KeptMap Sample(std::string path = "/games/x.nes") {
    return KeptMap{std::move(path), 100, 0x0123456789abcdefULL, ParseMap("0:0 10:1 20:3 60:0 100:77")};
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // A directory iterator promises no order, so callers only count the names. The conversion to
    // std::string relies on narrow native paths, as on POSIX systems.
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

TEST(KeptMapTest, RoundTripKeepsPathLengthHashAndEntries) {
    // The paths hold what could clash with a line-based format: spaces, a tab, non-ASCII letters,
    // a line break and a control character. The text %41 must stay as it is and not come back as
    // the letter A.
    for (const std::string path :
         {"/games/x.nes", "/с пробелом/и\tтабуляцией/файл.gba", "/odd/a%41\r\nb\x7f.smc"}) {
        const KeptMap kept = Sample(path);
        const auto back = ParseKeptMap(FormatKeptMap(kept, "14:05:09"));
        ASSERT_TRUE(back) << path;
        EXPECT_EQ(back->Path, path);
        EXPECT_EQ(back->Length, 100);
        EXPECT_EQ(back->Hash, 0x0123456789abcdefULL);
        EXPECT_EQ(PrintMap(back->Diagram), "0:0 10:1 20:3 60:0 100:77");
    }
}

// Behind its own lines the file is a results file, loadable as one.
TEST(KeptMapTest, TailIsAResultsFile) {
    const KeptMap kept = Sample();
    const std::string text = FormatKeptMap(kept, "14:05:09");
    // The results part names the file by its last path component and carries the same time, so the
    // tail can be compared byte for byte.
    const std::string results = FormatResultsFile(kept.Diagram, "x.nes", "14:05:09");
    ASSERT_TRUE(text.ends_with(results));
    EXPECT_EQ(PrintMap(*ParseResultsFile(results)), "0:0 10:1 20:3 60:0 100:77");
}

// Any cut and any changed byte is noticed.
TEST(KeptMapTest, TruncatedOrChangedFilesAreRefused) {
    const std::string text = FormatKeptMap(Sample(), "14:05:09");
    // Starts with the empty text and ends one byte short of the whole.
    for (std::size_t n = 0; n < text.size(); ++n)
        EXPECT_FALSE(ParseKeptMap(text.substr(0, n))) << "cut at " << n;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string changed = text;
        // Flipping one bit guarantees a different byte. It turns the digit 0 into 4, for example,
        // so a line can stay well formed and the change must still be noticed.
        changed[i] = static_cast<char>(changed[i] ^ 0x04);
        EXPECT_FALSE(ParseKeptMap(changed)) << "byte " << i << " changed";
    }
    // An extra line at the end counts as damage too, although nothing before it has changed.
    EXPECT_FALSE(ParseKeptMap(text + "0\t0\r\n"));
}

// Whole files that still say something the map cannot be.
TEST(KeptMapTest, MapsTheViewsCannotShowAreRefused) {
    // The formatter writes these maps without complaint and the files are whole, so the refusal
    // has to come from the parser's look at the map itself. In the first case the closing entry is
    // at 90 while the stated length is 100.
    const struct {
        const char* name;
        std::int64_t length;
        const char* map;
    } cases[] = {
        {"end entry not at the length", 100, "0:0 10:1 90:77"},
        {"starts not increasing", 100, "0:0 20:1 20:2 100:77"},
        {"first start not 0", 100, "5:0 20:1 100:77"},
        {"code beyond the colours", 100, "0:0 20:8 100:77"},
        {"one entry", 100, "100:77"},
        {"length 0", 0, "0:0 0:77"},
    };
    for (const auto& c : cases) {
        const KeptMap kept{"/games/x.nes", c.length, 1, ParseMap(c.map)};
        EXPECT_FALSE(ParseKeptMap(FormatKeptMap(kept, "14:05:09"))) << c.name;
    }
}

TEST(KeptMapTest, AnsweredSectionsCountsVerdicts) {
    const struct {
        const char* map;
        std::int32_t answered;
    } cases[] = {{"0:0 100:77", 0}, {"0:1 100:77", 1}, {"0:0 10:1 20:0 30:7 100:0", 2}};
    for (const auto& c : cases) EXPECT_EQ(AnsweredSections(ParseMap(c.map)), c.answered) << c.map;
}

TEST(KeptMapTest, FilesAreNamedAfterThePath) {
    const std::string a = KeptMapFile("/state", "/games/a.nes");
    EXPECT_TRUE(a.starts_with("/state/"));
    EXPECT_TRUE(a.ends_with(".map"));
    // The name must depend on nothing but folder and path, or a later run would not find the map.
    EXPECT_EQ(a, KeptMapFile("/state", "/games/a.nes"));
    EXPECT_NE(a, KeptMapFile("/state", "/games/b.nes"));
}

TEST(KeptMapTest, WriteMakesTheFoldersAndReadGivesItBack) {
    const TempDir dir;
    // Two levels that do not exist yet, so the write has to create the parent as well.
    const std::string folder = dir.File("state") + "/maps";
    WriteKeptMap(folder, Sample(), "14:05:09");
    const auto back = ReadKeptMap(folder, "/games/x.nes");
    ASSERT_TRUE(back);
    EXPECT_EQ(PrintMap(back->Diagram), "0:0 10:1 20:3 60:0 100:77");
    // Nothing but the map itself stays in the folder.
    EXPECT_EQ(FolderNames(folder).size(), 1u);
    // A file without a kept map gives an empty result and no exception.
    EXPECT_FALSE(ReadKeptMap(folder, "/games/other.nes"));
}

TEST(KeptMapTest, UnreadableFileIsRemovedAndAnotherFilesMapKept) {
    const TempDir dir;
    const std::string folder = dir.File("maps");
    std::filesystem::create_directory(folder);
    const std::string file = KeptMapFile(folder, "/games/x.nes");
    const std::string whole = FormatKeptMap(Sample(), "14:05:09");
    // Text in no known form, a map that lost its last three bytes, and an empty file.
    for (const std::string& garbled :
         {std::string("garbage"), whole.substr(0, whole.size() - 3), std::string()}) {
        // Written anew in each round, because the read before it has removed the file.
        WriteFile(file, AsBytes(garbled));
        EXPECT_FALSE(ReadKeptMap(folder, "/games/x.nes"));
        EXPECT_FALSE(std::filesystem::exists(file)) << garbled.size() << " bytes";
    }
    // Another file's map under this file's name (a clash of the names' hash).
    WriteFile(file, AsBytes(FormatKeptMap(Sample("/games/y.nes"), "14:05:09")));
    // The path stored inside the file decides whose map it is, not the file's name.
    EXPECT_FALSE(ReadKeptMap(folder, "/games/x.nes"));
    // This map is whole and belongs to another file, so removing it would lose that file's
    // verdicts.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(KeptMapTest, FailedWriteThrowsAndLeavesThePreviousMap) {
    const TempDir dir;
    const std::string folder = dir.File("maps");
    WriteKeptMap(folder, Sample(), "14:05:09");
    // The bytes are kept to show later that neither failed write touched the map already there.
    const std::string before = AsText(ReadFile(KeptMapFile(folder, "/games/x.nes")));
    // A folder where the map of another file goes.
    std::filesystem::create_directory(KeptMapFile(folder, "/games/y.nes"));
    // The directory just made occupies the place of the map file, so the write cannot finish.
    EXPECT_THROW(WriteKeptMap(folder, Sample("/games/y.nes"), "14:05:09"), IoError);
    // A file where the folder goes.
    WriteFile(dir.File("plain"), {1});
    EXPECT_THROW(WriteKeptMap(dir.File("plain") + "/maps", Sample(), "14:05:09"), IoError);
    EXPECT_EQ(AsText(ReadFile(KeptMapFile(folder, "/games/x.nes"))), before);
    // The two names are the map of x.nes and the directory standing in for that of y.nes. A failed
    // write must leave no partial file beside them.
    EXPECT_EQ(FolderNames(folder).size(), 2u);
}

TEST(KeptMapWriterTest, LatestMapOfEachFileIsWritten) {
    const TempDir dir;
    const std::string folder = dir.File("maps");
    {
        // The inner block ends the writer's life before the last read, which depends on what its
        // destructor writes.
        KeptMapWriter writer(folder);
        // Fifty maps of one file in quick succession. Only the last has to be on the disk after
        // the flush, the one whose section 1 starts at 50.
        for (std::int32_t i = 1; i <= 50; ++i)
            writer.Keep(KeptMap{"/games/x.nes", 100, 7, ParseMap("0:0 " + std::to_string(i) + ":1 100:77")});
        // A map of another file must neither push out the waiting one nor be pushed out by it.
        writer.Keep(KeptMap{"/games/y.nes", 100, 7, ParseMap("0:2 100:77")});
        // Flush returns once the queued maps are dealt with; reading earlier could find an older
        // map or none.
        writer.Flush();
        EXPECT_EQ(PrintMap(ReadKeptMap(folder, "/games/x.nes")->Diagram), "0:0 50:1 100:77");
        EXPECT_EQ(PrintMap(ReadKeptMap(folder, "/games/y.nes")->Diagram), "0:2 100:77");
        EXPECT_FALSE(writer.TakeFailure());
        // Queued just before the writer goes: still written.
        writer.Keep(KeptMap{"/games/x.nes", 100, 7, ParseMap("0:3 100:77")});
    }
    EXPECT_EQ(PrintMap(ReadKeptMap(folder, "/games/x.nes")->Diagram), "0:3 100:77");
}

// Changes handed over as changes, some while a write of the map before them
// runs, give the very map on disk; a change of a map never handed over is
// written nowhere and is no failure.
TEST(KeptMapWriterTest, ChangesGiveTheMapOnDisk) {
    const TempDir dir;
    const std::string folder = dir.File("maps");
    KeptMapWriter writer(folder);
    SectionMap map;
    map.InitialMap(5000);
    writer.Keep(KeptMap{"/games/x.nes", 5000, 7, map.Diagram});
    std::mt19937 rng(3);
    for (int verdict = 0; verdict < 400; ++verdict) {
        const std::int32_t first = std::uniform_int_distribution<std::int32_t>(0, 4999)(rng);
        const std::int32_t last =
            std::min(4999, first + std::uniform_int_distribution<std::int32_t>(0, 60)(rng));
        const MapSplice change = map.MergeVerdict(first, last, static_cast<std::uint8_t>(1 + rng() % 4));
        const auto from = map.Diagram.begin() + static_cast<std::ptrdiff_t>(change.First);
        writer.KeepChange("/games/x.nes", change.First, change.Removed,
                          TDiagram(from, from + static_cast<std::ptrdiff_t>(change.Inserted)));
        if (verdict % 97 == 0) {
            writer.Flush();
            ASSERT_EQ(PrintMap(ReadKeptMap(folder, "/games/x.nes")->Diagram), PrintMap(map.Diagram));
        }
    }
    writer.KeepChange("/games/y.nes", 0, 1, ParseMap("0:4"));
    writer.Flush();
    EXPECT_EQ(PrintMap(ReadKeptMap(folder, "/games/x.nes")->Diagram), PrintMap(map.Diagram));
    EXPECT_FALSE(ReadKeptMap(folder, "/games/y.nes"));
    EXPECT_FALSE(writer.TakeFailure());
}

TEST(KeptMapWriterTest, FailureIsReportedOnceUntilAWriteSucceeds) {
    const TempDir dir;
    WriteFile(dir.File("maps"), {1});  // a file in the folder's place
    KeptMapWriter writer(dir.File("maps"));
    writer.Keep(Sample());
    writer.Flush();
    const auto failure = writer.TakeFailure();
    ASSERT_TRUE(failure);
    // The message is expected to be a sentence with its full stop.
    EXPECT_EQ(failure->back(), '.');
    writer.Keep(Sample());
    writer.Flush();
    // The second write failed for the same reason, but the run of failures has been reported
    // already.
    EXPECT_FALSE(writer.TakeFailure());

    // With the plain file gone the folder can be made and the write succeeds, which ends the run
    // of failures.
    std::filesystem::remove(dir.File("maps"));
    writer.Keep(Sample());
    writer.Flush();
    EXPECT_FALSE(writer.TakeFailure());
    EXPECT_TRUE(ReadKeptMap(dir.File("maps"), "/games/x.nes"));
    // A new run of failures is reported again.
    std::filesystem::create_directory(KeptMapFile(dir.File("maps"), "/games/y.nes"));
    writer.Keep(Sample("/games/y.nes"));
    writer.Flush();
    EXPECT_TRUE(writer.TakeFailure());
}

// Two runs of the program over the same folder.
class MapKeeperTest : public ::testing::Test {
protected:
    // Must stay above folder, whose initialiser calls dir: members are initialised in the order of
    // their declaration.
    TempDir dir;
    std::string folder = dir.File("maps");
    // One hundred bytes, to match the length given to InitialMap in the tests.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(100, 0x5A);

    // A run that opens the file and gives these verdicts.
    void RunWithVerdicts(const std::vector<std::array<std::int32_t, 3>>& verdicts) {
        // The keeper lives only as long as this call, and its end stands for the program's exit.
        // By then the map must be on the disk, since the tests look for it with a new keeper.
        MapKeeper keeper(folder);
        SectionMap map;
        keeper.Opened("/games/x.nes", bytes);
        map.InitialMap(100);
        for (const auto& [first, last, code] : verdicts) {
            // The entries are copied before the merge, as Changed needs the old state to record a
            // step that can be undone.
            const TDiagram before = map.Diagram;
            map.MergeVerdict(first, last, static_cast<std::uint8_t>(code));
            keeper.Changed(before, 0, map);
        }
    }
};

TEST_F(MapKeeperTest, NextRunIsOfferedTheMap) {
    RunWithVerdicts({{10, 19, 1}, {40, 59, 3}});
    MapKeeper keeper(folder);
    const auto offer = keeper.Opened("/games/x.nes", bytes);
    ASSERT_TRUE(offer);
    // The verdicts cover 10 to 19 and 40 to 59, both ends included, which makes two answered
    // sections among five.
    EXPECT_EQ(offer->Answered, 2);
    EXPECT_TRUE(offer->SameBytes);
    EXPECT_EQ(PrintMap(offer->Diagram), "0:0 10:1 20:0 40:3 60:0 100:77");
    // Equal bytes are not enough: the offer is tied to the path.
    EXPECT_FALSE(keeper.Opened("/games/other.nes", bytes));
}

TEST_F(MapKeeperTest, OfferTellsOtherBytesAndSkipsOtherLengthsAndEmptyMaps) {
    RunWithVerdicts({{10, 19, 1}});
    std::vector<std::uint8_t> changed = bytes;
    // Same length, one bit different. The map still fits and is offered, with the difference
    // reported.
    changed[50] ^= 1;
    MapKeeper keeper(folder);
    const auto offer = keeper.Opened("/games/x.nes", changed);
    ASSERT_TRUE(offer);
    EXPECT_FALSE(offer->SameBytes);
    // One byte more, and the kept map no longer ends where the file does.
    EXPECT_FALSE(keeper.Opened("/games/x.nes", std::vector<std::uint8_t>(101, 0x5A)));

    // Every verdict taken back: nothing worth offering.
    {
        MapKeeper run(folder);
        SectionMap map;
        run.Opened("/games/x.nes", bytes);
        map.InitialMap(100);
        const TDiagram before = map.Diagram;
        map.MergeVerdict(10, 19, 1);
        run.Changed(before, 0, map);
        // Undo has to update the kept map as well as the one in memory. RunWithVerdicts and
        // Changed both left a verdict in this folder, which would otherwise be offered below.
        ASSERT_TRUE(run.Undo(map));
        EXPECT_EQ(PrintMap(map.Diagram), "0:0 100:77");
    }
    EXPECT_FALSE(MapKeeper(folder).Opened("/games/x.nes", bytes));
}

TEST_F(MapKeeperTest, OpenDropsTheHistoryAndMapsWithoutFileAreNotKept) {
    MapKeeper keeper(folder);
    SectionMap map;
    // A results load before any file is open.
    map.Replace(ParseMap("0:1 100:77"));
    keeper.Changed(TDiagram{}, 0, map);
    EXPECT_TRUE(keeper.CanUndo());
    keeper.Flush();
    EXPECT_FALSE(std::filesystem::exists(folder));

    keeper.Opened("/games/x.nes", bytes);
    EXPECT_FALSE(keeper.CanUndo());
    map.InitialMap(100);
    const TDiagram before = map.Diagram;
    map.MergeVerdict(0, 9, 2);
    keeper.Changed(before, 0, map);
    EXPECT_TRUE(keeper.CanUndo());
    keeper.Opened("/games/y.nes", bytes);
    EXPECT_FALSE(keeper.CanUndo());
    EXPECT_FALSE(keeper.CanRedo());
    // The first file's map reached the disk although another was opened since.
    EXPECT_TRUE(MapKeeper(folder).Opened("/games/x.nes", bytes));
}

// Verdicts kept as the changes they made, steps taken back and brought again,
// a whole map put in between, and the same file opened again: the next run
// is offered the map of the moment each time.
TEST_F(MapKeeperTest, ChangesReachTheDiskAsTheMapOfTheMoment) {
    MapKeeper keeper(folder);
    SectionMap map;
    keeper.Opened("/games/x.nes", bytes);
    map.InitialMap(100);
    const auto verdict = [&](std::int32_t first, std::int32_t last, std::uint8_t code) {
        const std::int32_t current = map.CurrentSection;
        TDiagram replaced;
        const MapSplice change = map.MergeVerdict(first, last, code, &replaced);
        keeper.Changed(change, std::move(replaced), current, map);
    };
    const auto offered = [&] {
        keeper.Flush();
        const auto offer = MapKeeper(folder).Opened("/games/x.nes", bytes);
        return offer ? PrintMap(offer->Diagram) : std::string("none");
    };
    verdict(10, 19, 1);
    verdict(40, 59, 3);
    EXPECT_EQ(offered(), "0:0 10:1 20:0 40:3 60:0 100:77");
    ASSERT_TRUE(keeper.Undo(map));
    EXPECT_EQ(offered(), "0:0 10:1 20:0 100:77");
    ASSERT_TRUE(keeper.Redo(map));
    verdict(15, 44, 2);
    EXPECT_EQ(offered(), "0:0 10:1 15:2 45:3 60:0 100:77");

    const TDiagram before = map.Diagram;
    map.Replace(ParseMap("0:4 50:5 100:77"));
    keeper.Changed(before, 0, map);
    verdict(60, 69, 6);
    EXPECT_EQ(offered(), "0:4 50:5 60:6 70:5 100:77");

    // Opened again: the writer is handed the whole map before any change of it.
    keeper.Opened("/games/x.nes", bytes);
    map.Replace(ParseMap("0:1 100:77"));
    verdict(0, 49, 2);
    EXPECT_EQ(offered(), "0:2 50:1 100:77");
}

}  // namespace
}  // namespace tarvis
