#pragma once
// Std
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvis {

// Fixed notation with exactly two decimals and the caller's decimal separator.
inline std::string FixedTwoDecimals(double value, char decimalSeparator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text(buffer);
    for (char& c : text) {
        if (c == '.') c = decimalSeparator;
    }
    return text;
}

inline std::string DecimalText(std::int64_t value) { return std::to_string(value); }

// Upper-case hexadecimal without leading zeros.
inline std::string HexText(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace tarvis
