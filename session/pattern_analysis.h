#pragma once
// lib
#include "analysers/pattern_map.h"
#include "analysers/pattern_scanner.h"
// Qt
#include <QObject>
// Std
#include <array>
#include <cstdint>
#include <string>

namespace tarvis {

class Session;

// The pattern analyser's state and work, apart from its window: the scan of
// the file as it was opened, its runs and their totals by length, the kind
// filters and the map they give, and the transfer of that map onto the
// section map. The window sets the filters up from its panels and draws
// what this holds; everything here runs without it.
class PatternAnalysis : public QObject {
    Q_OBJECT
public:
    explicit PatternAnalysis(Session& session, QObject* parent = nullptr);
    ~PatternAnalysis() override;

public:  // data access API
    // The runs of the last scan (ascending Start); empty after a release.
    const TArrayTotal& runs() const { return map_.Runs(); }
    // The longest run of a kind (1..3) in the last scan, shorter ones than
    // 16 bytes counted too.
    std::int32_t longest(int kind) const { return longest_[static_cast<std::size_t>(kind - 1)]; }
    bool found(int kind) const { return longest(kind) >= MinimumRunLength; }
    const KindFilters& filters() const { return map_.Filters(); }
    const KindFilter& filter(int kind) const { return filters()[static_cast<std::size_t>(kind - 1)]; }
    // The runs of a kind at least as long as its filter's minimum length.
    RunLengthTable::Totals totals(int kind) const {
        return lengths_.AtLeast(kind, filter(kind).MinimumLength);
    }
    // The kind's statistics text at its minimum length.
    std::string statistics(int kind, char decimalSeparator) const;
    // The map of the runs the filters show, with the gaps between them.
    const PatternMap& map() const { return map_; }
    // The length of the file scanned; 0 before a scan.
    std::int32_t fileLength() const { return map_.FileLength(); }

public:  // operations
    // Scans the session's file as opened; the filters stay as they are.
    void scan();
    // Releases the runs and the map: a large image's take hundreds of megabytes.
    void release();
    void setFilters(const KindFilters& filters);
    void setShown(int kind, bool shown);
    void setMinimumLength(int kind, std::int32_t minimumLength);
    void setCode(int kind, std::uint8_t code);
    // Lays the map over the session's section map: runs take their codes,
    // gaps keep what the map had.
    void transfer();

signals:
    // A scan has new runs; mapChanged follows.
    void scanned();
    // The kind's minimum length changed, and so its statistics.
    void minimumLengthChanged(int kind);
    // The entries of the map changed: a scan, a filter or a release.
    void mapChanged();

private:
    void changeFilter(int kind, const KindFilter& filter);

    Session& session_;
    PatternMap map_;
    RunLengthTable lengths_;
    std::array<std::int32_t, 3> longest_{};
};

}  // namespace tarvis
