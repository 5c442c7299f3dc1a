#pragma once
// Std
#include <cstdint>
#include <optional>
#include <string>

namespace tarvis {

// "-ый байт", "-ой байт" or "-ий байт" after the interval N in the report.
std::string OrdinalEnding(std::int32_t n);

// The report label after a cycle, its four lines joined with "\r". interval is
// N when only every N-th byte was processed, nothing otherwise.
std::string CorruptionReport(std::int32_t first, std::int32_t last, bool showHex,
                             std::optional<std::int32_t> interval, bool restored);

// The question dialog's reminder that increase and decrease stay in low .. high.
std::string ReminderText(std::uint8_t low, std::uint8_t high);

// The label after the interval field: "-им байтом" or "-ым байтом".
std::string IntervalLabel(std::int32_t n);

}  // namespace tarvis
