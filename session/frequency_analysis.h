#pragma once
// lib
#include "analysers/frequency_table.h"
// Qt
#include <QObject>
// Std
#include <cstdint>
#include <memory>

namespace tarvis {

class Session;

// The byte frequency analyser's state and work, apart from its window: the
// range it counts, which follows the session's range, and the counts of the
// last analysis of the file as it was opened. The window sets the range up
// from its fields and draws what this holds; everything here runs without it.
class FrequencyAnalysis : public QObject {
    Q_OBJECT
public:
    explicit FrequencyAnalysis(const Session& session, QObject* parent = nullptr);
    ~FrequencyAnalysis() override;

    enum class Outcome {
        Counted,
        Reversed,  // the first index lies past the last
        PastEnd,   // the range passes the file's last byte
    };

public:  // data access API
    std::int32_t rangeFirst() const { return first_; }
    std::int32_t rangeLast() const { return last_; }
    // The counts of the last analysis; null before the first activation and
    // after each release. Their bar rows are the window's.
    const FrequencyTable* table() const { return table_.get(); }
    // 0 before the first activation, -1 after each activation until the next
    // analysis, otherwise the largest count of the last analysis.
    std::int32_t maxFrequency() const { return maxFrequency_; }
    std::int32_t analysedLength() const { return analysedLength_; }
    bool hasResult() const { return maxFrequency_ >= 1; }

public:  // operations
    void setRange(std::int32_t first, std::int32_t last);
    // The window's each activation: the session's range and no result; the
    // counts stay, a missing table is made at zero.
    void activate();
    // Counts the bytes of first..last as opened, which becomes the range.
    // Refused (nothing changes) for a reversed range or one past the file.
    Outcome analyse(std::int32_t first, std::int32_t last);
    // Releases the table; the largest count stays until the next activation.
    void release();

signals:
    void rangeChanged(std::int32_t first, std::int32_t last);
    // New counts of the range.
    void analysed();
    // An activation dropped the result.
    void resultDropped();

private:
    const Session& session_;
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
    std::unique_ptr<FrequencyTable> table_;
    std::int32_t maxFrequency_ = 0;
    std::int32_t analysedLength_ = 0;
};

}  // namespace tarvis
