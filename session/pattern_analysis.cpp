#include "session/pattern_analysis.h"

// lib
#include "core/study_file.h"
#include "session/session.h"

namespace tarvis {

PatternAnalysis::PatternAnalysis(Session& session, QObject* parent) : QObject(parent), session_(session) {}

PatternAnalysis::~PatternAnalysis() = default;

std::string PatternAnalysis::statistics(int kind, char decimalSeparator) const {
    return PatternStatistics(kind, filter(kind).MinimumLength, lengths_, fileLength(), decimalSeparator);
}

void PatternAnalysis::scan() {
    const StudyFile& study = session_.study();
    PatternScan scan = ScanPatterns(study.OriginalBytes);
    longest_ = scan.Longest;
    lengths_ = RunLengthTable(scan.ArrayTotal);
    map_.Reset(std::move(scan.ArrayTotal), study.Length(), map_.Filters());
    emit scanned();
    emit mapChanged();
}

void PatternAnalysis::release() {
    map_.Clear();
    lengths_ = RunLengthTable();
    emit mapChanged();
}

void PatternAnalysis::setFilters(const KindFilters& filters) {
    const KindFilters before = map_.Filters();
    if (filters == before) return;
    map_.SetFilters(filters);
    for (int kind = 1; kind <= 3; ++kind)
        if (filter(kind).MinimumLength != before[static_cast<std::size_t>(kind - 1)].MinimumLength)
            emit minimumLengthChanged(kind);
    emit mapChanged();
}

void PatternAnalysis::changeFilter(int kind, const KindFilter& filter) {
    KindFilters filters = map_.Filters();
    filters[static_cast<std::size_t>(kind - 1)] = filter;
    setFilters(filters);
}

void PatternAnalysis::setShown(int kind, bool shown) {
    KindFilter f = filter(kind);
    f.Shown = shown;
    changeFilter(kind, f);
}

void PatternAnalysis::setMinimumLength(int kind, std::int32_t minimumLength) {
    KindFilter f = filter(kind);
    f.MinimumLength = minimumLength;
    changeFilter(kind, f);
}

void PatternAnalysis::setCode(int kind, std::uint8_t code) {
    KindFilter f = filter(kind);
    f.Code = code;
    changeFilter(kind, f);
}

void PatternAnalysis::transfer() {
    session_.changeMap(MapChange::Transferred,
                       [this](SectionMap& map) { TransferShow(map_.Entries(), map); });
}

}  // namespace tarvis
