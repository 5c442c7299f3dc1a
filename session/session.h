#pragma once
// The run's shared state between the plain libraries and the windows: the
// study file with its journal and lock, the section map, the number base, the
// range being edited and the external program. Windows change the map, the
// number base and the range only through its operations and learn of every
// change through its signals.

// lib
#include "core/corruption.h"
#include "core/study_file.h"
#include "session/external_program.h"
#include "session/recent_files.h"
#include "sectionmap/map_keeper.h"
#include "sectionmap/section_map.h"
// Qt
#include <QObject>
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
    const StudyFile& study() const { return study_; }
    // The journal and the records of the open file, for the recovery questions.
    StudyFile& study() { return study_; }
    const SectionMap& map() const { return map_; }
    // True while indices are shown and typed in hexadecimal; numberBaseChanged tells each switch.
    bool showHex() const { return showHex_; }
    std::int32_t rangeFirst() const { return rangeFirst_; }
    std::int32_t rangeLast() const { return rangeLast_; }
    // The last index a range may reach: the file's last byte, 0 without a file.
    std::int32_t lastIndex() const { return study_.IsOpen() ? study_.Length() - 1 : 0; }
    // The external program and how it is started.
    const ExternalProgramSettings& externalProgram() const { return externalProgram_; }
    // Whether the map has a change to take back or to bring again.
    bool canUndoMapChange() const { return keeper_.CanUndo(); }
    bool canRedoMapChange() const { return keeper_.CanRedo(); }
    // The study files opened last, newest first, kept in the settings file.
    RecentFiles& recentFiles() { return recentFiles_; }
    // Where the maps are kept for the next run.
    const std::string& keptMapFolder() const { return keeper_.Folder(); }

public:  // operations
    // Opens the study file; on success the map starts afresh with no
    // history, the file heads the recent files, then fileOpened. Refusals
    // come back in the result, I/O errors as exceptions.
    OpenResult openStudyFile(const std::string& path);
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
    void setRange(std::int32_t first, std::int32_t last);
    void setExternalProgram(const ExternalProgramSettings& settings);

    // One corrupt-and-classify cycle over settings.First .. settings.Last:
    // the transformed range is written (its originals journalled first), the
    // user is asked, the verdict merged, the range restored when asked for,
    // and the report comes back. Every corruption starts from the bytes as
    // opened, so unrestored ones never pile up. An I/O error ends the cycle
    // at the failing step as an exception.
    CycleResult runCycle(const CorruptionSettings& settings, bool restore, const CycleUser& user);

signals:
    void fileOpened();
    // change: which entries of the map changed (MapSplice::IsWhole: all of them).
    void mapChanged(tarvis::MapChange why, tarvis::MapSplice change);
    // What canUndoMapChange and canRedoMapChange say may have changed.
    void mapHistoryChanged();
    void currentSectionChanged();
    // After each answer of the cycle, whether the map changed or not.
    void verdictGiven(std::uint8_t verdict);
    void numberBaseChanged(bool showHex);
    void rangeChanged(std::int32_t first, std::int32_t last);
    void externalProgramChanged();

private:
    StudyFile study_;
    SectionMap map_;
    bool showHex_ = true;
    std::int32_t rangeFirst_ = 0;
    std::int32_t rangeLast_ = 0;
    ExternalProgramSettings externalProgram_;
    MapKeeper keeper_;
    std::optional<KeptMapOffer> keptMap_;
    RecentFiles recentFiles_;
};

}  // namespace tarvis
