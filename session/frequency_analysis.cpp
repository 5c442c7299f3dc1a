#include "session/frequency_analysis.h"

// lib
#include "core/study_file.h"
#include "session/session.h"
// Std
#include <algorithm>
#include <span>

namespace tarvis {

FrequencyAnalysis::FrequencyAnalysis(const Session& session, QObject* parent)
    : QObject(parent), session_(session), first_(session.rangeFirst()), last_(session.rangeLast()) {
    connect(&session_, &Session::rangeChanged, this,
            [this](std::int32_t first, std::int32_t last) { setRange(first, last); });
}

FrequencyAnalysis::~FrequencyAnalysis() = default;

void FrequencyAnalysis::setRange(std::int32_t first, std::int32_t last) {
    if (first == first_ && last == last_) return;
    first_ = first;
    last_ = last;
    emit rangeChanged(first, last);
}

void FrequencyAnalysis::activate() {
    setRange(session_.rangeFirst(), session_.rangeLast());
    maxFrequency_ = -1;
    if (!table_) table_ = std::make_unique<FrequencyTable>();
    emit resultDropped();
}

FrequencyAnalysis::Outcome FrequencyAnalysis::analyse(std::int32_t first, std::int32_t last) {
    if (first > last) return Outcome::Reversed;
    const StudyFile& study = session_.study();
    if (first < 0 || last >= study.Length()) return Outcome::PastEnd;
    setRange(first, last);
    if (!table_) table_ = std::make_unique<FrequencyTable>();
    analysedLength_ = last - first + 1;
    CountBytes(*table_,
               std::span(study.OriginalBytes.data() + first, static_cast<std::size_t>(analysedLength_)));
    maxFrequency_ = std::max<std::int32_t>(MaxFrequency(*table_), 1);
    emit analysed();
    return Outcome::Counted;
}

void FrequencyAnalysis::release() {
    table_.reset();
}

}  // namespace tarvis
