#include "session/session.h"

// lib
#include "core/code_sample.h"
#include "core/cycle_text.h"
#include "session/path_text.h"
#include "session/settings_file.h"
// Qt
#include <QFile>
// Std
#include <algorithm>

namespace tarvis {

namespace {

// whileBusy has to run the work before it returns: the work captures the caller's locals by
// reference, and the next step counts on the disk being written.
void Busy(const CycleUser& user, const std::function<void()>& work) {
    if (user.whileBusy)
        user.whileBusy(work);
    else
        work();
}

std::int32_t Clamp(std::int32_t v, std::int32_t last) {
    return std::clamp(v, 0, std::max(last, 0));
}

}  // namespace

CorruptionSettings CorruptionOf(IndexRange range, const CycleSettings& settings) {
    CorruptionSettings s{};
    s.First = range.first;
    s.Last = range.last;
    s.Interval = settings.everyNth ? settings.interval : 0;
    s.Filter = settings.filter.kind;
    switch (settings.filter.kind) {
        case ValueFilter::Range:
            s.ValueLow = settings.filter.low;
            s.ValueHigh = settings.filter.high;
            break;
        case ValueFilter::All:
            s.ValueLow = 0;
            s.ValueHigh = 255;
            break;
        case ValueFilter::Single:
            s.ValueLow = s.ValueHigh = settings.filter.single;
            break;
    }
    s.Rule = settings.rule.kind;
    s.Amount = settings.rule.amount;
    s.ConstantValue = settings.rule.constant;
    s.SequenceStart = settings.rule.sequenceStart;
    s.SequenceEnd = settings.rule.sequenceEnd;
    return s;
}

Session::Session(QObject* parent) : QObject(parent), recentFiles_(SettingsFilePath()) {}

Session::~Session() = default;

OpenResult Session::openStudyFile(const std::string& path) {
    OpenResult result = study_.OpenStudyFile(path);
    if (!result.ok()) return result;
    // The previous file's history goes; its last map is on its way to the disk.
    keptMap_ = keeper_.Opened(CanonicalPath(path), study_.OriginalBytes);
    changeMap(MapChange::Initial, [this](SectionMap& m) { m.InitialMap(study_.Length()); });
    setRange(range_);
    recentFiles_.Add(DecodedPath(path));
    emit recentFilesChanged();
    emit fileOpened();
    emit mapHistoryChanged();
    return result;
}

std::string Session::restoreWholeFile() {
    std::string report = study_.RestoreFile();
    emit fileBytesChanged();
    return report;
}

void Session::keepFileAsItIs() {
    study_.RetireRecords();
}

void Session::putBackOwnBytes() {
    // A file another program replaced is not written at all.
    if (study_.PutBackOwnBytes()) emit fileBytesChanged();
}

void Session::restoreUnrestoredRanges() {
    if (!study_.HasUnrestoredRanges()) return;
    study_.RestoreUnrestoredRanges();
    emit fileBytesChanged();
}

bool Session::recoverInterruptedCycles(const RecoveryAsker& ask, const std::string* canonicalPath) {
    // The open file is never among them: its own were settled before it was
    // opened, and this run holds its lock since. So fileBytesChanged has no news.
    return RecoverInterruptedCycles(study_.OriginalsJournal(), ask, canonicalPath);
}

void Session::forgetRecentFile(const QString& path) {
    recentFiles_.Remove(path);
    emit recentFilesChanged();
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
    const IndexRange r{Clamp(first, lastIndex()), Clamp(last, lastIndex())};
    if (r == range_) return;
    range_ = r;
    emit rangeChanged(r.first, r.last);
}

void Session::setCycleSettings(const CycleSettings& settings) {
    if (settings == cycleSettings_) return;
    cycleSettings_ = settings;
    emit cycleSettingsChanged();
}

CycleResult Session::runCycle(const CycleUser& user) {
    return runCycle(corruptionSettings(), cycleSettings_.restore, user);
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
    emit fileBytesChanged();

    const std::optional<std::int32_t> interval =
        settings.Interval != 0 ? std::optional<std::int32_t>(settings.Interval) : std::nullopt;
    return {true, std::nullopt, CorruptionReport(settings.First, settings.Last, showHex_, interval, restore)};
}

}  // namespace tarvis
