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
#include "sectionmap/section_map.h"
// Qt
#include <QObject>
// Std
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvis {

// Why the section map changed; every change passes Session::changeMap.
enum class MapChange {
    Initial,      // a study file was opened: one unexamined section
    Verdict,      // the cycle merged a verdict
    Loaded,       // a results file replaced the map
    Transferred,  // the pattern analyser laid its map over the section map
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
    // For the views alone: they write the bar rows (Y) of the entries as they
    // lay the map out. Its content changes only through changeMap.
    SectionMap& mapForLayout() { return map_; }
    // True while indices are shown and typed in hexadecimal. The reference
    // stays valid for the session's life, for views that read it when they paint.
    const bool& showHex() const { return showHex_; }
    std::int32_t rangeFirst() const { return rangeFirst_; }
    std::int32_t rangeLast() const { return rangeLast_; }
    // The last index a range may reach: the file's last byte, 0 without a file.
    std::int32_t lastIndex() const { return study_.IsOpen() ? study_.Length() - 1 : 0; }
    // The external program and how it is started.
    const ExternalProgramSettings& externalProgram() const { return externalProgram_; }

public:  // operations
    // Opens the study file; on success the map starts afresh, then
    // fileOpened. Refusals come back in the result, I/O errors as exceptions.
    OpenResult openStudyFile(const std::string& path);

    // Every change of the map passes here, so that what happens to the map
    // is seen in one place; mapChanged follows.
    void changeMap(MapChange why, const std::function<void(SectionMap&)>& edit);
    void replaceMap(TDiagram diagram, std::int32_t currentSection, MapChange why);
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
    void mapChanged(tarvis::MapChange why);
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
};

}  // namespace tarvis
