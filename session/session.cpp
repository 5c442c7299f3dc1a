#include "session/session.h"

// lib
#include "core/code_sample.h"
#include "core/cycle_text.h"
#include "session/settings_file.h"
// Qt
#include <QFile>

namespace tarvis {

namespace {

void Busy(const CycleUser& user, const std::function<void()>& work) {
    if (user.whileBusy)
        user.whileBusy(work);
    else
        work();
}

}  // namespace

Session::Session(QObject* parent) : QObject(parent), recentFiles_(SettingsFilePath()) {}

Session::~Session() = default;

OpenResult Session::openStudyFile(const std::string& path) {
    OpenResult result = study_.OpenStudyFile(path);
    if (!result.ok()) return result;
    // The previous file's history goes; its last map is on its way to the disk.
    keptMap_ = keeper_.Opened(CanonicalPath(path), study_.OriginalBytes);
    changeMap(MapChange::Initial, [this](SectionMap& m) { m.InitialMap(study_.Length()); });
    recentFiles_.Add(QFile::decodeName(QByteArray::fromStdString(path)));
    emit fileOpened();
    emit mapHistoryChanged();
    return result;
}

void Session::changeMap(MapChange why, const std::function<void(SectionMap&)>& edit) {
    if (why == MapChange::Initial) {
        // A new file's map, with no history: every entry is new.
        const std::size_t before = map_.Diagram.size();
        edit(map_);
        emit mapChanged(why, MapSplice::Whole(before, map_.Diagram.size()));
        return;
    }
    const TDiagram before = map_.Diagram;
    const std::int32_t current = map_.CurrentSection;
    edit(map_);
    const MapSplice change = keeper_.Changed(before, current, map_);
    emit mapChanged(why, change);
    emit mapHistoryChanged();
}

void Session::mergeVerdict(std::int32_t first, std::int32_t last, std::uint8_t code) {
    const std::int32_t current = map_.CurrentSection;
    TDiagram replaced;
    const MapSplice change = map_.MergeVerdict(first, last, code, &replaced);
    keeper_.Changed(change, std::move(replaced), current, map_);
    emit mapChanged(MapChange::Verdict, change);
    emit mapHistoryChanged();
}

void Session::undoMapChange() {
    MapSplice change;
    if (!keeper_.Undo(map_, &change)) return;
    emit mapChanged(MapChange::Undone, change);
    emit mapHistoryChanged();
}

void Session::redoMapChange() {
    MapSplice change;
    if (!keeper_.Redo(map_, &change)) return;
    emit mapChanged(MapChange::Redone, change);
    emit mapHistoryChanged();
}

void Session::replaceMap(TDiagram diagram, std::int32_t currentSection, MapChange why) {
    changeMap(why, [&](SectionMap& m) {
        m.Replace(std::move(diagram));
        m.CurrentSection = currentSection;
    });
}

void Session::setCurrentSection(std::int32_t section) {
    if (section == map_.CurrentSection) return;
    map_.CurrentSection = section;
    emit currentSectionChanged();
}

void Session::switchNumberBase() {
    showHex_ = !showHex_;
    emit numberBaseChanged(showHex_);
}

void Session::setRange(std::int32_t first, std::int32_t last) {
    if (first == rangeFirst_ && last == rangeLast_) return;
    rangeFirst_ = first;
    rangeLast_ = last;
    emit rangeChanged(first, last);
}

void Session::setExternalProgram(const ExternalProgramSettings& settings) {
    if (settings == externalProgram_) return;
    externalProgram_ = settings;
    emit externalProgramChanged();
}

CycleResult Session::runCycle(const CorruptionSettings& settings, bool restore, const CycleUser& user) {
    if (!study_.IsOpen() || !user.askVerdict) return {};
    if (auto refusal = ValidateSettings(settings)) return {true, std::move(refusal), {}};
    const std::int32_t length = settings.Last - settings.First + 1;

    Busy(user, [&] { study_.CorruptRange(settings, ProcessRandom()); });

    // The question shows what is on disk now.
    const bool stepsValues = settings.Rule == ReplaceRule::Increase || settings.Rule == ReplaceRule::Decrease;
    const VerdictQuestion question{
        CodeSample(study_, settings.First, length, 24),
        stepsValues ? ReminderText(settings.ValueLow, settings.ValueHigh) : std::string()};
    const std::uint8_t verdict = user.askVerdict(question);
    if (verdict != 0) mergeVerdict(settings.First, settings.Last, verdict);
    emit verdictGiven(verdict);

    if (restore) Busy(user, [&] { study_.RestoreRange(settings.First, length); });

    const std::optional<std::int32_t> interval =
        settings.Step != 0 ? std::optional<std::int32_t>(settings.Step) : std::nullopt;
    return {true, std::nullopt, CorruptionReport(settings.First, settings.Last, showHex_, interval, restore)};
}

}  // namespace tarvis
