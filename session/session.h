#pragma once
// The run's shared state between the plain libraries and the windows: the
// study file with its journal and lock, the section map, the number base, the
// range and the settings of the cycle, the external program and the recent
// files. Windows change them only through its operations, every write into
// the study file included, and learn of every change through its signals.

// lib
#include "core/corruption.h"
#include "core/journal.h"
#include "core/section_split.h"
#include "core/study_file.h"
#include "session/external_program.h"
#include "session/recent_files.h"
#include "sectionmap/map_keeper.h"
#include "sectionmap/section_map.h"
// Qt
#include <QObject>
#include <QStringList>
// Std
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tarvis {

// Why the section map changed; every change passes Session::changeMap.
enum class MapChange {
    Initial,      // a study file was opened: one unexamined section
    Verdict,      // the cycle merged a verdict
    Loaded,       // a results file replaced the map
    Transferred,  // the pattern analyser laid its map over the section map
    Undone,       // the last change taken back
    Redone,       // the last change taken back brought again
};

// What the cycle shows the user before asking for the verdict.
struct VerdictQuestion {
    std::string codeSample;  // the range's first bytes, as opened and as on disk now
    std::string reminder;    // empty unless the rule steps values up or down
};

// Whoever runs a cycle: asks the user for the verdict (0 leaves the map as it
// is, 1..7 paints the range) and, optionally, wraps the disk work the user
// waits for (the program shows its busy cursor meanwhile).
struct CycleUser {
    std::function<std::uint8_t(const VerdictQuestion&)> askVerdict;
    std::function<void(const std::function<void()>&)> whileBusy;
};

// How a cycle corrupts its range, as the three groups of the main window set
// it, with all their values (those of a choice not taken as well). They start
// as the core's start settings.
struct CycleSettings {
    static constexpr CorruptionSettings kStart = StartCorruptionSettings();

    // Which bytes of the range change: filter.low .. filter.high, all of
    // them, or those of filter.single alone.
    struct Filter {
        ValueFilter kind = kStart.Filter;
        std::uint8_t low = kStart.ValueLow;
        std::uint8_t high = kStart.ValueHigh;
        std::uint8_t single = 0;
        bool operator==(const Filter&) const = default;
    };
    // What they become.
    struct Rule {
        ReplaceRule kind = kStart.Rule;
        std::uint8_t amount = kStart.Amount;  // up or down by
        std::uint8_t constant = kStart.ConstantValue;
        std::uint8_t sequenceStart = kStart.SequenceStart;
        std::uint8_t sequenceEnd = kStart.SequenceEnd;
        bool operator==(const Rule&) const = default;
    };
    // Every interval-th byte from the range's start, while everyNth.
    bool everyNth = kStart.Interval != 0;
    std::int32_t interval = kStart.Interval;
    Filter filter;
    Rule rule;
    // The range put back after the verdict; moved on after the cycle.
    bool restore = true;
    bool autoAdvance = false;
    bool operator==(const CycleSettings&) const = default;
};

// What the transform takes from the range and the settings.
CorruptionSettings CorruptionOf(IndexRange range, const CycleSettings& settings);

struct CycleResult {
    bool ran = false;                    // false without a file or a way to ask
    std::optional<std::string> refusal;  // the settings' warning; nothing was written
    std::string report;                  // what was done, "\r" between lines
};

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

public:  // data access API
    // The study file, to read; it is written only through the operations below.
    const StudyFile& study() const { return study_; }
    const SectionMap& map() const { return map_; }
    // True while indices are shown and typed in hexadecimal; numberBaseChanged tells each switch.
    bool showHex() const { return showHex_; }
    // The range the next cycle corrupts, inside the file.
    IndexRange range() const { return range_; }
    std::int32_t rangeFirst() const { return range_.first; }
    std::int32_t rangeLast() const { return range_.last; }
    const CycleSettings& cycleSettings() const { return cycleSettings_; }
    // The next cycle's transform over the range.
    CorruptionSettings corruptionSettings() const { return CorruptionOf(range_, cycleSettings_); }
    // The last index a range may reach: the file's last byte, 0 without a file.
    std::int32_t lastIndex() const { return study_.IsOpen() ? study_.Length() - 1 : 0; }
    // The external program and how it is started.
    const ExternalProgramSettings& externalProgram() const { return externalProgram_; }
    // Whether the map has a change to take back or to bring again.
    bool canUndoMapChange() const { return keeper_.CanUndo(); }
    bool canRedoMapChange() const { return keeper_.CanRedo(); }
    // The study files opened last, newest first, kept in the settings file.
    QStringList recentFiles() const { return recentFiles_.Files(); }
    // Where the maps are kept for the next run.
    const std::string& keptMapFolder() const { return keeper_.Folder(); }

public:  // the study file's life
    // Every operation here that writes into the file on disk is followed by
    // fileBytesChanged once it has succeeded; I/O errors come as exceptions.

    // Opens the study file; on success the map starts afresh with no
    // history, the range is kept inside the file, the file heads the recent
    // files, then fileOpened. Refusals come back in the result.
    OpenResult openStudyFile(const std::string& path);
    // True when the file on disk differs from the bytes as opened.
    bool isFileChanged() const { return study_.IsOpen() && study_.IsFileChanged(); }
    // Rewrites the whole file with the bytes as opened; the report of it.
    std::string restoreWholeFile();
    // The user keeps the file as it is on disk: the originals of its
    // corrupted ranges are forgotten. Nothing is written.
    void keepFileAsItIs();
    // Before the file is opened again after another program changed it: the
    // ranges that still hold the program's own bytes get their originals back.
    void putBackOwnBytes();
    // Before the program ends without a question: puts back every range a
    // cycle left corrupted.
    void restoreUnrestoredRanges();
    // The ranges killed runs of the program left corrupted, in every file or
    // in the file at canonicalPath alone (before it is opened): ask decides
    // about each. False when the user put a decision off.
    bool recoverInterruptedCycles(const RecoveryAsker& ask, const std::string* canonicalPath = nullptr);
    // Forgets a recent file, one found gone.
    void forgetRecentFile(const QString& path);

public:  // the map, the range and the settings
    // After an open: the map an earlier run kept for the file, once, when it
    // holds a verdict. Taking it up is the caller's: replaceMap with Loaded.
    std::optional<KeptMapOffer> takeKeptMap() { return std::exchange(keptMap_, std::nullopt); }

    // Every change of the map passes here or mergeVerdict, so that what
    // happens to the map is seen in one place; mapChanged follows. The map
    // before the edit is compared with the map after it to find the change:
    // a verdict goes through mergeVerdict, which knows its change.
    void changeMap(MapChange why, const std::function<void(SectionMap&)>& edit);
    // Paints code (1..7) over first..last, touching only the entries around it.
    void mergeVerdict(std::int32_t first, std::int32_t last, std::uint8_t code);
    void replaceMap(TDiagram diagram, std::int32_t currentSection, MapChange why);
    // Every change but the open's is a step of the map's history and is kept
    // on disk for the next run; these take one back and bring it again (the
    // map only: the file's bytes stay as they are). Nothing happens when
    // there is no such step.
    void undoMapChange();
    void redoMapChange();
    // Why keeping the map on disk failed, once for a run of failures; the
    // map itself is whole in memory.
    std::optional<std::string> takeKeptMapFailure() { return keeper_.TakeWriteFailure(); }
    // Waits until the map kept on disk is the map of the moment.
    void flushKeptMap() { keeper_.Flush(); }
    // Highlights another section; the map itself stays as it is.
    void setCurrentSection(std::int32_t section);

    void switchNumberBase();
    // Kept inside the file: each end between 0 and lastIndex().
    void setRange(std::int32_t first, std::int32_t last);
    void setRange(IndexRange r) { setRange(r.first, r.last); }
    void setCycleSettings(const CycleSettings& settings);
    void setExternalProgram(const ExternalProgramSettings& settings);

    // One cycle over the range with the cycle settings, as runCycle below.
    CycleResult runCycle(const CycleUser& user);
    // One corrupt-and-classify cycle over settings.First .. settings.Last:
    // the transformed range is written (its originals journalled first), the
    // user is asked, the verdict merged, the range restored when asked for,
    // and the report comes back. Every corruption starts from the bytes as
    // opened, so unrestored ones never pile up. An I/O error ends the cycle
    // at the failing step as an exception. fileBytesChanged follows a cycle
    // that wrote.
    CycleResult runCycle(const CorruptionSettings& settings, bool restore, const CycleUser& user);

signals:
    // Another file is open (or the same one again): everything about it is new.
    void fileOpened();
    // The open file's bytes on disk changed: what shows them reads them again.
    void fileBytesChanged();
    // change: which entries of the map changed (MapSplice::IsWhole: all of them).
    void mapChanged(tarvis::MapChange why, tarvis::MapSplice change);
    // What canUndoMapChange and canRedoMapChange say may have changed.
    void mapHistoryChanged();
    void currentSectionChanged();
    // After each answer of the cycle, whether the map changed or not.
    void verdictGiven(std::uint8_t verdict);
    void numberBaseChanged(bool showHex);
    void rangeChanged(std::int32_t first, std::int32_t last);
    void cycleSettingsChanged();
    void externalProgramChanged();
    void recentFilesChanged();

private:
    StudyFile study_;
    SectionMap map_;
    bool showHex_ = true;
    IndexRange range_;
    CycleSettings cycleSettings_;
    ExternalProgramSettings externalProgram_;
    MapKeeper keeper_;
    std::optional<KeptMapOffer> keptMap_;
    RecentFiles recentFiles_;
};

}  // namespace tarvis
